#include "winLinuxUtils.h"

#include "batchpaths.h"
#include "files.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace redumiro {

namespace {

using FolderIdentity = std::pair<dev_t, ino_t>;
using FoundFile = std::function<void(const std::string& base, const std::string& name)>;

// Subfolders may be followed through symbolic links, so a link to one of its own ancestors would
// make the descent endless; the folders on the current path are remembered to stop there.
void FindFilesBelow(const std::string& base, const std::vector<std::string>& extensions, bool recurse,
                    const TFolderDescent& descent, const FoundFile& found, std::vector<FolderIdentity>& ancestors)
{
    if (recurse) {
        struct stat info {};
        if (::stat(base.c_str(), &info) != 0)
            return;
        const FolderIdentity self{info.st_dev, info.st_ino};
        if (std::find(ancestors.begin(), ancestors.end(), self) != ancestors.end())
            return;
        ancestors.push_back(self);
    }

    for (const std::vector<std::string>& names : EnumerateFilesByExtension(base, extensions))
        for (const std::string& name : names)
            found(base, name);

    if (!recurse)
        return;
    // The list of subfolders comes whole and its directory is closed before we descend, so only
    // one directory is open at a time however deep the tree goes.
    const std::vector<std::string> folders =
        descent.followLinks ? EnumerateFolders(base) : EnumerateFoldersNotLinks(base);
    for (const std::string& name : folders)
        if (!descent.enter || descent.enter(name))
            FindFilesBelow(ChildPath(base, name) + '/', extensions, true, descent, found, ancestors);
    ancestors.pop_back();
}

} // namespace

void FindFilesWith(const std::string& folder, const std::vector<std::string>& extensions, bool recurse,
                   const TFolderDescent& descent, const FoundFile& found)
{
    if (folder.empty())
        return;
    const std::string base = WithTrailingSeparator(folder);
    std::vector<FolderIdentity> ancestors;
    FindFilesBelow(base, extensions, recurse, descent, found, ancestors);
}

void FindFiles(const std::string& folder, const std::vector<std::string>& extensions,
               std::vector<std::string>& list, bool recurse)
{
    FindFilesWith(folder, extensions, recurse, {},
                  [&list](const std::string& base, const std::string& name) { list.push_back(base + name); });
}

std::string FileNameWithoutExt(const std::string& path)
{
    const std::string_view name = LastPart(path);
    return std::string(name.substr(0, name.size() - ExtensionPart(name).size()));
}

} // namespace redumiro
