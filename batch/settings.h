// The settings file "redumiro.ini": where it lives, and its lines read and written. No widgets:
// the window and redumiro-batch read the same file.
#pragma once

#include "copy_metadata.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace redumiro {

// The first three lines: maximum width and height exactly as the edits hold them, and the last
// folder. Every later setting is a line "key=value" after them, so the three lines keep their
// places and meaning, a program that reads only three lines ignores the rest, and a file with
// only three lines (or fewer) is still a complete settings file: a missing key means its default.
struct TSettings {
    std::string width, height, lastFolder;
    // The "key=value" lines in file order, each key once. Keys this version does not know are
    // kept, so that a later version's settings survive a run of this one.
    std::vector<std::pair<std::string, std::string>> more = {};

    // The value of `key`, or nothing when the file has no such line.
    std::optional<std::string> Value(const std::string& key) const;
    // Replaces the value of `key`, or adds the line at the end. A key is ASCII letters, digits,
    // "_", "." and "-", and a value holds no line break (asserted).
    void Set(const std::string& key, const std::string& value);
    void Erase(const std::string& key);

    bool operator==(const TSettings&) const = default;
};

// The metadata copies keep, as "copy.metadata=none|date|camera" (MetadataChoiceName): the
// default when the file has no such line or a value this version does not know.
inline constexpr const char* kMetadataSettingKey = "copy.metadata";
TMetadataChoice MetadataChoiceSetting(const TSettings& settings);

// The folder dialog's two check boxes, "folder.subfolders=1" and "folder.only_new=1" when ticked
// ("0" when not): a missing line or any other value reads as unticked.
inline constexpr const char* kSubfoldersSettingKey = "folder.subfolders";
inline constexpr const char* kOnlyNewSettingKey = "folder.only_new";
bool TickedSetting(const TSettings& settings, const std::string& key);
void SetTicked(TSettings& settings, const std::string& key, bool ticked);

// The folder of the settings file: $APPDATA when set, else $XDG_CONFIG_HOME, else
// $HOME/.config (the account's home folder when HOME is unset). Empty variables count as unset.
std::string SettingsFolder(const char* appData, const char* xdgConfigHome, const char* home);
// SettingsFolder of the process environment, followed by "/redumiro.ini".
std::string SettingsFilePath();

// The lines of `content`: a line ends at a line feed, with or without a carriage return before
// it; of the first three, lines the content lacks are empty. Each later line is split at its
// first "=" into a key and a value; a later line that is not of that form (no "=", a key that
// is not a key as TSettings::Set takes it, a carriage return inside) is ignored, and of two
// lines with the same key the last counts.
TSettings ParseSettings(const std::string& content);
// The three lines, then the "key=value" lines, each ended by a carriage return and a line feed.
std::string FormatSettings(const TSettings& settings);

// Nothing when no file exists at `path`; EInOutError when it exists but cannot be read. Never
// more than the file's first megabyte is read, so a huge file in its place costs no time and
// no memory; a line cut there is read as far as it goes.
std::optional<TSettings> ReadSettingsFile(const std::string& path);
// Replaces the file as a whole (safe writing); EInOutError when it cannot be written. A missing
// folder is created first, with the folders above it that are missing, each private to the user
// (0700), as a fresh account may have no configuration folder yet.
void WriteSettingsFile(const std::string& path, const TSettings& settings);

} // namespace redumiro
