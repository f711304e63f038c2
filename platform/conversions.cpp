#include "conversions.h"

#include "errors.h"

#include <cstddef>
#include <string_view>

namespace redumiro {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Length of the hexadecimal prefix at the start of `text` ("$", "x", "0x"), 0 when none.
std::size_t HexPrefixLength(std::string_view text)
{
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X'))
        return 1;
    if (text.starts_with("0x") || text.starts_with("0X"))
        return 2;
    return 0;
}

// Hexadecimal digits up to the end: at most eight significant ones (leading zeros do not
// count), read as a 32-bit pattern so that "FFFFFFFF" is all ones.
std::optional<std::uint32_t> ParseHexPattern(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::uint32_t pattern = 0;
    int significant = 0;
    for (char c : digits) {
        const int value = HexDigitValue(c);
        if (value < 0)
            return std::nullopt;
        if (significant > 0 || value != 0)
            ++significant;
        if (significant > 8)
            return std::nullopt;
        pattern = (pattern << 4) | static_cast<std::uint32_t>(value);
    }
    return pattern;
}

// Decimal digits up to the end, with the sign applied, within the 32-bit signed range.
std::optional<std::int32_t> ParseDecimal(std::string_view digits, bool negative)
{
    if (digits.empty())
        return std::nullopt;
    // The magnitude may reach 2^31 only for a negative number.
    const std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
    std::uint64_t magnitude = 0;
    for (char c : digits) {
        if (!IsDecimalDigit(c))
            return std::nullopt;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        if (magnitude > limit)
            return std::nullopt;
    }
    const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude)
                                        : static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(value);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

} // namespace

std::optional<std::int32_t> TryStrToInt(const std::string& text)
{
    std::string_view rest(text);
    while (!rest.empty() && IsBlank(rest.front()))
        rest.remove_prefix(1);
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    const std::size_t prefix = HexPrefixLength(rest);
    if (prefix == 0)
        return ParseDecimal(rest, negative);
    const std::optional<std::uint32_t> pattern = ParseHexPattern(rest.substr(prefix));
    if (!pattern)
        return std::nullopt;
    // A sign in front of a hexadecimal number negates the 32-bit pattern, wrapping as it does.
    const std::uint32_t bits = negative ? 0u - *pattern : *pattern;
    return static_cast<std::int32_t>(bits);
}

std::int32_t StrToInt(const std::string& text)
{
    const std::optional<std::int32_t> value = TryStrToInt(text);
    if (!value)
        throw EConvertError("'" + text + "' is not a valid integer value");
    return *value;
}

bool StrToBool(const std::string& text)
{
    if (const std::optional<std::int32_t> value = TryStrToInt(text))
        return *value != 0;
    if (EqualsIgnoringCase(text, "true"))
        return true;
    if (EqualsIgnoringCase(text, "false"))
        return false;
    throw EConvertError("'" + text + "' is not a valid boolean value");
}

std::string IntToStr(long long value)
{
    return std::to_string(value);
}

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

void AppendHex(std::string& out, std::uint32_t value, int digits)
{
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += kHexDigits[(value >> shift) & 0xF];
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at `text[at]` (a lead byte of 0x80 or more) and its
// character; 0 when the bytes there are no such sequence: a stray continuation byte, a sequence
// cut short, an overlong form, a UTF-16 surrogate or a value past U+10FFFF.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& character)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2; value = lead & 0x1F; least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3; value = lead & 0x0F; least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4; value = lead & 0x07; least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (!IsContinuation(byte))
            return 0;
        value = value << 6 | (byte & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    character = value;
    return length;
}

// Characters that, shown as they are, would make a line read other than it is: the C1 controls
// (U+009B starts a terminal escape sequence as ESC [ does), the marks and embeddings that change
// the direction of the text around them (U+202E shows "gpj.exe" for "exe.jpg"), and the line and
// paragraph separators, which start a new line where text is laid out.
bool HidesOrMovesText(char32_t c)
{
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

void AppendAsciiShown(std::string& shown, char c)
{
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
    case '\n': shown += "\\n"; break;
    case '\r': shown += "\\r"; break;
    case '\t': shown += "\\t"; break;
    case '\\': shown += "\\\\"; break;
    default:
        if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            AppendHex(shown, byte, 2);
        } else {
            shown += c;
        }
    }
}

} // namespace

std::string PrintableName(const std::string& name)
{
    std::string shown;
    shown.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x80) {
            AppendAsciiShown(shown, name[i]);
            ++i;
            continue;
        }
        char32_t character = 0;
        const std::size_t length = DecodeUtf8(name, i, character);
        if (length == 0) {
            shown += "\\x";
            AppendHex(shown, byte, 2);
            ++i;
        } else if (HidesOrMovesText(character)) {
            shown += "\\u";
            AppendHex(shown, static_cast<std::uint32_t>(character), 4);
            i += length;
        } else {
            shown.append(name, i, length);
            i += length;
        }
    }
    return shown;
}

} // namespace redumiro
