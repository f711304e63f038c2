#include "settings.h"

#include "batchpaths.h"
#include "errors.h"
#include "files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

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

// More than the settings can hold (two edits of at most 32767 characters, a path of at most
// 4096 bytes, a few short "key=value" lines): whatever a file holds past this is not settings
// and is never read.
constexpr std::size_t kMostSettingsBytes = std::size_t{1} << 20;

// The start of the file: its settings never need more than kMostSettingsBytes.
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

// Keys are short ASCII names; anything else on a later line is not one of our settings.
bool IsSettingKey(std::string_view key)
{
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == '-';
    });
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

TMetadataChoice MetadataChoiceSetting(const TSettings& settings)
{
    const std::optional<std::string> value = settings.Value(kMetadataSettingKey);
    return value ? MetadataChoiceNamed(*value).value_or(kDefaultMetadataChoice) : kDefaultMetadataChoice;
}

std::optional<std::string> TSettings::Value(const std::string& key) const
{
    for (const auto& [k, v] : more)
        if (k == key)
            return v;
    return std::nullopt;
}

void TSettings::Set(const std::string& key, const std::string& value)
{
    assert(IsSettingKey(key));
    assert(value.find_first_of("\r\n") == std::string::npos);
    for (auto& [k, v] : more)
        if (k == key) {
            v = value;
            return;
        }
    more.emplace_back(key, value);
}

void TSettings::Erase(const std::string& key)
{
    std::erase_if(more, [&](const auto& line) { return line.first == key; });
}

TSettings ParseSettings(const std::string& content)
{
    TSettings settings;
    std::string* const firstLines[] = {&settings.width, &settings.height, &settings.lastFolder};
    std::size_t start = 0;
    for (std::size_t index = 0; start < content.size(); ++index) {
        std::size_t end = content.find('\n', start);
        const std::size_t next = end == std::string::npos ? content.size() : end + 1;
        if (end == std::string::npos)
            end = content.size();
        if (end > start && content[end - 1] == '\r')
            --end;
        const std::string_view line(content.data() + start, end - start);
        start = next;
        if (index < 3) {
            *firstLines[index] = line;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || !IsSettingKey(line.substr(0, equals)) ||
            line.find('\r') != std::string_view::npos)
            continue;
        settings.Set(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
    }
    return settings;
}

std::string FormatSettings(const TSettings& s)
{
    std::string text = s.width + "\r\n" + s.height + "\r\n" + s.lastFolder + "\r\n";
    for (const auto& [key, value] : s.more)
        text += key + "=" + value + "\r\n";
    return text;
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
    const std::string_view folder = FolderPart(path);
    if (!folder.empty() && folder != "/")
        CreateFolderPath(std::string(folder), path);
    WriteFileSafely(path, content.data(), content.size());
}

bool TickedSetting(const TSettings& settings, const std::string& key)
{
    return settings.Value(key) == "1";
}

void SetTicked(TSettings& settings, const std::string& key, bool ticked)
{
    settings.Set(key, ticked ? "1" : "0");
}

} // namespace redumiro
