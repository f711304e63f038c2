/*
 * Makes a uniquely named folder under TMPDIR, or /tmp when that is unset or empty, and deletes it
 * with its contents when the object dies. RemoveTree first gives the owner full rights through the
 * whole tree, then removes it, and reports success only when the path no longer exists. EntriesOf
 * lists a folder's names in sorted order.
 */
#include "TempFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>

namespace redumiro::testing {

namespace fs = std::filesystem;

namespace {

// A read-only folder cannot be emptied, and one without search permission cannot even be
// listed, so permissions are restored from the top down before anything is removed.
void MakeWritable(const fs::path& folder)
{
    struct stat status {};
    // lstat does not follow symlinks, so a link to a folder is left alone rather than changing its
    // target.
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return;
    ::chmod(folder.c_str(), (status.st_mode & 07777) | S_IRWXU);
    std::error_code error;
    // A listing error ends the walk quietly; whatever stays unremovable shows up in RemoveTree's
    // result.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->symlink_status(error).type() == fs::file_type::directory)
            MakeWritable(it->path());
}

} // namespace

TempFolder::TempFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/redumiro-test-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the created folder's path.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a folder like " + pattern + ": " + std::strerror(errno));
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    RemoveTree(path_);
}

bool RemoveTree(const std::string& path)
{
    MakeWritable(path);
    std::error_code error;
    fs::remove_all(path, error);
    struct stat status {};
    // True only when remove_all reported no error and lstat finds the path gone with ENOENT.
    return !error && ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
}

std::vector<std::string> EntriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    // Sorted so that tests can compare lists whatever order the directory gives.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace redumiro::testing
