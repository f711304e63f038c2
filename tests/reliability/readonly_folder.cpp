/*
 * Makes a folder refuse new files for as long as the object lives, trying three ways in turn: mode
 * 0555, a read-only bind mount of the folder onto itself, then the immutable attribute. Each Try
 * step records its way in how_ before probing with Refuses, so that Undo knows what to reverse
 * when the probe shows the folder still takes files. The first way that passes stays in force
 * until the destructor undoes it; when none passes, how_ stays None.
 */
#include "readonly_folder.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace redumiro::testing {

ReadOnlyFolder::ReadOnlyFolder(std::string path) : path_(std::move(path))
{
    // The || chain stops at the first way that works, and each failed Try has already undone its
    // own change, so at most one way is ever in force.
    if (TryPermissions() || TryBindMount() || TryImmutable())
        return;
    how_ = How::None;
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    Undo();
}

std::string ReadOnlyFolder::Why() const
{
    switch (how_) {
    case How::Permissions: return "folder permissions 0555";
    case How::BindMount: return "read-only bind mount";
    case How::Immutable: return "immutable attribute";
    case How::None: break;
    }
    return "no way to make a folder read-only for root here (permissions are ignored, mount and the "
           "immutable attribute are refused)";
}

// Whether creating a file in the folder fails, as it must once the folder is read-only.
bool ReadOnlyFolder::Refuses() const
{
    const std::string probe = path_ + "/.probe";
    // O_EXCL makes this a fresh file; a leftover .probe makes open fail with EEXIST, which counts
    // as not refusing.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return errno == EACCES || errno == EROFS || errno == EPERM;
    ::close(fd);
    ::unlink(probe.c_str());
    return false;
}

bool ReadOnlyFolder::TryPermissions()
{
    if (::chmod(path_.c_str(), 0555) != 0)
        return false;
    // Set before the probe so that Undo can restore the mode when root ignores the permissions.
    how_ = How::Permissions;
    if (Refuses())
        return true;
    Undo();
    return false;
}

bool ReadOnlyFolder::TryBindMount()
{
    // Binding the folder onto itself gives it a mount point of its own whose flags can be changed
    // without touching the rest of the file system.
    if (::mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    how_ = How::BindMount;
    // If the read-only remount or the probe fails, Undo detaches the bind mount made above.
    if (::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0 && Refuses())
        return true;
    Undo();
    return false;
}

bool ReadOnlyFolder::TryImmutable()
{
    const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    // The flags are read first so that setting FS_IMMUTABLE_FL keeps every other flag.
    bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (set) {
        flags |= FS_IMMUTABLE_FL;
        set = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    if (!set)
        return false;
    how_ = How::Immutable;
    if (Refuses())
        return true;
    Undo();
    return false;
}

void ReadOnlyFolder::Undo()
{
    switch (how_) {
    case How::Permissions:
        ::chmod(path_.c_str(), 0755);
        break;
    case How::BindMount:
        ::umount2(path_.c_str(), MNT_DETACH);
        break;
    case How::Immutable:
        if (const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY); fd >= 0) {
            int flags = 0;
            if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            ::close(fd);
        }
        break;
    case How::None:
        break;
    }
    // Reset so that a second Undo, such as the destructor's after a failed try, changes nothing.
    how_ = How::None;
}

} // namespace redumiro::testing
