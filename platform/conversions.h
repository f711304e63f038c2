// Text-to-number and text-to-Boolean conversions shared by every place that reads user input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace redumiro {

// Whole numbers as the user types them: optional leading blanks, an optional sign, then
// either decimal digits whose value fits a 32-bit signed integer, or hexadecimal digits after
// "$", "x" or "0x" (at most eight significant digits, taken as a 32-bit pattern, so
// "$FFFFFFFF" reads as -1). Nothing may follow; an empty text is not a number.
std::optional<std::int32_t> TryStrToInt(const std::string& text);

// As TryStrToInt, raising EConvertError "'<text>' is not a valid integer value" on failure.
std::int32_t StrToInt(const std::string& text);

// A number reads as true when it is not zero; otherwise "True" and "False" in any letter case.
// Anything else raises EConvertError "'<text>' is not a valid boolean value".
bool StrToBool(const std::string& text);

std::string IntToStr(long long value);

// A file name or path as it may be shown in a message line, so that a name cannot start a line
// of its own, move a terminal's cursor or turn the text around it: control characters (bytes
// below 0x20 and 0x7F) are written as \n, \r, \t or \xHH and a backslash as \\; a byte that is
// not part of well-formed UTF-8 as \xHH (a raw 0x9B is "\x9B"); the C1 controls U+0080 to
// U+009F, the direction marks, embeddings, overrides and isolates (U+061C, U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069) and the line and paragraph separators (U+2028, U+2029) as
// \uHHHH. Every other character, accents and other scripts included, is kept as it is.
std::string PrintableName(const std::string& name);

} // namespace redumiro
