/*
 * Builds the list of volumes to offer from the mount table text, and keeps a combo box of them in
 * step with a TDirectoryListBox. ListVolumes filters the mount lines, and VolumeHolding picks the
 * longest volume containing a folder. Reload reads /proc/self/mounts and HOME, then calls Fill,
 * which replaces volumes_ and the entries. When a list is linked, its OnDirectoryShown drives
 * FollowFolder, and a user's choice goes through ChooseVolume to the list's OpenDirectory.
 */
#include "DriveComboBox.h"

#include "DirectoryListBox.h"
#include "UserInterface.h"
#include "files.h"

#include <QAbstractItemView>
#include <QFile>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace redumiro {

namespace {

// "\040" and the other octal escapes the kernel writes for blanks, tabs, newlines and "\".
std::string DecodeMountField(const std::string& field)
{
    std::string decoded;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // An escape needs a backslash followed by three octal digits at i+1..i+3, hence i + 3 <
        // size. For example, "a\040b" becomes "a b". A lone or trailing backslash is copied as it
        // is.
        const bool escape = field[i] == '\\' && i + 3 < field.size()
            && std::all_of(field.begin() + static_cast<long>(i) + 1, field.begin() + static_cast<long>(i) + 4,
                           [](char c) { return c >= '0' && c <= '7'; });
        if (escape) {
            decoded += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            // Skips the three digits just consumed; the loop's ++i then moves past them.
            i += 3;
        } else {
            decoded += field[i];
        }
    }
    return decoded;
}

bool IsUnder(const std::string& path, const std::string& folder)
{
    // Matches only at a "/" boundary: "/mnt" holds "/mnt" and "/mnt/usb", but not "/mntx".
    return path == folder || path.rfind(folder + "/", 0) == 0;
}

bool IsRemovableOrManualMount(const std::string& mountPoint)
{
    return IsUnder(mountPoint, "/media") || IsUnder(mountPoint, "/run/media") || IsUnder(mountPoint, "/mnt");
}

bool IsSystemLocation(const std::string& mountPoint)
{
    static const std::array<const char*, 10> system{"/boot", "/dev", "/etc", "/proc", "/run",
                                                    "/snap", "/sys", "/tmp", "/usr", "/var"};
    return std::any_of(system.begin(), system.end(), [&](const char* folder) { return IsUnder(mountPoint, folder); });
}

bool IsDiskOrShare(const std::string& device, const std::string& type)
{
    static const std::array<const char*, 6> shares{"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs"};
    // Any /dev/ device except a loop device counts as a disk, so mounted image files are left out
    // unless they sit under /media, /run/media or /mnt.
    const bool disk = device.rfind("/dev/", 0) == 0 && device.rfind("/dev/loop", 0) != 0;
    return disk || std::find(shares.begin(), shares.end(), type) != shares.end();
}

std::string ReadMountTable()
{
    // An unreadable file gives empty text, and then the list holds only "/" and the home folder.
    std::ifstream file("/proc/self/mounts");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

std::vector<std::string> ListVolumes(const std::string& mountTable, const std::string& home,
                                     const std::function<bool(const std::string&)>& isFolder)
{
    // "/" is added without asking isFolder and always stays at index 0.
    std::vector<std::string> volumes{"/"};
    auto add = [&](const std::string& path) {
        // Each later candidate must pass isFolder and be new, so the first occurrence keeps its
        // position.
        if (isFolder(path) && std::find(volumes.begin(), volumes.end(), path) == volumes.end())
            volumes.push_back(path);
    };
    if (!home.empty())
        add(home);
    std::istringstream lines(mountTable);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        // Lines with fewer than three fields are skipped.
        if (!(fields >> device >> mountPoint >> type))
            continue;
        mountPoint = DecodeMountField(mountPoint);
        if (IsRemovableOrManualMount(mountPoint)
            || (IsDiskOrShare(DecodeMountField(device), type) && !IsSystemLocation(mountPoint)))
            add(mountPoint);
    }
    return volumes;
}

int VolumeHolding(const std::vector<std::string>& volumes, const std::string& folder)
{
    int best = -1;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const std::string& volume = volumes[i];
        // "/" needs its own test, because IsUnder would look for a "//" prefix; any absolute path
        // is under it. For example, with volumes {"/", "/home/ana", "/media/usb"}, the folder
        // "/media/usb/fotos" gives index 2, since 10 characters beats 1.
        const bool holds = volume == "/" ? !folder.empty() && folder.front() == '/' : IsUnder(folder, volume);
        if (holds && (best < 0 || volume.size() > bestLength)) {
            best = static_cast<int>(i);
            bestLength = volume.size();
        }
    }
    // Stays -1 for an empty or relative folder; setCurrentIndex(-1) then shows no entry.
    return best;
}

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent)
{
    // activated fires on the user's choice and not on setCurrentIndex, so FollowFolder never leads
    // back into ChooseVolume.
    connect(this, &QComboBox::activated, this, [this](int index) { RunGuarded([this, index] { ChooseVolume(index); }); });
    Reload();
}

void TDriveComboBox::SetDirList(TDirectoryListBox* dirList)
{
    dirList_ = dirList;
    if (!dirList_)
        return;
    // Replaces any handler the list already had. The list must not outlive this box, or the
    // captured this dangles.
    dirList_->OnDirectoryShown = [this] { FollowFolder(dirList_->Directory()); };
    FollowFolder(dirList_->Directory());
}

void TDriveComboBox::Reload()
{
    const char* home = std::getenv("HOME");
    // HOME is normalized against "/". An unset HOME passes an empty string, which ListVolumes
    // skips.
    Fill(ListVolumes(ReadMountTable(), home ? NormalizeFolder(home, "/") : std::string(), FolderExists));
}

void TDriveComboBox::Fill(std::vector<std::string> volumes)
{
    volumes_ = std::move(volumes);
    clear();
    int widest = 0;
    for (const std::string& volume : volumes_) {
        const QString text = QFile::decodeName(QByteArray::fromStdString(volume));
        addItem(text);
        widest = std::max(widest, fontMetrics().horizontalAdvance(text));
    }
    // The selector is narrow; its open list is as wide as the longest path.
    view()->setMinimumWidth(widest + 24);
    if (dirList_)
        FollowFolder(dirList_->Directory());
}

void TDriveComboBox::FollowFolder(const std::string& folder)
{
    setCurrentIndex(VolumeHolding(volumes_, folder));
}

void TDriveComboBox::ChooseVolume(int index)
{
    if (index < 0 || index >= static_cast<int>(volumes_.size()) || !dirList_)
        return;
    // On success, OpenDirectory triggers OnDirectoryShown, which moves the selection through
    // FollowFolder.
    if (!dirList_->OpenDirectory(volumes_[static_cast<std::size_t>(index)])) {
        // The volume went away since the list was read: show what is there now.
        Reload();
    }
}

void TDriveComboBox::showPopup()
{
    // Re-reads the mounts each time the list opens, before Qt shows it.
    Reload();
    QComboBox::showPopup();
}

} // namespace redumiro
