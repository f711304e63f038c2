// The rules of a folder run that the window's folder command and redumiro-batch share: the size
// check with its messages, the output folder step and the list of photos. No widgets.
#pragma once

#include "ReducePhotoFile.h"
#include "copy_metadata.h"
#include "files.h"

#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace redumiro {

inline constexpr const char* CannotCreateFolderMessage = "Error, no puedo crear la carpeta: ";
inline constexpr const char* SameFolderMessage = "Error, la carpeta de salida es la propia carpeta de las fotos: ";
// A photo whose data ended before its picture did (a file cut short, or cut while it was read):
// its copy is written from what the data held, and the run names it with this note.
inline constexpr const char* CutShortPhotoMessage = "Aviso, la foto está incompleta: ";
inline constexpr const char* CutShortPhotoNote = "Solo se redujo la parte que se pudo leer.";

enum class TSizeSide { Width, Height };

// Whether a run takes a folder's own photos only, or those of its subfolders too (mirrored in
// the output folder).
enum class TDescent { ThisFolder, Subfolders };

// The outcome of checking a maximum size: an empty `error` and both sides, or the message of
// the first problem and the side it is about.
struct TSizeCheck {
    std::string error;
    TSizeSide side = TSizeSide::Width;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Reads the two sides as whole numbers (TryStrToInt) and checks them, stopping at the first
// problem in this order: the width is not a whole number, the height is not, the width is below
// 3, the height is below 3. So a height that is no number is reported before a width of 1.
TSizeCheck CheckMaxSize(const std::string& widthText, const std::string& heightText);

// The output folder step of a run on `folder` with a box of width x height, taken only when
// there is something to write: builds its name (OutputFolderName), creates it when missing and uses it when it is already a folder (another
// run may have made it a moment ago), and clears the temporary files writes killed part way
// left in it. Returns the name as built. Raises Exception, with nothing created, when:
// - it resolves to `folder` itself (through a link, say), where the copies would replace the
//   photos: the message names both;
// - it cannot be created, or something that is no folder has its name: "Error, no puedo crear
//   la carpeta: <name>" and the reason on a line of its own.
// Names in the messages are shown through PrintableName.
// With TDescent::Subfolders the sweep for temporary files covers every folder of the output tree
// (RemoveStaleTemporaryFilesBelow), so a run killed anywhere in a tree leaves nothing behind once
// the next run starts.
std::string PrepareOutputFolder(const std::string& folder, std::int32_t width, std::int32_t height,
                                TDescent descent = TDescent::ThisFolder);

// Where the copies of a run go: the output folder, and below it the same subfolders the photos
// lie in ("FOTOS/a/b/c.jpg" -> "FOTOS/redumiro_600x400/a/b/c.jpg"). Used by several threads at
// once.
class TOutputTree {
public:
    explicit TOutputTree(std::string outputFolder) : outputFolder_(std::move(outputFolder)) {}

    // The path of the copy named `copyName` of a photo in the subfolder `relativeFolder` of the
    // photo folder ("" for the folder itself), its folders in the output tree made first where
    // missing, each level inside the one above and never through a link (CreateFolderTree): a
    // link in the output tree can never lead a copy outside it. A subfolder made this run is
    // not looked at again; one found already there is swept of the temporary files of killed
    // writes by PrepareOutputFolder. Raises Exception "Error, no puedo crear la carpeta: <path>"
    // with the reason on a line of its own when a level cannot be made, is a link or is no
    // folder.
    std::string CopyPath(std::string_view relativeFolder, std::string_view copyName);

    const std::string& Folder() const { return outputFolder_; }

private:
    std::string outputFolder_;
    std::mutex mutex_;
    std::set<std::string, std::less<>> made_;
};

// The photos of a run, known by the files they lead to before its first copy is written, for
// ReducePhotoFile to refuse every copy that would take the place of one of them. Links can put
// a photo where another photo's copy goes: a photo that is a link into the output folder, an
// output folder linked to where the photos' files are. Photos are full paths, from any folders;
// one that leads nowhere is left out (it cannot be read either).
TProtectedFiles PhotosOfRun(const std::vector<std::string>& photoPaths);

// The photos of `folder` a run takes: its files named with one of PhotoExtensions(), letter
// case aside, grouped by extension in that order (".jpg", ".jpeg", ".heic", ".heif", ".hif",
// ".avif", ".png", ".webp"), each group in the order of FindFiles; no subfolders, no hidden
// files; as full paths. Which reader opens each is still told by its content.
std::vector<std::string> ListPhotos(const std::string& folder);

// A photo found by the listing of a folder tree: its full path, and where in it the part
// relative to the listed folder starts ("/fotos/2024/mar/playa.jpg" listed from "/fotos" gives
// "2024/mar/playa.jpg"). One string a photo, so that a tree of a million photos lists in a
// hundred-odd megabytes.
struct TListedPhoto {
    std::string path;
    std::uint32_t relativeStart = 0;

