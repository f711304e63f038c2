// The path rules of the folder commands, in one place: the parts of a path, the two ways a name
// is joined to its folder, the names a run builds (its output folder, the paths in it) and the
// forms of a folder name the window and the command-line tool show. Paths are bytes; "/" is the
// only separator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace redumiro {

// The last part of a path, after its last "/": "/fotos/playa.jpg" -> "playa.jpg"; the whole
// path when it has no "/"; "" when it ends in "/".
std::string_view LastPart(std::string_view path);

// What comes before the last part, without the "/" that ends it, the root kept as "/":
// "/fotos/playa.jpg" -> "/fotos", "/playa.jpg" -> "/", "playa.jpg" -> "".
std::string_view FolderPart(std::string_view path);

// The extension of the last part, from its last "." on, the dot included: "/a.b/playa.JPG" ->
// ".JPG", "foto." -> ".", ".jpg" -> ".jpg", "/fotos.x/leeme" -> "".
std::string_view ExtensionPart(std::string_view path);

// `folder` with one "/" at its end, added only when it has none ("/fotos" -> "/fotos/", "/" and
// "/fotos/" unchanged): the folder form the file search and the folder list build paths from.
std::string WithTrailingSeparator(const std::string& folder);

// A name inside a folder as the file search and the folder list write it:
// WithTrailingSeparator(folder) + name ("/" and "a" give "/a").
std::string ChildPath(const std::string& folder, std::string_view name);

// folder + "/" + name, the way a run names its output folder and its copies. The separator is
// always inserted, even after a folder that already ends in "/" (the root "/" gives
// "//playa.jpg"); Linux reads the doubled separator as one, and the name is shown to the user as
// built.
std::string JoinPath(const std::string& folder, const std::string& name);

// The names the copies of a run's photos take in its output folder, one for each of
// `photoNames`, in the same order. A name may carry folders ("viaje/IMG_1.HEIC"): they are kept,
// and only names in the same folder can clash. Every copy is a JPEG:
// - a ".jpg" or ".jpeg" photo (any letter case) keeps its name exactly: "a.JPG" -> "a.JPG";
// - any other photo is named after it with ".jpg" in place of its extension:
//   "IMG_0001.HEIC" -> "IMG_0001.jpg", "nota" -> "nota.jpg";
// - when that name is a JPEG photo's, or another photo of the run wants it too, every photo
//   that wants it (the JPEG aside) takes its whole name with ".jpg" added instead:
//   "IMG_0001.HEIC" beside "IMG_0001.JPG" -> "IMG_0001.HEIC.jpg"; "a.png" beside "a.webp" ->
//   "a.png.jpg" and "a.webp.jpg";
// - when that is taken too, the photos still without a name take, in the byte order of their
//   names, the first free of "<whole name> (2).jpg", "<whole name> (3).jpg", ...
// Names are compared without regard to letter case (A-Z and the Latin-1 letters such as Ñ and
// Á), since copies are often taken to disks that do not tell "A.jpg" from "a.jpg"; only two
// JPEG photos, whose names are kept as they are, may still differ in letter case alone. The
// result depends on the set of names alone, not on their order.
std::vector<std::string> CopyFileNames(const std::vector<std::string>& photoNames);

// The folder a run writes into: folder + "/redumiro_" + width + "x" + height, the numbers in
// decimal without leading zeros ("/fotos", 600, 400 -> "/fotos/redumiro_600x400"; "/" gives
// "//redumiro_600x400").
std::string OutputFolderName(const std::string& folder, std::int32_t width, std::int32_t height);

// Whether `name` (one folder's name, not a path) is of the shape of an output folder:
// "redumiro_", one or more decimal digits, "x", one or more decimal digits, and nothing else,
// whatever the numbers ("redumiro_600x400" and "redumiro_0x07" are, "redumiro_600x" and
// "redumiro_600x400.old" are not).
bool IsOutputFolderName(std::string_view name);

// A folder as the user typed it, trailing separators dropped except for the root itself
// ("/fotos/" -> "/fotos", "///" -> "/"). Nothing else changes: "a/link/.." must stay for the
// system to resolve, as the shell would.
std::string TrimFolder(std::string folder);

// `path` made absolute against `currentFolder` and written plainly, for the folder list to
// show as a chain: no "." or ".." parts, no doubled "/", no trailing "/" except for the root "/"
// itself. Symbolic links are kept as named.
std::string NormalizeFolder(const std::string& path, const std::string& currentFolder);

// The folders from the root down to `folder` (a normalized path), root first:
// "/home/ana" -> "/", "/home", "/home/ana".
std::vector<std::string> FolderChain(const std::string& folder);

// The process's current folder, normalized, or "/" when it cannot be read.
std::string CurrentProcessFolder();

} // namespace redumiro
