// The command-line batch tool: reading its arguments and reducing every JPEG of one folder into
// the folder's redumiro_<W>x<H> subfolder, several files at a time.
#pragma once

#include "FolderRun.h"
#include "ReducePhotoFile.h"
#include "settings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace redumiro::cli {

enum ExitCode : int {
    kExitAllWritten = 0,
    kExitSomeFailed = 1,   // every file was tried; at least one could not be reduced
    kExitUsage = 2,        // bad arguments, missing folder, output folder not created
};

struct BatchOptions {
    std::string folder;
    TDescent descent = TDescent::ThisFolder;  // --recursive: the subfolders too, mirrored
    bool all = false;      // --all: every copy redone, even those up to date (TUpToDateCopies)
    // --files-from LIST ("-": standard input): the photos are the paths LIST names, one a line or,
    // with -0, each ended by a NUL byte; RunCommandLine reads them into `listed`.
    std::optional<std::string> filesFrom;
    bool nulSeparated = false;
    std::vector<std::string> listed;
    // --output DIR, with --files-from: every copy under DIR, mirroring the paths as listed.
    std::string outputFolder;
    std::int32_t width = 600;
    std::int32_t height = 400;
    unsigned jobs = 0;     // files reduced at a time; 0 means one per hardware thread
    TCopyOptions copy;     // --metadata
    TCopyEncoding encoding;  // --quality and --max-size (90, no limit)
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// Reads "<W>x<H>" (each number as the user types whole numbers elsewhere, so "0600x400" and
// "$258x$190" both mean 600 by 400). Returns an empty text and sets both sizes, or returns the
// message of the first problem as the window's folder dialog finds it (CheckMaxSize). A text
// with several "x" is split at the first place where both sides read as numbers.
std::string ParseSize(const std::string& text, std::int32_t& width, std::int32_t& height);

// Memory set aside for each photo reduced at a time: a 24-megapixel photo stored on its side,
// the largest need of one job, peaks near 90 MB.
inline constexpr std::uint64_t kMemoryPerJob = 128ull << 20;

// How many photos are reduced at a time: `wanted`, but never more than there are `files`, nor
// more than one per kMemoryPerJob of `availableMemory` (0 when unknown: no memory bound); at
// least 1.
unsigned JobsToRun(unsigned wanted, std::size_t files, std::uint64_t availableMemory);

// Reads "--quality": a whole number from 1 to 100.
std::string ParseQuality(const std::string& text, int& quality);
// Reads "--max-size": a size ParseFileSize takes ("500K", "1,5M"), or "0" for no limit (to lift
// a preset's).
std::string ParseMaxSize(const std::string& text, std::uint64_t& maxBytes);

// The settings file for --preset: nothing when there is none; may raise EInOutError.
using TReadSettings = std::function<std::optional<TSettings>()>;

// Reads the arguments after the program name, left to right: "--preset NAME" sets the box, the
// quality and the limit at once, and "--size", "--quality" and "--max-size" each set their own
// value, so of a preset and an option the one written later wins ("--preset Correo --quality 80"
// is Correo's box and limit at quality 80). The person's presets come from `readSettings`, read
// only when a name is not a shipped preset's. Returns an empty text, or the message to show
// before the usage line.
std::string ParseArguments(const std::vector<std::string>& args, BatchOptions& options,
                           const TReadSettings& readSettings = {});

// What the terminal progress bar follows. Calls come from the worker threads, one at a time.
class BatchObserver {
public:
    virtual ~BatchObserver() = default;
    virtual void Started(std::size_t total) = 0;
    virtual void FileStarted(const std::string& name) = 0;
    virtual void FileFinished(const std::string& name, bool written) = 0;
    virtual void Finished() = 0;
};

// Reads a list of photos for --files-from: paths ended by a line feed, or by a NUL byte when
// `nulSeparated`; the last may lack its end; empty entries are skipped. Paths are bytes, kept as
// they are (a carriage return included).
std::vector<std::string> ReadPhotoList(std::istream& in, bool nulSeparated);

// Runs one folder: checks it, lists its photos (ListPhotos), makes or reuses the output folder
// when there is at least one (PrepareOutputFolder; a failure there is exit code 2 with nothing
// written) and reduces each photo into it under the same name; no copy replaces any photo of the
// run (PhotosOfRun). Every file is tried; failures are named on `err` in list order once all
// files are done, each followed by its reason on a line of its own, and then counted ("No se
// pudo reducir 1 de 3 fotos."). A photo whose data ended early (cut short, or cut while it was
// read) is reduced from what it held and written, and named there too, in list order, with the
// note that only its readable part was reduced (CutShortPhotoMessage); it counts as written. The
// final line on `out` says how many photos were written out of how many, what their photos and
// their copies weigh together ("Se redujeron 12 de 15 fotos: de 41,2 MB a 1,3 MB."), and names
// the output folder. Names are shown through PrintableName. Output files do not depend on the number of
// jobs.
//
// With --files-from, the photos are those listed, in list order, whatever their names (the format
// is told by the content), each once (a path listed again is taken once). A listed path with an
// output folder of ours among its folders (".../redumiro_600x400/x.jpg") is a copy, not a photo:
// it is left out and counted (SkippedCopiesLine). Without --output each copy goes into the output
// folder beside its photo ("a/b/x.jpg" -> "a/b/redumiro_600x400/x.jpg"), each such folder made and
// checked as in a folder run; one that cannot be made fails its photos, not the run. With
// --output DIR (made when missing, as an output folder is) each copy goes under DIR at the
// photo's path as listed, "." and empty parts dropped: "a/b/x.jpg" -> "DIR/a/b/x.jpg", and an
// absolute path without its leading "/": "/home/ana/x.jpg" -> "DIR/home/ana/x.jpg". A path with a
// ".." part cannot be mirrored inside DIR: the run is refused before anything is written, naming
// the entry (exit code 2). Copy names are settled among the listed photos that share a copy
// folder (CopyFileNames); each copy folder has its own settings record.
int RunBatch(const BatchOptions& options, std::ostream& out, std::ostream& err,
             BatchObserver* observer);

// The whole tool: arguments, --help and --version, then RunBatch with a terminal progress bar
// on standard error when `showProgress` and not --quiet.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool showProgress);

} // namespace redumiro::cli
