// File-system services: safe file writing, folder tests and creation, directory enumeration.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace redumiro {

// Writes `size` bytes to `path` so that the target is either the complete new content or left
// exactly as it was: a temporary file in the target's folder, every write checked, flushed,
// then renamed over the target. On any failure (disk full included) the temporary file is
// removed and EInOutError names the path and the cause. An existing target whose permissions
// allow no writing is not replaced, even for root.
void WriteFileSafely(const std::string& path, const void* data, std::size_t size);

// Whole content of a regular file; EInOutError when it cannot be opened or read or is not a
// regular file (a FIFO or a device is refused rather than read).
std::vector<unsigned char> ReadWholeFile(const std::string& path);

bool FileExists(const std::string& path);    // a regular file, after following links
bool FolderExists(const std::string& path);  // a directory, after following links
// Creates one folder (not its parents); false when it cannot be created.
bool CreateFolder(const std::string& path);

// Regular files (after following links) of `folder` whose name ends in "." + `extension`,
// compared without regard to letter case; hidden entries (a name starting with ".") are left
// out; directories, FIFOs, devices and dangling links are never listed. Names are bytes. Order:
// by name without regard to case, then by bytes, the same on every run. The result holds the
// entries' names, not paths. A folder that cannot be read gives an empty list.
std::vector<std::string> EnumerateFiles(const std::string& folder, const std::string& extension);

// Subfolders of `folder` (after following links), hidden ones and "." and ".." left out, in the
// same order as EnumerateFiles.
std::vector<std::string> EnumerateFolders(const std::string& folder);

} // namespace redumiro
