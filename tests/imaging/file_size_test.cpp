// Sizes shown in the file manager's units and limits read from what people type.
#include "clear_message.h"
#include "errors.h"
#include "file_size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace redumiro {
namespace {

// Units step by 1000, with one decimal after a comma, and a ",0" is dropped: 1049 is 1.049 kB,
// rounded to 1.0, and shown as "1 kB". Only exactly 1 takes the singular "byte".
TEST(FormatFileSize, DecimalUnitsWithOneDecimalComma)
{
    const struct {
        std::uint64_t bytes;
        const char* shown;
    } cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {999, "999 bytes"},
        {1000, "1 kB"},  // a thousand, not 1024
        {1023, "1 kB"},
        {1024, "1 kB"},
        {1049, "1 kB"},
        {1050, "1,1 kB"},
        {1150, "1,1 kB"},  // rounded as printf rounds 1.15 (just below it in binary): as the file manager
        {1250, "1,2 kB"},  // a true tie goes to the even digit
        {1500, "1,5 kB"},
        {245100, "245,1 kB"},
        {999949, "999,9 kB"},
        {999950, "1 MB"},  // would round to 1000,0 kB: shown in the next unit
        {999999, "1 MB"},
        {1000000, "1 MB"},
        {18000000, "18 MB"},
        {612345678, "612,3 MB"},
        {1500000000, "1,5 GB"},
        {999999999999, "1 TB"},
        {1099511627776, "1,1 TB"},
        {UINT64_MAX, "18446744,1 TB"},  // the largest unit keeps counting
    };
    // The byte count is streamed after each check so that a failure names the case.
    for (const auto& c : cases)
        EXPECT_EQ(FormatFileSize(c.bytes), c.shown) << c.bytes;
}

// Units are read in any letter case, with blanks around the text ignored. A comma or a dot serves
// as the decimal mark. K, M, G and T count in thousands, while the "i" units count in 1024s: "1,5
// MiB" is 1.5 × 1048576 = 1572864.
TEST(ParseFileSize, NumberAndUnit)
{
    const struct {
        const char* text;
        std::uint64_t bytes;
    } cases[] = {
        {"500K", 500000},
        {"500k", 500000},
        {"200 KB", 200000},
        {"200 kB", 200000},
        {" \t200kb\t ", 200000},
        {"1M", 1000000},
        {"1,5 MB", 1500000},
        {"1.5M", 1500000},
        {"0,5M", 500000},
        {"2G", 2000000000},
        {"2 GB", 2000000000},
        {"150000B", 150000},
        {"150000 bytes", 150000},
        {"1 byte", 1},
        {"1KiB", 1024},
        {"1,5 MiB", 1572864},
        {"1gib", 1073741824},
        {"1,1 TB", 1100000000000},
        {"1TiB", 1099511627776},
        {"0,0015K", 1},  // 1.5 bytes: the fraction of a byte is dropped
        {"007K", 7000},
        {"999999999999999B", 999999999999999},  // fifteen digits
        {"18446744073,7095G", 18446744073709500000ull},  // just below 2^64
    };
    for (const auto& c : cases) {
        // An exception is turned into a failure that names the text, so the remaining cases still
        // run.
        try {
            EXPECT_EQ(ParseFileSize(c.text), c.bytes) << c.text;
        } catch (const Exception& e) {
            ADD_FAILURE() << c.text << ": " << e.what();
        }
    }
}

// Each message is a fragment looked for inside the thrown text. One case in each group spells out
// the full wording, and the rest check only which refusal was given.
TEST(ParseFileSize, NonsenseIsRefusedWithItsReason)
{
    const struct {
        const char* name;
        const char* text;
        const char* message;
    } cases[] = {
        {"empty", "", "Falta el peso máximo: escriba un número y su unidad, por ejemplo 500K, 200 KB o 1,5 MB"},
        {"blanks only", "  ", "Falta el peso máximo"},
        {"no unit", "500", "Falta la unidad del peso máximo: 500 (escriba, por ejemplo, 500K para kilobytes o 500M para megabytes)"},
        {"no unit, decimals", " 1,5 ", "Falta la unidad del peso máximo: 1,5 (escriba, por ejemplo, 1,5K para"},
        {"no number", "K", "El peso máximo no es válido: K (escriba un número y su unidad, por ejemplo 500K, 200 KB o 1,5 MB)"},
        {"letters", "abc", "El peso máximo no es válido: abc"},
        {"negative", "-5K", "no es válido"},
        {"sign", "+5K", "no es válido"},
        {"unknown unit", "5 kilos", "no es válido"},
        {"unit twice", "5KBB", "no es válido"},
        {"unit split", "5 K B", "no es válido"},
        {"text after the unit", "5K más", "no es válido"},
        {"two decimal marks", "1,5,0M", "no es válido"},
        {"digit grouping", "1.500.000 B", "no es válido"},
        {"mark first", ",5M", "no es válido"},
        {"mark last", "5,M", "no es válido"},
        {"exponent", "1e3K", "no es válido"},
        {"hexadecimal", "0x10K", "no es válido"},
        {"line break shown escaped", "5\nK", "El peso máximo no es válido: 5\\nK"},
        {"sixteen digits", "1234567890123456B", "no es válido"},
        {"zero", "0K", "El peso máximo debe ser de al menos 1 byte: 0K"},
        {"below a byte", "0,0001K", "al menos 1 byte"},
        {"past 64 bits", " 18446744073,7096G", "El peso máximo es demasiado grande: 18446744073,7096G"},
        {"far past 64 bits", "999999999999999G", "demasiado grande"},
    };
    for (const auto& c : cases) {
        try {
            // A value returned here is itself the failure, reported with what was read.
            const std::uint64_t bytes = ParseFileSize(c.text);
            ADD_FAILURE() << c.name << ": read as " << bytes;
        } catch (const EConvertError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
            // Besides holding the fragment, the whole message must pass IsClearMessage.
            EXPECT_TRUE(testing::IsClearMessage(e.what())) << c.name;
        }
    }
}

// Every size the program shows can be typed back as a limit, and reads as about that size.
TEST(ParseFileSize, ReadsBackWhatFormatFileSizeShows)
{
    // These include values on either side of a rounding edge: 1049 shows as "1 kB", and 999950 as
    // "1 MB".
    for (std::uint64_t bytes : {1ull, 999ull, 1000ull, 1049ull, 245100ull, 999950ull, 18000000ull, 612345678ull,
                                1500000000ull, 1099511627776ull}) {
        const std::string shown = FormatFileSize(bytes);
        try {
            const std::uint64_t read = ParseFileSize(shown);
            // At least 1 of the unit with one decimal: never 5 % away.
            EXPECT_LE((read > bytes ? read - bytes : bytes - read) * 20, bytes) << shown << " read as " << read;
        } catch (const EConvertError& e) {
            // A shown size that cannot be read back fails with the parser's message.
            ADD_FAILURE() << shown << ": " << e.what();
        }
    }
}

} // namespace
} // namespace redumiro
