/*
 * Manages the presets for JPEG copies: four built into the program, plus the user's presets stored
 * in the settings' extra entries. Each user preset is a "preset.N" key whose value is one line,
 * "WxH;quality;maxBytes;name". Reading parses and checks each line, drops damaged lines and later
 * lines with a name already seen, and orders the rest by N. Saving overwrites the line with a
 * matching name, or adds one under the highest N plus one. Names match without regard to case,
 * surrounding blanks or Spanish accents. The file also converts byte limits to the kB the dialog
 * shows, and remembers the last quality and limit under fixed keys.
 */
#include "presets.h"

#include "TJPEGImage.h"
#include "conversions.h"
#include "errors.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <limits>
#include <utility>

namespace redumiro {

namespace {

constexpr std::string_view kPresetKeyPrefix = "preset.";
constexpr char kQualityKey[] = "copy.quality";
constexpr char kMaxBytesKey[] = "copy.max_size";
// Counted by Characters in UTF-8 code points, not bytes.
constexpr std::size_t kLongestName = 40;  // characters
constexpr std::int32_t kLeastSide = 3;    // as for a folder run

std::string_view WithoutBlanks(std::string_view text)
{
    // Only spaces and tabs count as blanks. An all-blank text gives an empty view; "  Web \t"
    // gives "Web".
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    return text.substr(start, text.find_last_not_of(" \t") + 1 - start);
}

// The name as SamePresetName compares it: ASCII letters in lower case, and the Spanish vowels
// with an accent or a diaeresis (UTF-8, two bytes each) as the plain vowel; Ñ becomes ñ.
std::string Folded(std::string_view name)
{
    std::string folded;
    // Blanks around a name are ignored when comparing.
    name = WithoutBlanks(name);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 'A' && c <= 'Z') {
            folded += static_cast<char>(c - 'A' + 'a');
            continue;
        }
        // Only a lead byte 0xC3 followed by another byte is looked at. Other multi-byte characters
        // pass through byte by byte.
        if (c == 0xC3 && i + 1 < name.size()) {
            const unsigned char next = static_cast<unsigned char>(name[i + 1]);
            // Latin-1 letters: upper case 0x80 to 0x9E, lower case the same plus 0x20.
            const unsigned char lower = next >= 0x80 && next <= 0x9E && next != 0x97 ? next + 0x20 : next;
            const char* plain = nullptr;
            switch (lower) {
            case 0xA1: case 0xA0: case 0xA4: plain = "a"; break;       // á à ä
            case 0xA9: case 0xA8: case 0xAB: plain = "e"; break;       // é è ë
            case 0xAD: case 0xAC: case 0xAF: plain = "i"; break;       // í ì ï
            case 0xB3: case 0xB2: case 0xB6: plain = "o"; break;       // ó ò ö
            case 0xBA: case 0xB9: case 0xBC: plain = "u"; break;       // ú ù ü
            case 0xB1: plain = "\xC3\xB1"; break;                      // ñ
            }
            if (plain) {
                folded += plain;
                // Skips the second byte, which has already been replaced.
                ++i;
                continue;
            }
        }
        // Anything else, unmapped 0xC3 pairs included, is copied unchanged.
        folded += static_cast<char>(c);
    }
    return folded;
}

std::size_t Characters(std::string_view utf8)
{
    // Counts every byte that is not a UTF-8 continuation byte, so "Mensajería" counts 10, not its
    // 11 bytes.
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

bool HasControl(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        // ASCII control bytes and DEL. A tab also counts, so a name may not contain one.
        return u < 0x20 || u == 0x7F;
    });
}

bool IsShippedName(std::string_view name)
{
    // A saved preset may not take the name of a built-in one, so lookups by name cannot become
    // ambiguous.
    const auto& shipped = ShippedPresets();
    return std::any_of(shipped.begin(), shipped.end(), [&](const TPreset& p) { return SamePresetName(p.name, name); });
}

// Why `preset` cannot be saved, or nothing; its name already without the blanks around it.
std::optional<std::string> Refusal(const TPreset& preset)
{
    // The checks run in this order and the first failure gives the message. A nameless preset
    // therefore reports only the missing name.
    if (preset.name.empty())
        return "El ajuste necesita un nombre";
    if (Characters(preset.name) > kLongestName)
        return "El nombre del ajuste es demasiado largo (" + std::to_string(kLongestName) +
               " letras como máximo): " + PrintableName(preset.name);
    if (HasControl(preset.name))
        return "El nombre del ajuste no puede llevar saltos de línea ni caracteres de control: " +
               PrintableName(preset.name);
    if (IsShippedName(preset.name))
        return "Ya hay un ajuste del programa llamado " + preset.name + ": elija otro nombre";
    if (preset.width < kLeastSide || preset.height < kLeastSide)
        return "El tamaño máximo del ajuste debe ser de al menos 3 x 3 píxeles";
    if (preset.quality < kLeastJpegQuality || preset.quality > kMostJpegQuality)
        return "La calidad del ajuste debe estar entre 1 y 100";
    return std::nullopt;
}

