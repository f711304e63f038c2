// Named settings for the copies that fill the box, the quality and the size limit at once: the
// few every copy of the program has, and the person's own, kept in the settings file; and the
// quality and size limit used last.
#pragma once

#include "settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace redumiro {

struct TPreset {
    std::string name;          // as shown (UTF-8)
    std::int32_t width = 0;    // the box, each side at least 3
    std::int32_t height = 0;
    int quality = 0;           // 1 to 100
    std::uint64_t maxBytes = 0;  // the file-size limit, 0 for none
    bool operator==(const TPreset&) const = default;
};

// "Correo" (1600 x 1200, 90, 500 kB), "Mensajería" (1280 x 1280, 85), "Web" (1200 x 800, 82)
// and "Archivo" (3000 x 3000, 92), in that order; the manual page says why.
const std::vector<TPreset>& ShippedPresets();

// The person's presets, one settings line each, "preset.<n>=<width>x<height>;<quality>;<limit in
// bytes, 0 for none>;<name>" (the name last and whole: it may hold any character but a line
// break), in the order of their numbers. A line that is not of that form, holds a value out of
// range or a name SavePreset would refuse, or repeats the name of a shipped preset or of an
// earlier line, is ignored, and kept in the file as it is.
std::vector<TPreset> SavedPresets(const TSettings& settings);
// The shipped presets, then the saved ones.
std::vector<TPreset> AllPresets(const TSettings& settings);

// Whether two names are the same preset's: blanks around them, letter case and the accents of
// Spanish vowels do not count ("mensajeria" is "Mensajería"), the tilde of ñ does.
bool SamePresetName(std::string_view a, std::string_view b);

// The preset called `name` (SamePresetName), nothing when there is none.
std::optional<TPreset> FindPreset(const TSettings& settings, std::string_view name);
// The same, raising EConvertError "No hay ningún ajuste llamado: <name> (los ajustes son: Correo,
// Mensajería, Web, Archivo...)" when there is none.
TPreset PresetNamed(const TSettings& settings, std::string_view name);

// Saves `preset` under its name, the blanks around it dropped: it replaces the saved preset of
// that name, in its place, or is added after the others. EConvertError, with nothing changed,
// for a name that is empty, longer than 40 characters, holds a control character or is a
// shipped preset's, a side of the box below 3, a quality outside 1 to 100.
void SavePreset(TSettings& settings, const TPreset& preset);
// Removes the saved preset called `name`; false when there is none (shipped ones stay).
bool RemovePreset(TSettings& settings, std::string_view name);

// What a preset chooser shows when no preset is in effect, and a size box for no limit.
inline constexpr const char* NoPresetName = "(ninguno)";
inline constexpr const char* NoLimitText = "sin límite";

// The size boxes count whole kilobytes of 1000 bytes, as sizes are shown; 0 is no limit.
inline constexpr std::uint64_t kLimitKilobyte = 1000;
inline constexpr int kMostLimitKilobytes = 999999;
// A limit in those kilobytes: rounded up, so that a box never shows a stricter limit than the one
// set (a preset written by hand may hold any number of bytes), at most kMostLimitKilobytes.
int LimitKilobytes(std::uint64_t maxBytes);
// The index in `presets` of the first whose box, quality and limit (in LimitKilobytes) are those
// given; nothing when none is, so that a chooser can show which preset is in effect.
std::optional<std::size_t> PresetInEffect(const std::vector<TPreset>& presets, std::int32_t width,
                                          std::int32_t height, int quality, std::uint64_t maxBytes);

// The quality and the size limit used last ("copy.quality", 1 to 100; "copy.max_size", in
// bytes, 0 for none). A missing or damaged line reads as the default: quality 90, no limit.
int RememberedQuality(const TSettings& settings);
std::uint64_t RememberedMaxBytes(const TSettings& settings);
void RememberQuality(TSettings& settings, int quality);
void RememberMaxBytes(TSettings& settings, std::uint64_t maxBytes);

} // namespace redumiro
