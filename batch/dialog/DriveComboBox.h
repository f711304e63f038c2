// The drive selector of the folder dialog: the file-system root and the mounted volumes a user
// would pick, linked to a folder list.
#pragma once

#include <QComboBox>

#include <functional>
#include <string>
#include <vector>

namespace redumiro {

class TDirectoryListBox;

// The volumes to offer, from the text of a mount table in the form of /proc/self/mounts:
// "/" first, then `home` (when it is a folder), then, in mount order, every mount point that
// `isFolder` accepts and that is either under /media, /run/media or /mnt (removable media and
// hand-made mounts) or a disk or network share mounted outside the system's own folders
// (/boot, /dev, /etc, /proc, /run, /snap, /sys, /tmp, /usr, /var). Pseudo file systems (proc,
// sysfs, tmpfs and the like) and loop-mounted images are left out; no path appears twice.
// Mount points are read with the table's octal escapes ("\040" for a blank) decoded.
std::vector<std::string> ListVolumes(const std::string& mountTable, const std::string& home,
                                     const std::function<bool(const std::string&)>& isFolder);

// The volume of `volumes` that holds `folder`: the longest one that is `folder` itself or a
// leading part of it ending at a "/"; -1 when none does.
int VolumeHolding(const std::vector<std::string>& volumes, const std::string& folder);

// Lists the volumes of this machine (read again each time the list opens, so that a stick
// plugged in meanwhile shows up). Choosing one opens it in the linked folder list, which counts
// as a change of folder there; the selector in turn shows the volume of whatever folder the
// list shows.
class TDriveComboBox : public QComboBox {
public:
    explicit TDriveComboBox(QWidget* parent = nullptr);

    void SetDirList(TDirectoryListBox* dirList);
    // Reads the mount table and the home folder again and fills the list.
    void Reload();
    // Selects the volume that holds `folder`, without opening anything.
    void FollowFolder(const std::string& folder);
    // As the user choosing entry `index`.
    void ChooseVolume(int index);

    const std::vector<std::string>& Volumes() const { return volumes_; }

    void showPopup() override;

private:
    void Fill(std::vector<std::string> volumes);

    std::vector<std::string> volumes_;
    TDirectoryListBox* dirList_ = nullptr;
};

} // namespace redumiro