// A whole number written only with decimal digits, within [least, most].
template <typename T>
std::optional<T> Number(std::string_view text, T least, T most)
{
    T value{};
    // More than 20 characters is refused before parsing.
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // end must reach the end of the text, so trailing characters are refused. Values outside
    // [least, most] are refused too.
    if (error != std::errc() || end != text.data() + text.size() || value < least || value > most)
        return std::nullopt;
    return value;
}

// The number of a preset's key, nothing for any other key. Nine digits at most, so that the
// number after the highest is still a number.
std::optional<int> PresetNumber(std::string_view key)
{
    if (!key.starts_with(kPresetKeyPrefix))
        return std::nullopt;
    return Number<int>(key.substr(kPresetKeyPrefix.size()), 0, 999999999);
}

std::string PresetLine(const TPreset& preset)
{
    // For example: "1200x800;82;0;Web".
    return std::to_string(preset.width) + "x" + std::to_string(preset.height) + ";" + std::to_string(preset.quality) +
           ";" + std::to_string(preset.maxBytes) + ";" + preset.name;
}

// The preset a settings line holds, nothing when the line is damaged (the name is checked apart).
std::optional<TPreset> PresetOfLine(std::string_view line)
{
    std::string_view fields[4];
    // Only the first three semicolons split the line, so the name keeps any later ones:
    // "1200x800;82;0;A;B" gives the name "A;B".
    for (int i = 0; i < 3; ++i) {
        const std::size_t semicolon = line.find(';');
        if (semicolon == std::string_view::npos)
            return std::nullopt;
        fields[i] = line.substr(0, semicolon);
        line.remove_prefix(semicolon + 1);
    }
    fields[3] = line;
    // The first 'x' divides the width from the height.
    const std::size_t x = fields[0].find('x');
    if (x == std::string_view::npos)
        return std::nullopt;
    const auto width = Number<std::int32_t>(fields[0].substr(0, x), kLeastSide, std::numeric_limits<std::int32_t>::max());
    const auto height = Number<std::int32_t>(fields[0].substr(x + 1), kLeastSide, std::numeric_limits<std::int32_t>::max());
    const auto quality = Number<int>(fields[1], kLeastJpegQuality, kMostJpegQuality);
    const auto maxBytes = Number<std::uint64_t>(fields[2], 0, std::numeric_limits<std::uint64_t>::max());
    if (!width || !height || !quality || !maxBytes)
        return std::nullopt;
    TPreset preset{std::string(fields[3]), *width, *height, *quality, *maxBytes};
    // A name with blanks around it, or one that Refusal rejects (too long, control characters, a
    // built-in name), makes the whole line unreadable.
    if (preset.name != WithoutBlanks(preset.name) || Refusal(preset))
        return std::nullopt;
    return preset;
}

// A readable saved line with its number and its key, so that it can be overwritten or erased where
// it is.
struct TSavedLine {
    int number;
    std::string key;
    TPreset preset;
};

// The readable preset lines in the order of their numbers (a later line with the name of an
// earlier one left out), and the highest number any preset key has, damaged lines included.
std::vector<TSavedLine> SavedLines(const TSettings& settings, int* highest = nullptr)
{
    std::vector<TSavedLine> lines;
    if (highest)
        *highest = 0;
    for (const auto& [key, value] : settings.more) {
        const std::optional<int> number = PresetNumber(key);
        if (!number)
            continue;
        // Damaged lines still raise highest, so a new preset never takes the key of a damaged one.
        if (highest)
            *highest = std::max(*highest, *number);
        if (std::optional<TPreset> preset = PresetOfLine(value))
            lines.push_back({*number, key, std::move(*preset)});
    }
    // Equal numbers such as "preset.7" and "preset.07" keep the order settings.more gives them.
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    std::vector<TSavedLine> distinct;
    // Kept only if no earlier line has the same folded name, so the lowest number wins.
    for (auto& line : lines)
        if (std::none_of(distinct.begin(), distinct.end(),
                         [&](const TSavedLine& d) { return SamePresetName(d.preset.name, line.preset.name); }))
            distinct.push_back(std::move(line));
    return distinct;
}

} // namespace

