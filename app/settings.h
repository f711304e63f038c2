// The settings file "redumiro.ini": where it lives, and its three lines read and written.
#pragma once

#include <optional>
#include <string>

namespace redumiro {

// The three lines: maximum width and height exactly as the edits hold them, and the last folder.
struct TSettings {
    std::string width, height, lastFolder;
    bool operator==(const TSettings&) const = default;
};

// The folder of the settings file: $APPDATA when set, else $XDG_CONFIG_HOME, else
// $HOME/.config (the account's home folder when HOME is unset). Empty variables count as unset.
std::string SettingsFolder(const char* appData, const char* xdgConfigHome, const char* home);
// SettingsFolder of the process environment, followed by "/redumiro.ini".
std::string SettingsFilePath();

// The lines of `content`: a line ends at a line feed, with or without a carriage return before
// it; lines the content lacks are empty and lines after the third are ignored.
TSettings ParseSettings(const std::string& content);
// The three lines, each ended by a carriage return and a line feed.
std::string FormatSettings(const TSettings& settings);

// Nothing when no file exists at `path`; EInOutError when it exists but cannot be read. Only the
// start of the file is read, as far as its third line feed and never more than a megabyte, so a
// huge file in its place costs no time and no memory.
std::optional<TSettings> ReadSettingsFile(const std::string& path);
// Replaces the file as a whole (safe writing); EInOutError when it cannot be written. A missing
// folder is created first, with the folders above it that are missing, each private to the user
// (0700), as a fresh account may have no configuration folder yet.
void WriteSettingsFile(const std::string& path, const TSettings& settings);

} // namespace redumiro
