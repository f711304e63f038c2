#include "settings.h"

#include "files.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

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
    const std::vector<unsigned char> bytes = ReadWholeFile(path);
    return ParseSettings(std::string(bytes.begin(), bytes.end()));
}

void WriteSettingsFile(const std::string& path, const TSettings& settings)
{
    const std::string content = FormatSettings(settings);
    WriteFileSafely(path, content.data(), content.size());
}

} // namespace redumiro