const std::vector<TPreset>& ShippedPresets()
{
    // A function-local static, built on the first call and returned by reference after that.
    static const std::vector<TPreset> presets = {
        {"Correo", 1600, 1200, kDefaultJpegQuality, 500 * 1000},
        {"Mensajería", 1280, 1280, 85, 0},
        {"Web", 1200, 800, 82, 0},
        {"Archivo", 3000, 3000, 92, 0},
    };
    return presets;
}

std::vector<TPreset> SavedPresets(const TSettings& settings)
{
    std::vector<TPreset> presets;
    for (auto& line : SavedLines(settings))
        presets.push_back(std::move(line.preset));
    return presets;
}

std::vector<TPreset> AllPresets(const TSettings& settings)
{
    // Built-in presets come first, then saved ones in number order.
    std::vector<TPreset> presets = ShippedPresets();
    for (auto& preset : SavedPresets(settings))
        presets.push_back(std::move(preset));
    return presets;
}

bool SamePresetName(std::string_view a, std::string_view b)
{
    return Folded(a) == Folded(b);
}

std::optional<TPreset> FindPreset(const TSettings& settings, std::string_view name)
{
    // The first match in AllPresets order wins.
    for (auto& preset : AllPresets(settings))
        if (SamePresetName(preset.name, name))
            return std::move(preset);
    return std::nullopt;
}

TPreset PresetNamed(const TSettings& settings, std::string_view name)
{
    if (std::optional<TPreset> preset = FindPreset(settings, name))
        return std::move(*preset);
    std::string names;
    for (const TPreset& preset : AllPresets(settings))
        names += (names.empty() ? "" : ", ") + preset.name;
    throw EConvertError("No hay ningún ajuste llamado: " + PrintableName(std::string(name)) +
                        " (los ajustes son: " + names + ")");
}

void SavePreset(TSettings& settings, const TPreset& preset)
{
    TPreset saved = preset;
    // Blanks are trimmed before the checks and before storing.
    saved.name = WithoutBlanks(preset.name);
    if (std::optional<std::string> refusal = Refusal(saved))
        throw EConvertError(*refusal);
    int highest = 0;
    for (const TSavedLine& line : SavedLines(settings, &highest))
        if (SamePresetName(line.preset.name, saved.name)) {
            settings.Set(line.key, PresetLine(saved));
            return;
        }
    // Otherwise a new key one past the highest: with preset.1 and preset.4 present, preset.5.
    settings.Set(std::string(kPresetKeyPrefix) + std::to_string(highest + 1), PresetLine(saved));
}

bool RemovePreset(TSettings& settings, std::string_view name)
{
    // Built-in presets are never among the saved lines, so asking to remove one returns false.
    for (const TSavedLine& line : SavedLines(settings))
        if (SamePresetName(line.preset.name, name)) {
            settings.Erase(line.key);
            return true;
        }
    return false;
}

int LimitKilobytes(std::uint64_t maxBytes)
{
    // Rounds up: 2 × kLimitKilobyte + 1 bytes gives 3 kB. The result is then capped at
    // kMostLimitKilobytes so it fits an int and the spin box.
    const std::uint64_t kilobytes = maxBytes / kLimitKilobyte + (maxBytes % kLimitKilobyte != 0);
    return static_cast<int>(std::min<std::uint64_t>(kilobytes, kMostLimitKilobytes));
}

std::optional<std::size_t> PresetInEffect(const std::vector<TPreset>& presets, std::int32_t width,
                                          std::int32_t height, int quality, std::uint64_t maxBytes)
{
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const TPreset& p = presets[i];
        if (p.width == width && p.height == height && p.quality == quality &&
            LimitKilobytes(p.maxBytes) == LimitKilobytes(maxBytes))
            return i;
    }
    return std::nullopt;
}

int RememberedQuality(const TSettings& settings)
{
    const std::optional<std::string> text = settings.Value(kQualityKey);
    // A missing or invalid stored value falls back to kDefaultJpegQuality.
    return text ? Number<int>(*text, kLeastJpegQuality, kMostJpegQuality).value_or(kDefaultJpegQuality)
                : kDefaultJpegQuality;
}

std::uint64_t RememberedMaxBytes(const TSettings& settings)
{
    const std::optional<std::string> text = settings.Value(kMaxBytesKey);
    // A missing or invalid stored value gives 0, meaning no limit.
    return text ? Number<std::uint64_t>(*text, 0, std::numeric_limits<std::uint64_t>::max()).value_or(0) : 0;
}

void RememberQuality(TSettings& settings, int quality)
{
    assert(quality >= kLeastJpegQuality && quality <= kMostJpegQuality);
    settings.Set(kQualityKey, std::to_string(quality));
}

void RememberMaxBytes(TSettings& settings, std::uint64_t maxBytes)
{
    settings.Set(kMaxBytesKey, std::to_string(maxBytes));
}

} // namespace redumiro
