// File search for the folder commands: the files of a folder that carry given extensions, and
// the bare name of a file without its extension. No user interface, no state between calls.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace redumiro {

// Appends to `list` the full paths of the regular files of `folder` whose names end in "." plus
// one of `extensions` (given without the dot, matched without regard to letter case). Each path
// is the folder with exactly one trailing "/" added when it has none, followed by the name as
// stored on disk. Order: grouped by extension in the order given (an extension given twice lists
// its files twice), within one extension by name as EnumerateFiles orders them; then, when
// `recurse` is set, depth first, the files of each subfolder in the same order. Hidden files and
// folders (names starting with ".") are skipped. Subfolders reached through symbolic links are
// entered, except a link back to a folder already on the way down, which would never end.
// Nothing already in `list` is touched.
// Never fails: a missing or unreadable folder adds nothing, and so does an empty `folder` (it
// names no folder; taking it as "/" would search the whole file system).
void FindFiles(const std::string& folder, const std::vector<std::string>& extensions,
               std::vector<std::string>& list, bool recurse);

// Which subfolders a recursive FindFilesWith enters, beyond the hidden ones it always skips.
struct TFolderDescent {
    // True enters subfolders reached through symbolic links, as FindFiles does; false never
    // does, so that the search can neither leave the tree nor go round in it.
    bool followLinks = true;
    // Whether the subfolder called `name` is entered; empty enters every one.
    std::function<bool(std::string_view name)> enter;
};

// FindFiles with the descent given, handing each file found to `found` as the folder it lies in
// (in the form FindFiles writes it, with its trailing "/") and its name, in FindFiles' order,
// instead of appending their paths to a list.
void FindFilesWith(const std::string& folder, const std::vector<std::string>& extensions, bool recurse,
                   const TFolderDescent& descent,
                   const std::function<void(const std::string& base, const std::string& name)>& found);

// The part of `path` after its last "/" with its last extension and that dot removed:
// "/fotos/playa.jpg" -> "playa", "a.b.jpg" -> "a.b", "/fotos.x/leeme" -> "leeme",
// "foto." -> "foto", ".jpg" -> "". On Linux ":" is an ordinary file-name character, not a
// drive prefix, so "C:foto.jpg" gives "C:foto".
std::string FileNameWithoutExt(const std::string& path);

} // namespace redumiro
