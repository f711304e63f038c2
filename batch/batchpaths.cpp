#include "batchpaths.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace redumiro {

namespace {

std::vector<std::string> SplitFolders(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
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

} // namespace

std::string JoinPath(const std::string& folder, const std::string& name)
{
    return folder + '/' + name;
}

std::string OutputFolderName(const std::string& folder, std::int32_t width, std::int32_t height)
{
    return JoinPath(folder, "redumiro_" + std::to_string(width) + "x" + std::to_string(height));
}

std::string TrimFolder(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string NormalizeFolder(const std::string& path, const std::string& currentFolder)
{
    const std::string absolute = !path.empty() && path.front() == '/' ? path : currentFolder + "/" + path;
    std::string result;
    for (const std::string& part : SplitFolders(absolute))
        result += "/" + part;
    return result.empty() ? "/" : result;
}

std::vector<std::string> FolderChain(const std::string& folder)
{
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
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return "/";
        buffer.resize(buffer.size() * 2);
    }
    return NormalizeFolder(buffer.c_str(), "/");
}

} // namespace redumiro
