/*
 * Turns byte counts into the short texts a file manager shows, and reads a typed size limit back
 * into bytes, refusing bad input with a Spanish EConvertError. FormatFileSize picks the largest
 * unit in kShownUnits that the size reaches, has OneDecimal print the quotient without regard to
 * locale, then drops a zero decimal or turns the point into a comma. ParseFileSize scans the
 * number into an exact integer of its digits plus a count of decimals, looks up the rest with
 * UnitBytes, and only then multiplies and divides, so no floating point touches the parsed value.
 * Quoted and Refuse build the messages from the text as typed.
 */
#include "file_size.h"

#include "conversions.h"
#include "errors.h"

#include <array>
#include <charconv>
#include <string>

namespace redumiro {

namespace {

struct TUnit {
    std::uint64_t bytes;
    const char* name;
};

// Ordered from smallest to largest: FormatFileSize's search for the largest unit reached, and its
// step to the next unit, rely on this order.
constexpr std::array<TUnit, 4> kShownUnits{{{1000, "kB"},
                                            {1000 * 1000, "MB"},
                                            {1000 * 1000 * 1000, "GB"},
                                            {1000ull * 1000 * 1000 * 1000, "TB"}}};

// `bytes` in `unit` with one decimal, as printf's "%.1f" writes it whatever the locale.
std::string OneDecimal(std::uint64_t bytes, std::uint64_t unit)
{
    // 64 characters are ample: the largest quotient, UINT64_MAX bytes in TB, has eight integer
    // digits.
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(bytes) / static_cast<double>(unit),
                                   std::chars_format::fixed, 1).ptr;
    return std::string(text, end);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folds ASCII letters only, and only in `text`; `lowerCase` must already be lower case, as every
// name in kUnits is.
bool SameLetters(std::string_view text, std::string_view lowerCase)
{
    if (text.size() != lowerCase.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (Lower(text[i]) != lowerCase[i])
            return false;
    return true;
}

// The bytes of the unit `name` stands for, 0 for a name that is not a unit.
std::uint64_t UnitBytes(std::string_view name)
{
    // No unit is worth 0 bytes, so returning 0 can only mean the name was not found.
    static constexpr struct {
        const char* name;
        std::uint64_t bytes;
    } kUnits[] = {{"b", 1},
                  {"byte", 1},
                  {"bytes", 1},
                  {"k", 1000},
                  {"kb", 1000},
                  {"m", 1000 * 1000},
                  {"mb", 1000 * 1000},
                  {"g", 1000 * 1000 * 1000},
                  {"gb", 1000 * 1000 * 1000},
                  {"t", 1000ull * 1000 * 1000 * 1000},
                  {"tb", 1000ull * 1000 * 1000 * 1000},
                  {"kib", 1024},
                  {"mib", 1024 * 1024},
                  {"gib", 1024 * 1024 * 1024},
                  {"tib", 1024ull * 1024 * 1024 * 1024}};
    for (const auto& unit : kUnits)
        if (SameLetters(name, unit.name))
            return unit.bytes;
    return 0;
}

constexpr char kExamples[] = "por ejemplo 500K, 200 KB o 1,5 MB";
// Fifteen digits keep `digits` below 10^15, and 10^15 times the largest unit (1024^4) stays far
// below the 128-bit limit, so the product in ParseFileSize cannot overflow.
constexpr std::size_t kMostDigits = 15;

// The text as a message quotes it: without the blanks around it, control characters escaped.
std::string Quoted(std::string_view text)
{
    // An all-blank text quotes as empty; its npos is handled before substr is reached.
    const std::size_t start = text.find_first_not_of(" \t");
    const std::size_t end = text.find_last_not_of(" \t");
    return start == std::string_view::npos ? std::string() : PrintableName(std::string(text.substr(start, end + 1 - start)));
}

[[noreturn]] void Refuse(std::string_view text)
{
    throw EConvertError("El peso máximo no es válido: " + Quoted(text) +
                        " (escriba un número y su unidad, " + kExamples + ")");
}

} // namespace

std::string FormatFileSize(std::uint64_t bytes)
{
    // Below 1 kB the exact count is shown, singular only for exactly one byte.
    if (bytes < kShownUnits[0].bytes)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    std::size_t unit = 0;
    while (unit + 1 < kShownUnits.size() && bytes >= kShownUnits[unit + 1].bytes)
        ++unit;
    std::string number = OneDecimal(bytes, kShownUnits[unit].bytes);
    // Rounding can reach the next unit: 999999 bytes is 999.999 kB, printed "1000.0", redone in MB
    // as "1.0" and shown as "1 MB". In TB, the last unit, it stays 1000.
    if (number == "1000.0" && unit + 1 < kShownUnits.size())
        number = OneDecimal(bytes, kShownUnits[++unit].bytes);
    // With one decimal the point is always the second-to-last character: 1500 bytes gives "1.5",
    // shown as "1,5 kB".
    if (number.ends_with(".0"))
        number.resize(number.size() - 2);
    else
        number[number.size() - 2] = ',';
    return number + " " + kShownUnits[unit].name;
}

std::uint64_t ParseFileSize(std::string_view text)
{
    std::size_t at = 0;
    const auto skipBlanks = [&] {
        while (at < text.size() && IsBlank(text[at]))
            ++at;
    };
    skipBlanks();
    if (at == text.size())
        throw EConvertError(std::string("Falta el peso máximo: escriba un número y su unidad, ") + kExamples);
    const std::size_t numberStart = at;
    // The number's digits as one whole number, and how many of them follow the decimal mark.
    unsigned __int128 digits = 0;
    std::size_t count = 0;
    std::size_t decimals = 0;
    bool mark = false;
    // A mark counts only once and only after a digit, so ",5" is refused and in "1,2,3" the second
    // comma ends the number and then fails as a unit.
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (IsDigit(c)) {
            if (++count > kMostDigits)
                Refuse(text);
            digits = digits * 10 + static_cast<unsigned>(c - '0');
            decimals += mark ? 1 : 0;
        } else if ((c == ',' || c == '.') && !mark && count > 0) {
            mark = true;
        } else {
            break;
        }
    }
    // A mark with no digit after it, as in "1, MB", is refused like a missing number.
    if (count == 0 || (mark && decimals == 0))
        Refuse(text);
    const std::size_t numberEnd = at;
    // The unit runs from after the blanks that follow the number to before the trailing blanks;
    // the number may touch it, as in "500K", and a blank inside it, as in "k b", makes it unknown.
    skipBlanks();
    std::size_t unitEnd = text.size();
    while (unitEnd > at && IsBlank(text[unitEnd - 1]))
        --unitEnd;
    if (at == unitEnd) {
        const std::string number(text.substr(numberStart, numberEnd - numberStart));
        throw EConvertError("Falta la unidad del peso máximo: " + Quoted(text) +
                            " (escriba, por ejemplo, " + number + "K para kilobytes o " + number + "M para megabytes)");
    }
    const std::uint64_t unit = UnitBytes(text.substr(at, unitEnd - at));
    if (unit == 0)
        Refuse(text);
    // Multiplying before dividing keeps fractions exact: "1,5 MB" is 15 × 10^6 / 10 = 1500000
    // bytes. Division truncates, so "0,5 b" becomes 0 and is refused just below.
    unsigned __int128 bytes = digits * unit;
    for (std::size_t i = 0; i < decimals; ++i)
        bytes /= 10;
    if (bytes == 0)
        throw EConvertError("El peso máximo debe ser de al menos 1 byte: " + Quoted(text));
    if (bytes > UINT64_MAX)
        throw EConvertError("El peso máximo es demasiado grande: " + Quoted(text));
    return static_cast<std::uint64_t>(bytes);
}

} // namespace redumiro
