#include "settings.h"

#include "errors.h"
#include "files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace redumiro {

namespace {

bool IsSet(const char* value)
{
    return value && *value;
}

std::string AccountHome()
{
    const passwd* entry = getpwuid(getuid());
    return entry && IsSet(entry->pw_dir) ? entry->pw_dir : "";
}

// More than the three lines can hold (two edits of at most 32767 characters, a path of at most
// 4096 bytes): whatever a file holds past this is not settings and is never read.
constexpr std::size_t kMostSettingsBytes = std::size_t{1} << 20;

// The start of the file: its three lines never need more than kMostSettingsBytes, and whatever a
// file holds past that is never read.
std::string ReadSettingsBytes(const std::string& path)
{
    const std::vector<unsigned char> bytes = TReadableFile(path).Read(kMostSettingsBytes);
    return std::string(bytes.begin(), bytes.end());
}

// Creates `folder` and every missing folder above it, each private to the user; folders that
// exist are left as they are, also when another process made them a moment ago.
void CreateFolderPath(const std::string& folder, const std::string& file)
{
    struct stat info {};
    if (folder.empty() || ::stat(folder.c_str(), &info) == 0)
        return;
    const std::size_t last = folder.find_last_not_of('/');
    const std::size_t slash = last == std::string::npos ? std::string::npos : folder.rfind('/', last);
    if (slash != std::string::npos && slash > 0)
        CreateFolderPath(folder.substr(0, slash), file);
    if (::mkdir(folder.c_str(), 0700) == 0) {
        // The umask may have taken more than the group's and others' rights.
        (void)::chmod(folder.c_str(), 0700);
        return;
    }
    const int error = errno;
    if (error == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return;
    throw EInOutError("No se pudo escribir el archivo: " + file + " (no se pudo crear la carpeta " + folder + ": " +
                      ErrorReason(error) + ")");
}

} // namespace

std::string SettingsFolder(const char* appData, const char* xdgConfigHome, const char* home)
{
    if (IsSet(appData))
        return appData;
    if (IsSet(xdgConfigHome))
        return xdgConfigHome;
    return (IsSet(home) ? std::string(home) : AccountHome()) + "/.config";
}

std::string SettingsFilePath()
{
    return SettingsFolder(std::getenv("APPDATA"), std::getenv("XDG_CONFIG_HOME"),
                          std::getenv("HOME")) +
           "/redumiro.ini";
}

TSettings ParseSettings(const std::string& content)
{
    std::string lines[3];
    std::size_t start = 0;
    for (std::string& line : lines) {
        if (start >= content.size())
            break;
        std::size_t end = content.find('\n', start);
        const std::size_t next = end == std::string::npos ? content.size() : end + 1;
        if (end == std::string::npos)
            end = content.size();
        if (end > start && content[end - 1] == '\r')
            --end;
        line = content.substr(start, end - start);
        start = next;
    }
    return {lines[0], lines[1], lines[2]};
}

std::string FormatSettings(const TSettings& s)
{
    return s.width + "\r\n" + s.height + "\r\n" + s.lastFolder + "\r\n";
}

std::optional<TSettings> ReadSettingsFile(const std::string& path)
{
    if (!FileExists(path))
        return std::nullopt;
    return ParseSettings(ReadSettingsBytes(path));
}

void WriteSettingsFile(const std::string& path, const TSettings& settings)
{
    const std::string content = FormatSettings(settings);
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        CreateFolderPath(path.substr(0, slash), path);
    WriteFileSafely(path, content.data(), content.size());
}

} // namespace redumiro
