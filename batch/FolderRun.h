// The rules of a folder run that the window's folder command and redumiro-batch share: the size
// check with its messages, the output folder step and the list of photos. No widgets.
#pragma once

#include "files.h"

#include <cstdint>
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
std::string PrepareOutputFolder(const std::string& folder, std::int32_t width, std::int32_t height);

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

enum class TDescent { ThisFolder, Subfolders };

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

// What the photos written and their copies weigh together, for a run's final line or message:
// "de 612 MB a 18 MB" (FormatFileSize).
std::string BeforeAndAfter(std::uint64_t photoBytes, std::uint64_t copyBytes);

} // namespace redumiro
