/*
 * Path helpers for the folder commands, done as string work on "/"-separated bytes, with getcwd
 * the only system call. SplitFolders is the parser behind NormalizeFolder and FolderChain,
 * resolving ".." by dropping the part before it. FoldCase and ExtensionStart feed CopyFileNames,
 * which keeps JPEG names and gives every other photo a ".jpg" name through up to three steps
 * against one set of folded names already taken. LastPart, FolderPart and ExtensionPart return
 * views into their argument, so that string must outlive them.
 */
#include "batchpaths.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

namespace redumiro {

namespace {

std::vector<std::string> SplitFolders(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // ".." past the root is dropped: "/../a" gives {"a"}, "a/b/../c" gives {"a", "c"}.
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, slash - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    return parts;
}

// `name` with the letters A-Z and the Latin-1 capitals (UTF-8 C3 80 to C3 9E, the sign "×" at
// C3 97 aside) made small, as the disks that ignore letter case compare names.
std::string FoldCase(const std::string& name)
{
    std::string folded = name;
    for (std::size_t i = 0; i < folded.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(folded[i]);
        // ASCII capitals only; every other single byte is kept.
        if (c >= 'A' && c <= 'Z') {
            folded[i] = static_cast<char>(c - 'A' + 'a');
        } else if (c == 0xC3 && i + 1 < folded.size()) {
            const unsigned char next = static_cast<unsigned char>(folded[i + 1]);
            // Only the byte after C3 changes: 80 to 9E become A0 to BE, so "Ñ" (C3 91) becomes "ñ"
            // (C3 B1).
            if (next >= 0x80 && next <= 0x9E && next != 0x97)
                folded[i + 1] = static_cast<char>(next + 0x20);
            // The second byte of a C3 pair is skipped so it is never read as a lead byte; bytes of
            // other multi-byte letters are all 0x80 or more and pass unchanged.
            if (next >= 0x80 && next <= 0xBF)
                ++i;
        }
    }
    return folded;
}

// Where the extension of the last part of `name` starts (its last "."), or npos without one.
std::size_t ExtensionStart(const std::string& name)
{
    const std::string_view extension = ExtensionPart(name);
    // "foto" and "a.b/c" have no extension and give npos; "foto." gives the place of its last dot.
    return extension.empty() ? std::string::npos : name.size() - extension.size();
}

bool IsJpegName(const std::string& name)
{
    const std::size_t dot = ExtensionStart(name);
    if (dot == std::string::npos)
        return false;
    // Folded, so ".JPG" and ".Jpeg" count, and "a.tar.jpg" does too.
    const std::string extension = FoldCase(name.substr(dot));
    return extension == ".jpg" || extension == ".jpeg";
}

} // namespace

std::vector<std::string> CopyFileNames(const std::vector<std::string>& photoNames)
{
    // JPEGs keep their names: a folder of them (a camera's, of a hundred thousand photos) needs
    // no set of names at all.
    if (std::all_of(photoNames.begin(), photoNames.end(), [](const std::string& name) { return IsJpegName(name); }))
        return photoNames;
    std::vector<std::string> copies(photoNames.size());
    // JPEG names go in first, so no later step can give a copy a JPEG's name.
    std::set<std::string> taken;  // folded
    std::vector<std::size_t> waiting;
    for (std::size_t i = 0; i < photoNames.size(); ++i) {
        if (IsJpegName(photoNames[i])) {
            copies[i] = photoNames[i];
            taken.insert(FoldCase(photoNames[i]));
        } else {
            waiting.push_back(i);
        }
    }

    // One round: each waiting photo wants the name `want` gives it; a name wanted by one photo
    // alone and not taken is given, the others wait for the next round.
    const auto round = [&](const auto& want) {
        // Keyed by folded name, and a name goes to a photo only when that photo alone wants it, so
        // input order cannot change who gets it.
        std::map<std::string, std::vector<std::size_t>> wanted;  // folded name -> photos
        for (const std::size_t i : waiting)
            wanted[FoldCase(want(photoNames[i]))].push_back(i);
        std::vector<std::size_t> still;
        for (const auto& [folded, photos] : wanted) {
            // When two photos want one name neither gets it: "a.png" and "a.webp" both wanting
            // "a.jpg" both wait for the next step.
            if (photos.size() == 1 && !taken.count(folded)) {
                copies[photos.front()] = want(photoNames[photos.front()]);
                taken.insert(folded);
            } else {
                still.insert(still.end(), photos.begin(), photos.end());
            }
        }
        waiting = std::move(still);
    };
    round([](const std::string& name) {
        const std::size_t dot = ExtensionStart(name);
        return (dot == std::string::npos ? name : name.substr(0, dot)) + ".jpg";
    });
    round([](const std::string& name) { return name + ".jpg"; });

    // Sorted by raw bytes so the numbering depends on the names, not on their order in the input.
    std::stable_sort(waiting.begin(), waiting.end(),
              [&](std::size_t a, std::size_t b) { return photoNames[a] < photoNames[b]; });
    for (const std::size_t i : waiting) {
        // n starts at 2 and rises until the folded name is free: two "a.png" entries fail both
        // steps, and the first gets "a.png (2).jpg", the second "a.png (3).jpg".
        for (int n = 2;; ++n) {
            std::string name = photoNames[i] + " (" + std::to_string(n) + ").jpg";
            if (taken.insert(FoldCase(name)).second) {
                copies[i] = std::move(name);
                break;
            }
        }
    }
    return copies;
}

std::string_view LastPart(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view FolderPart(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    // A slash at 0 keeps "/" for the root; "a/" gives "a".
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string_view ExtensionPart(std::string_view path)
{
    const std::string_view last = LastPart(path);
    const std::size_t dot = last.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : last.substr(dot);
}

std::string WithTrailingSeparator(const std::string& folder)
{
    // An empty folder gives "/".
    return !folder.empty() && folder.back() == '/' ? folder : folder + '/';
}

std::string ChildPath(const std::string& folder, std::string_view name)
{
    return WithTrailingSeparator(folder).append(name);
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    return folder + '/' + name;
}

std::string OutputFolderName(const std::string& folder, std::int32_t width, std::int32_t height)
{
    return JoinPath(folder, "redumiro_" + std::to_string(width) + "x" + std::to_string(height));
}

bool IsOutputFolderName(std::string_view name)
{
    constexpr std::string_view prefix = "redumiro_";
    // substr stops at the end, so a name shorter than the prefix compares unequal.
    if (name.substr(0, prefix.size()) != prefix)
        return false;
    name.remove_prefix(prefix.size());
    const auto digits = [](std::string_view part) {
        return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // The first "x" splits the numbers: "redumiro_1x2x3" fails since "2x3" is not all digits.
    const std::size_t x = name.find('x');
    return x != std::string_view::npos && digits(name.substr(0, x)) && digits(name.substr(x + 1));
}

std::string TrimFolder(std::string folder)
{
    // size > 1 keeps a lone "/"; "" stays "".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string NormalizeFolder(const std::string& path, const std::string& currentFolder)
{
    // Made absolute as in AbsolutePath, but ".." is resolved here by text, not left for the
    // system.
    const std::string absolute = !path.empty() && path.front() == '/' ? path : currentFolder + "/" + path;
    std::string result;
    for (const std::string& part : SplitFolders(absolute))
        result += "/" + part;
    return result.empty() ? "/" : result;
}

std::vector<std::string> FolderChain(const std::string& folder)
{
    // The root is always first, so "/" gives just {"/"}.
    std::vector<std::string> chain{"/"};
    std::string path;
    for (const std::string& part : SplitFolders(folder)) {
        path += "/" + part;
        chain.push_back(path);
    }
    return chain;
}

std::string CurrentProcessFolder()
{
    std::string buffer(256, '\0');
    // The buffer starts at 256 bytes and doubles while getcwd reports ERANGE; any other error
    // gives "/".
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return "/";
        buffer.resize(buffer.size() * 2);
    }
    // c_str stops at the terminator getcwd wrote, leaving out the spare zero bytes of the buffer.
    return NormalizeFolder(buffer.c_str(), "/");
}

} // namespace redumiro
