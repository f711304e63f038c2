/*
 * Turns the paths the program is started with into a start plan, and a plan's paths into the
 * photos, shown names and output folders of a run. StartPlan sorts each distinct argument into
 * missing, not a photo, one of our copies, or kept, dropping kept ones that reach an already kept
 * file through TOncePerFile. StartProblemsMessage words the left-out ones in Spanish. ListedPhotos
 * expands a List's folders with the same once-per-file rule, CommonFolder and ShownNames trim the
 * shared folder from what the dialog shows, and PrepareOutputFolders makes one output folder per
 * photo folder.
 */
#include "PhotoList.h"

#include "FolderRun.h"
#include "PhotoFormat.h"
#include "batchpaths.h"
#include "conversions.h"
#include "errors.h"
#include "files.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_set>

namespace redumiro {

namespace {

// A path made absolute against `currentFolder`, with "." parts and doubled "/" dropped; ".."
// parts stay for the system to resolve (through a link they need not lead to the parent named).
std::string AbsolutePath(const std::string& path, const std::string& currentFolder)
{
    // An argument starting with "/" is kept; anything else, the empty string included, is joined
    // to currentFolder.
    const std::string joined = !path.empty() && path.front() == '/' ? path : currentFolder + "/" + path;
    std::string result;
    std::size_t start = 0;
    // The loop runs until start passes the end, so the part after the last "/" is read too:
    // "/a//./b" gives parts "", "a", "", ".", "b", and only "a" and "b" are kept, giving "/a/b".
    while (start <= joined.size()) {
        const std::size_t slash = std::min(joined.find('/', start), joined.size());
        const std::string part = joined.substr(start, slash - start);
        if (!part.empty() && part != ".")
            result += "/" + part;
        start = slash + 1;
    }
    // Only a path made of nothing but "/" and "." parts, such as "/./", leaves result empty, which
    // stands for the root.
    return result.empty() ? "/" : result;
}

// Whether one of the parts of `path` (an absolute path) is an output folder's name.
bool InOutputFolder(const std::string& path)
{
    std::size_t start = 0;
    // Every part is tested, the last name included, so an output folder itself and anything inside
    // it both count.
    while (start < path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (IsOutputFolderName(std::string_view(path).substr(start, slash - start)))
            return true;
        start = slash + 1;
    }
    return false;
}

// Adds `path` unless a path to the same file (or, for what leads nowhere, the same name) is
// already in.
class TOncePerFile {
public:
    bool Add(const std::string& path)
    {
        // When IdentityOf has no value the path's text is the key instead, so two spellings of one
        // such path are kept as two.
        const std::optional<FileIdentity> identity = IdentityOf(path);
        return identity ? identities_.insert(*identity).second : names_.insert(path).second;
    }

private:
    std::set<FileIdentity> identities_;
    std::set<std::string> names_;
};

// How many of the left-out arguments the message names; the rest are counted.
constexpr std::size_t kProblemsNamed = 10;

} // namespace

bool IsRunPhotoName(const std::string& path)
{
    const std::string name = NameOfPath(path);
    // A hidden file, such as ".jpg", has a name but no extension.
    const std::size_t dot = name.rfind('.');
    // The dot test only screens out names with no dot or with their last dot first; which
    // extensions count is left to HasPhotoExtension, given the whole name.
    return dot != std::string::npos && dot > 0 && HasPhotoExtension(name);
}

TStartPlan StartPlan(const std::vector<std::string>& arguments, const std::string& currentFolder)
{
    std::vector<std::string> given(arguments.begin(), arguments.end());
    // Only a leading "--" is removed; a later one stays as a path.
    if (!given.empty() && given.front() == "--")
        given.erase(given.begin());
    // A file manager may pass tens of thousands of paths: each is looked up once.
    std::vector<std::string> distinct;
    // Exact text comparison, first occurrence kept: "a.jpg" and "./a.jpg" both go on to the
    // identity check below.
    std::unordered_set<std::string> seenNames;
    for (const std::string& argument : given)
        if (seenNames.insert(argument).second)
            distinct.push_back(argument);

    TStartPlan plan;
    // One distinct argument skips every check and keeps its text, so a missing path still goes on
    // as a Photo; no arguments at all fall through and end as Nothing.
    if (distinct.size() == 1) {
        plan.kind = FolderExists(distinct.front()) ? TStartKind::Folder : TStartKind::Photo;
        plan.paths = distinct;
        return plan;
    }

    TOncePerFile seen;
    std::size_t photos = 0, folders = 0;
    for (const std::string& argument : distinct) {
        const bool folder = FolderExists(argument);
        // Not a folder and no identity: nothing exists under that name.
        if (!folder && !IdentityOf(argument)) {
            plan.missing.push_back(argument);
            continue;
        }
        if (!folder && (!FileExists(argument) || !IsRunPhotoName(argument))) {
            plan.notPhotos.push_back(argument);
            continue;
        }
        const std::string absolute = AbsolutePath(argument, currentFolder);
        // Tested on the absolute form, so a relative argument also counts as a copy when
        // currentFolder's own parts name an output folder.
        if (InOutputFolder(absolute)) {
            plan.copies.push_back(argument);
            continue;
        }
        // A second path to a file already kept is dropped without a report; the first spelling
        // wins.
        if (!seen.Add(argument))
            continue;
        // Only kept paths are counted: one photo beside three missing files still opens as a
        // Photo.
        ++(folder ? folders : photos);
        plan.paths.push_back(absolute);
    }
    if (photos + folders == 0)
        plan.kind = TStartKind::Nothing;
    else if (photos + folders > 1)
        plan.kind = TStartKind::List;
    else
        plan.kind = folders ? TStartKind::Folder : TStartKind::Photo;
    return plan;
}

std::string StartProblemsMessage(const TStartPlan& plan)
{
    std::vector<std::string> lines;
    for (const std::string& path : plan.missing)
        lines.push_back(PrintableName(path) + ": no existe.");
    // ": no es una foto .jpg, .jpeg, ... o .webp ni una carpeta.", after the extensions a run takes.
    const std::vector<std::string>& extensions = PhotoExtensions();
    std::string kinds;
    // Extensions "jpg", "png", "webp" give " .jpg, .png o .webp"; a single extension gives just "
    // .jpg".
    for (std::size_t i = 0; i < extensions.size(); ++i)
        kinds += (i == 0 ? " ." : i + 1 == extensions.size() ? " o ." : ", .") + extensions[i];
    for (const std::string& path : plan.notPhotos)
        lines.push_back(PrintableName(path) + ": no es una foto" + kinds + " ni una carpeta.");
    // Lines come in this order: missing, then not photos, then copies, each in argument order.
    for (const std::string& path : plan.copies)
        lines.push_back(PrintableName(path) + (FolderExists(path) ? ": es una carpeta de copias de Redumiro."
                                                                  : ": es una copia de Redumiro."));
    if (lines.empty())
        return {};
    // Singular or plural follows the total number of lines, not just the ones named.
    std::string message = lines.size() == 1 ? "No se puede abrir:" : "No se pueden abrir:";
    for (std::size_t i = 0; i < lines.size() && i < kProblemsNamed; ++i)
        message += "\n" + lines[i];
    // With 13 lines, 10 are named and "y 3 más." follows.
    if (lines.size() > kProblemsNamed)
        message += "\ny " + IntToStr(static_cast<long long>(lines.size() - kProblemsNamed)) + " más.";
    return message;
}

std::vector<std::string> ListedPhotos(const std::vector<std::string>& paths)
{
    TOncePerFile seen;
    std::vector<std::string> photos;
    const auto take = [&](const std::string& photo) {
        if (seen.Add(photo))
            photos.push_back(photo);
    };
    for (const std::string& path : paths) {
        // Anything that is not a folder is taken unchecked, even a missing path.
        if (!FolderExists(path)) {
            take(path);
            continue;
        }
        // One trailing "/" is dropped, the root kept: "/a/" becomes "/a".
        const std::string folder = path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
        for (const std::string& photo : ListPhotos(folder))
            take(photo);
    }
    return photos;
}

std::string FolderOfPath(const std::string& path)
{
    const std::string_view folder = FolderPart(path);
    // FolderPart gives "" for a bare name, shown here as ".".
    return folder.empty() ? "." : std::string(folder);
}

std::string NameOfPath(const std::string& path)
{
    return std::string(LastPart(path));
}

std::string CommonFolder(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return {};
    // Starts from the first path's folder and only climbs: for "/a/b/x.jpg" and "/a/c/y.jpg",
    // "/a/b" does not hold the second, so it climbs to "/a", which holds both.
    std::string common = FolderOfPath(paths.front());
    for (const std::string& path : paths) {
        // The common folder holds `path` when the path goes on with a "/" right after it.
        while (common != "/" &&
               !(path.size() > common.size() && path.compare(0, common.size(), common) == 0 &&
                 path[common.size()] == '/')) {
            const std::string up = FolderOfPath(common);
            // For "x.jpg" the common folder is ".", whose own folder is "." again, so no common
            // folder exists.
            if (up == common)  // relative paths with no folder in common
                return {};
            common = up;
        }
    }
    return common;
}

std::vector<std::string> ShownNames(const std::vector<std::string>& paths)
{
    const std::string common = CommonFolder(paths);
    // The common folder and its "/" are skipped: "/a" skips three bytes of "/a/b/x.jpg", giving
    // "b/x.jpg"; the root skips only its "/"; no common folder skips nothing.
    const std::size_t skip = common.empty() ? 0 : common == "/" ? 1 : common.size() + 1;
    std::vector<std::string> names;
    names.reserve(paths.size());
    for (const std::string& path : paths)
        names.push_back(path.size() > skip ? path.substr(skip) : path);
    return names;
}

std::map<std::string, std::string> PrepareOutputFolders(const std::vector<std::string>& photos,
                                                        std::int32_t width, std::int32_t height)
{
    // A std::map, so it iterates by folder name, not in the order the folders were prepared.
    std::map<std::string, std::string> outputs;
    std::vector<std::string> made;
    try {
        for (const std::string& photo : photos) {
            const std::string folder = FolderOfPath(photo);
            if (outputs.count(folder))
                continue;
            // Existence is read before PrepareOutputFolder, so only folders this call created go
            // into made; one that already existed is never removed.
            const bool existed = IdentityOf(OutputFolderName(folder, width, height)).has_value();
            const std::string output = PrepareOutputFolder(folder, width, height);
            outputs.emplace(folder, output);
            if (!existed)
                made.push_back(output);
        }
    } catch (...) {
        // rmdir removes only empty folders and its result is not checked; the same exception is
        // then rethrown.
        for (const std::string& output : made)
            ::rmdir(output.c_str());
        throw;
    }
    return outputs;
}

} // namespace redumiro
