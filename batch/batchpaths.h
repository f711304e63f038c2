// Path helpers of the folder commands: the names a run builds (its output folder, the paths in
// it) and the forms of a folder name the window and the command-line tool show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace redumiro {

// folder + "/" + name. The separator is always inserted, even after a folder that already ends
// in "/" (the root "/" gives "//playa.jpg"); Linux reads the doubled separator as one, and the
// name is shown to the user as built.
std::string JoinPath(const std::string& folder, const std::string& name);

// The folder a run writes into: folder + "/redumiro_" + width + "x" + height, the numbers in
// decimal without leading zeros ("/fotos", 600, 400 -> "/fotos/redumiro_600x400"; "/" gives
// "//redumiro_600x400").
std::string OutputFolderName(const std::string& folder, std::int32_t width, std::int32_t height);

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
