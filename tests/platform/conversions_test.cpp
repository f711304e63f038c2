/*
 * Tests conversions between text and values. TryStrToInt reads decimal or hex (after $, x or 0x)
 * with optional leading blanks and sign, within 32 bits. StrToInt and StrToBool raise
 * EConvertError quoting the text, and IntToStr prints decimal. PrintableName escapes only bytes
 * that could break a line, turn text direction or are not valid UTF-8. Each table case's name
 * becomes its test name.
 */
#include "conversions.h"
#include "errors.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace redumiro {
namespace {

struct IntCase {
    const char* name;
    std::string text;
    // std::nullopt means the text must be refused.
    std::optional<std::int32_t> expected;
};

class TryStrToIntTable : public ::testing::TestWithParam<IntCase> {};

TEST_P(TryStrToIntTable, ReadsOrRefuses)
{
    const IntCase& c = GetParam();
    EXPECT_EQ(TryStrToInt(c.text), c.expected) << "text: '" << c.text << "'";
}

// Decimal text is range-checked, so one past either 32-bit limit is refused. Hex is read as a
// 32-bit pattern: $FFFFFFFF is -1 and $80000000 is INT32_MIN. It allows at most eight significant
// digits, and leading zeros do not count. A sign negates the pattern, so -$FFFFFFFF gives 1.
// Blanks are allowed only before the sign or digits, never after them or between sign and digits.
// A prefix with no digits, or two prefixes, is refused.
INSTANTIATE_TEST_SUITE_P(
    Conversion, TryStrToIntTable,
    ::testing::Values(
        IntCase{"LeadingBlanks", "  700", 700},
        IntCase{"LeadingTab", "\t12", 12},
        IntCase{"PlusSign", "+5", 5},
        IntCase{"Negative", "-42", -42},
        IntCase{"LeadingZerosDecimal", "007", 7},
        IntCase{"Zero", "0", 0},
        IntCase{"MinInt", "-2147483648", INT32_MIN},
        IntCase{"MaxInt", "2147483647", INT32_MAX},
        IntCase{"JustAboveMaxInt", "2147483648", std::nullopt},
        IntCase{"JustBelowMinInt", "-2147483649", std::nullopt},
        IntCase{"HugeDecimal", "99999999999999999999", std::nullopt},
        IntCase{"DollarAllOnesIsMinusOne", "$FFFFFFFF", -1},
        IntCase{"DollarMaxInt", "$7FFFFFFF", INT32_MAX},
        IntCase{"DollarSignBit", "$80000000", INT32_MIN},
        IntCase{"LowerCaseX", "x10", 16},
        IntCase{"UpperCaseX", "X1f", 31},
        IntCase{"ZeroXPrefix", "0x1A", 26},
        IntCase{"ZeroUpperXPrefix", "0XfF", 255},
        IntCase{"LeadingZerosBeyondEightHexDigits", "0x000000010", 16},
        IntCase{"NineSignificantHexDigits", "$100000000", std::nullopt},
        IntCase{"SignNegatesHexPattern", "-$10", -16},
        IntCase{"SignNegatesAllOnes", "-$FFFFFFFF", 1},
        IntCase{"BlanksBeforeHex", " $A", 10},
        IntCase{"ZeroXAlone", "0x", std::nullopt},
        IntCase{"DollarAlone", "$", std::nullopt},
        IntCase{"XAlone", "x", std::nullopt},
        IntCase{"HexWithBadDigit", "$1G", std::nullopt},
        IntCase{"TrailingBlank", "1 ", std::nullopt},
        IntCase{"BlankAfterSign", "- 5", std::nullopt},
        IntCase{"DoubleSign", "--5", std::nullopt},
        IntCase{"SignAlone", "-", std::nullopt},
        IntCase{"Empty", "", std::nullopt},
        IntCase{"OnlyBlanks", "   ", std::nullopt},
        IntCase{"Letters", "abc", std::nullopt},
        IntCase{"DecimalPoint", "1.5", std::nullopt},
        IntCase{"DoubleHexPrefix", "$0x1", std::nullopt}),
    [](const ::testing::TestParamInfo<IntCase>& info) { return std::string(info.param.name); });

TEST(StrToInt, RaisesConvertErrorQuotingTheText)
{
    // StrToInt accepts the same leading blanks as TryStrToInt.
    EXPECT_EQ(StrToInt(" 600"), 600);
    try {
        StrToInt("1 ");
        FAIL() << "no error raised";
    } catch (const EConvertError& e) {
        // The message quotes the text exactly as given, trailing blank included.
        EXPECT_STREQ(e.what(), "'1 ' is not a valid integer value");
    }
}

struct BoolCase {
    const char* name;
    std::string text;
    bool expected;
};

class StrToBoolTable : public ::testing::TestWithParam<BoolCase> {};

TEST_P(StrToBoolTable, Reads)
{
    EXPECT_EQ(StrToBool(GetParam().text), GetParam().expected);
}

// Any integer text reads as true unless its value is zero, hex included. The words true and false
// are read in any letter case.
INSTANTIATE_TEST_SUITE_P(
    Conversion, StrToBoolTable,
    ::testing::Values(BoolCase{"MinusOneTicks", "-1", true},
                      BoolCase{"ZeroUnticks", "0", false},
                      BoolCase{"OneTicks", "1", true},
                      BoolCase{"AnyNonZeroTicks", "2", true},
                      BoolCase{"HexZero", "$0", false},
                      BoolCase{"UpperTrue", "TRUE", true},
                      BoolCase{"LowerFalse", "false", false},
                      BoolCase{"MixedCaseTrue", "True", true}),
    [](const ::testing::TestParamInfo<BoolCase>& info) { return std::string(info.param.name); });

TEST(StrToBool, RefusesOtherWordsWithBooleanMessage)
{
    // Refused are other words, the empty text, a word with extra letters, and a blank before a
    // word.
    for (const std::string text : {"yes", "", "truee", " true"}) {
        try {
            StrToBool(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + text + "' is not a valid boolean value");
        }
    }
}

TEST(IntToStr, PlainDecimal)
{
    EXPECT_EQ(IntToStr(0), "0");
    // The lowest 32-bit value must print with its sign and all its digits.
    EXPECT_EQ(IntToStr(-2147483648LL), "-2147483648");
    EXPECT_EQ(IntToStr(534), "534");
}

struct PrintableCase {
    const char* name;
    std::string raw;
    std::string shown;
};

class PrintableNameTest : public ::testing::TestWithParam<PrintableCase> {};

// Only the characters shown escaped are changed; everything else, including valid multi-byte
// UTF-8, passes through.
TEST_P(PrintableNameTest, EscapesOnlyWhatCouldBreakOrTurnALine)
{
    EXPECT_EQ(PrintableName(GetParam().raw), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PrintableNameTest,
    ::testing::Values(PrintableCase{"PlainPathKept", "/fotos/playa.jpg", "/fotos/playa.jpg"},
                      PrintableCase{"Utf8Kept", "/fotos/ni\xC3\xB1o.jpg", "/fotos/ni\xC3\xB1o.jpg"},
                      PrintableCase{"NewlineCannotForgeALine", "a\nError, b.jpg", "a\\nError, b.jpg"},
                      PrintableCase{"TabAndReturn", "a\tb\rc", "a\\tb\\rc"},
                      PrintableCase{"OtherControlsAsHex", std::string("a\x01\x1B\x7F", 4), "a\\x01\\x1B\\x7F"},
                      PrintableCase{"BackslashDoubledSoEscapesStayUnambiguous", "a\\nb", "a\\\\nb"},
                      PrintableCase{"NulByte", std::string("a\0b", 3), "a\\x00b"},
                      // A raw 0x9B is the one-byte form of ESC [ on many terminals; it is no UTF-8.
                      PrintableCase{"RawC1ByteAsHex", "a\x9B" "2J.jpg", "a\\x9B2J.jpg"},
                      PrintableCase{"EncodedC1Controls", "a\xC2\x9B" "2J\xC2\x85" "b", "a\\u009B2J\\u0085b"},
                      PrintableCase{"RightToLeftOverrideCannotTurnTheExtension", "foto\xE2\x80\xAEgpj.exe",
                                    "foto\\u202Egpj.exe"},
                      PrintableCase{"EveryDirectionControl",
                                    "\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD"
                                    "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9",
                                    "\\u061C\\u200E\\u200F\\u202A\\u202B\\u202C\\u202D\\u2066\\u2067\\u2068\\u2069"},
                      PrintableCase{"LineAndParagraphSeparators", "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c",
                                    "a\\u2028b\\u2029c"},
                      // Overlong, surrogate, past U+10FFFF, a stray continuation, a sequence cut
                      // at the end: each byte as hex.
                      PrintableCase{"MalformedUtf8ByteByByte", "\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\x80\xE2\x82",
                                    "\\xC0\\xAF\\xED\\xA0\\x80\\xF4\\x90\\x80\\x80\\x80\\xE2\\x82"},
                      // Neighbours of the escaped ranges: joiners, spaces, other scripts, emoji.
                      PrintableCase{"OtherCharactersKept",
                                    "\xC2\xA0\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5\xE6\x97\xA5\xF0\x9F\x98\x80",
                                    "\xC2\xA0\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5\xE6\x97\xA5\xF0\x9F\x98\x80"}),
    [](const ::testing::TestParamInfo<PrintableCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace redumiro