    std::string_view Relative() const { return std::string_view(path).substr(relativeStart); }
};

// The photos of `folder` (files whose names end in one of PhotoExtensions(), as HasPhotoExtension
// tells, letter case aside; hidden files never), and with TDescent::Subfolders those of its
// subfolders too, each with its full path and its path relative to `folder`.
// Order: a folder's own photos first, grouped by extension in the order of PhotoExtensions() and
// within one extension by name as EnumerateFiles orders them; then its subfolders, by name in the
// same order, each with everything below it before the next (depth first). The same tree always
// lists the same way.
// Subfolders never entered:
// - an output folder of ours, at any depth: a name of exactly the shape "redumiro_<W>x<H>", W
//   and H one or more decimal digits ("redumiro_600x400", "redumiro_0x9"; not
//   "redumiro_600x400b" nor "Redumiro_600x400"), whatever box made it;
// - a hidden folder (its name starts with ".");
// - a symbolic link to a folder: it is not followed, so no run loops or leaves the tree.
//   Symbolic links to FILES are photos like any other, as in a run on one folder.
// Full paths are `folder` with one "/" added when it has none, then the relative path. A folder
// that is missing or cannot be read gives nothing, and so does any subfolder that cannot be read.
std::vector<TListedPhoto> ListPhotos(const std::string& folder, TDescent descent);

// The settings that make a run's copies what they are: the box (which the output folder's name
// also tells), the quality, the size limit and the metadata kept.
struct TRunSettings {
    std::int32_t width = 0;
    std::int32_t height = 0;
    TCopyEncoding encoding;
    TMetadataChoice metadata = kDefaultMetadataChoice;
    bool operator==(const TRunSettings& other) const;
};

// The hidden file in an output folder that records the settings its copies were made with.
inline constexpr const char* kRunSettingsFileName = ".redumiro-ajustes";

// The record's content: a first line "redumiro-ajustes 1", then "caja=600x400", "calidad=90",
// "peso_max=0" (bytes, 0 for no limit) and "metadatos=date" (MetadataChoiceName), each line
// ended by a line feed.
std::string FormatRunSettings(const TRunSettings& settings);
// The settings of a record, or nothing when it is not exactly of that form (damaged, cut short,
// another version's): a record that cannot be read is no record.
std::optional<TRunSettings> ParseRunSettings(std::string_view content);

// Which copies in an output tree are up to date: made, since the record last changed, with the
// run's settings from their photo as it is now. A copy is up to date when
// - it is a regular file (not a link), and
// - its modification time is exactly its photo's (every copy is given its photo's modification
//   time, to the nanosecond: a photo changed since has another one), and
// - the output folder's record holds the run's settings, and the copy was written after the
//   record (its change time, which no one can set, is later than the record's).
// So a change of settings makes every copy already there stale at once, without touching them,
// and a run killed half way, started again with the same settings, redoes only what is left.
class TUpToDateCopies {
public:
    // Reads the record of `outputFolder`; when it is missing, cannot be read, is damaged or holds
    // other settings, writes it anew with `settings` (WriteFileSafely) and waits for the clock to
    // pass its change time (a few milliseconds at most), so that only copies written from now on
    // count. Never fails: when the record cannot be written no copy is up to date (and the
    // copies' own writes say what is wrong with the folder). An empty `outputFolder` names no
    // folder: nothing is read or written, and no copy is up to date.
    TUpToDateCopies(const std::string& outputFolder, const TRunSettings& settings);
    // No record: no copy is up to date.
    TUpToDateCopies() = default;

    bool IsUpToDate(const std::string& photoPath, const std::string& copyPath) const;

private:
    timespec recorded_{std::numeric_limits<std::time_t>::max(), 0};
};

// What the photos written and their copies weigh together, for a run's final line or message:
// "de 612 MB a 18 MB" (FormatFileSize).
std::string BeforeAndAfter(std::uint64_t photoBytes, std::uint64_t copyBytes);

} // namespace redumiro
