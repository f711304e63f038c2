#include "winLinuxUtils.h"

#include "files.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace redumiro {

namespace {

using FolderIdentity = std::pair<dev_t, ino_t>;

// Subfolders are followed through symbolic links, so a link to one of its own ancestors would
// make the descent endless; the folders on the current path are remembered to stop there.
void FindFilesBelow(const std::string& base, const std::vector<std::string>& extensions,
                    std::vector<std::string>& list, bool recurse,
                    std::vector<FolderIdentity>& ancestors)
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
            list.push_back(base + name);

    if (!recurse)
        return;
    // EnumerateFolders hands back the whole list and closes its directory before we descend,
    // so only one directory is open at a time however deep the tree goes.
    for (const std::string& name : EnumerateFolders(base))
        FindFilesBelow(base + name + '/', extensions, list, true, ancestors);
    ancestors.pop_back();
}

} // namespace

void FindFiles(const std::string& folder, const std::vector<std::string>& extensions,
               std::vector<std::string>& list, bool recurse)
{
    if (folder.empty())
        return;
    const std::string base = folder.back() == '/' ? folder : folder + '/';
    std::vector<FolderIdentity> ancestors;
    FindFilesBelow(base, extensions, list, recurse, ancestors);
}

std::string FileNameWithoutExt(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace redumiro
