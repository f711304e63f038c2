#include "errors.h"
#include "extended.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace redumiro {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

// value * 2^exponent in the build's extended type, exactly.
Extended Scaled(std::int64_t value, int exponent)
{
    Extended result = value;
    for (; exponent > 0; --exponent)
        result = result * 2;
    for (; exponent < 0; ++exponent)
        result = result * 0.5;
    return result;
}

TEST(Extended, DividesInExtendedPrecision)
{
    // 1 / 3 to 64 bits: 0xaaaa...ab x 2^-65 (the last bit rounded up), not the double's 53 bits.
    EXPECT_TRUE(DivideExtended(1, 3) == Scaled(0x5555555555555556, -64) + Scaled(-1, -65));
    EXPECT_TRUE(DivideExtended(1, 3) != Extended(1.0 / 3.0));
    EXPECT_TRUE(DivideExtended(-600, 4) == Extended(-150));
}

TEST(Extended, DivisionFaultsRaiseErrors)
{
    EXPECT_THROW(DivideExtended(1, 0), EZeroDivide);
    EXPECT_THROW(DivideExtended(-600, 0), EZeroDivide);
    EXPECT_THROW(DivideExtended(0, 0), EInvalidOp);
    EXPECT_THROW(DivideExtended(kNaN, 1), EInvalidOp);
    EXPECT_THROW(DivideExtended(1, kNaN), EInvalidOp);
    EXPECT_THROW(DivideExtended(kInfinity, kInfinity), EInvalidOp);
    // Past the extended type's largest value (about 2^16384).
    EXPECT_THROW(DivideExtended(Scaled(1, 16383), 0.5), EOverflow);
    EXPECT_NO_THROW(DivideExtended(Scaled(1, 16382), 0.5));
}

TEST(Extended, TruncExtendedGoesTowardZero)
{
    EXPECT_EQ(TruncExtended(2.9), 2);
    EXPECT_EQ(TruncExtended(-2.9), -2);
    EXPECT_EQ(TruncExtended(-0.999), 0);
    EXPECT_EQ(TruncExtended(Scaled(-1, 63)), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(TruncExtended(Scaled(1, 63) - 1), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(TruncExtended(Scaled(-1, 63) - 0.5), std::numeric_limits<std::int64_t>::min());
}

TEST(Extended, TruncExtendedRejectsWhatDoesNotFit)
{
    EXPECT_THROW(TruncExtended(Scaled(1, 63)), EInvalidOp);
    EXPECT_THROW(TruncExtended(Scaled(-1, 63) - 1), EInvalidOp);
    EXPECT_THROW(TruncExtended(kNaN), EInvalidOp);
    EXPECT_THROW(TruncExtended(kInfinity), EInvalidOp);
}

TEST(Extended, TruncToInt32KeepsTheLow32Bits)
{
    EXPECT_EQ(TruncToInt32(Scaled(1, 32) + 5.75), 5);
    EXPECT_EQ(TruncToInt32(Scaled(1, 31)), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(TruncToInt32(-1.5), -1);
    // Just below 450 in extended precision: the double nearest it is 450 itself.
    EXPECT_EQ(TruncToInt32(Extended(450) - Scaled(1, -54)), 449);
}

// Values around whole numbers and the fast road's edges, with their truncations.
std::vector<Extended> TruncationEdges()
{
    return {
        0.0, -0.0, 0.5, -0.5, 1.0, -1.0,
        Extended(36) - Scaled(1, -58), 36.0, Extended(36) + Scaled(1, -58),
        Extended(-36) + Scaled(1, -58), -36.0, Extended(-36) - Scaled(1, -58),
        35.5, 36.5, 254.999999999, 255.0, Scaled(1, -16000), Scaled(-1, -16000),
        Scaled(1, 52) - 0.5, 0.5 - Scaled(1, 52), Scaled(1, 52), Scaled(-1, 52),
        Scaled(1, 60) + 3, Scaled(-1, 60) - 3, Scaled(1, 32) + 5.75, Scaled(1, 31), Scaled(-1, 31) - 1,
    };
}

TEST(Extended, FastTruncationMatchesTheSlowOneAtTheEdges)
{
    for (const Extended v : TruncationEdges()) {
        EXPECT_EQ(TruncToInt32Fast(v), TruncToInt32(v)) << static_cast<double>(v);
#if REDUMIRO_X87_EXTENDED
        EXPECT_EQ(detail::TruncToInt32Shifted(v), TruncToInt32(v)) << static_cast<double>(v);
#endif
    }
    EXPECT_THROW(TruncToInt32Fast(kNaN), EInvalidOp);
    EXPECT_THROW(TruncToInt32Fast(Scaled(1, 70)), EInvalidOp);
#if REDUMIRO_X87_EXTENDED
    EXPECT_THROW(detail::TruncToInt32Shifted(Scaled(1, 70)), EInvalidOp);
#endif
}

TEST(Extended, FastTruncationMatchesTheSlowOneOnRandomValues)
{
    std::mt19937_64 random(20240611);
    std::uniform_int_distribution<int> exponent(-10, 60);
    for (int n = 0; n < 100000; ++n) {
        // Random 64-bit significands over a wide range of magnitudes, plus values just around
        // whole numbers, where truncation is most likely to go wrong.
        const auto significand = static_cast<std::int64_t>(random() >> 1) * (n % 3 ? 1 : -1);
        const Extended v = Scaled(significand, exponent(random) - 63);
        const std::int64_t whole = TruncExtended(Abs(v) < Scaled(1, 62) ? v : Extended(0));
        const Extended nearWhole = Extended(whole) + (n % 2 ? Scaled(1, -40) : Scaled(-1, -40));
        EXPECT_EQ(TruncToInt32Fast(v), TruncToInt32(v)) << static_cast<double>(v);
        EXPECT_EQ(TruncToInt32Fast(nearWhole), TruncToInt32(nearWhole)) << static_cast<double>(nearWhole);
#if REDUMIRO_X87_EXTENDED
        EXPECT_EQ(detail::TruncToInt32Shifted(v), TruncToInt32(v)) << static_cast<double>(v);
        EXPECT_EQ(detail::TruncToInt32Shifted(nearWhole), TruncToInt32(nearWhole)) << static_cast<double>(nearWhole);
#endif
    }
}

TEST(Extended, OneMillionthIsTheConstantRoundedTo64Bits)
{
    // 10^-6 = 0x8637bd05af6c69b5.a6... x 2^-83: the fraction rounds up.
    EXPECT_TRUE(kOneMillionth == Scaled(static_cast<std::int64_t>(0x8637bd05af6c69b6 >> 1), -82));
    EXPECT_TRUE(kOneMillionth > Extended(0.000001) || kOneMillionth < Extended(0.000001));
}

// Exact cases whose results follow from whole numbers: each sum, product or quotient lands on or
// next to a tie at 64 bits, and must round to the even neighbour (or the nearer one). The same on
// the x87 unit and in software.
TEST(Extended, RoundsTo64BitsTiesToEven)
{
    const Extended top = Extended(std::uint64_t{1} << 63);  // 2^63: the 64th bit is the last
    const struct {
        const char* name;
        Extended result, expected;
    } cases[] = {
        {"tie, even below", top + 0.5, top},
        {"tie, even above", (top + 1) + 0.5, top + 2},
        {"just above the tie", top + 0.75, top + 1},
        {"just below the tie", (top + 1) + 0.25, top + 1},
        {"tie below the top (one bit lower)", Extended(std::uint64_t{0xffffffffffffffff}) + 0.5,
         Extended(std::uint64_t{1} << 63) * 2},
        {"difference on a tie", (top + 3) - 0.5, top + 2},
        // 3 x 2^63 + 3 lies between 3 x 2^63 + 2 and + 4, whose significands are odd and even.
        {"product on a tie", (top + 1) * 3, Extended((std::uint64_t{3} << 62) + 2) * 2},
        {"product next to a tie", (top + 1) * 5, Extended((std::uint64_t{5} << 61) + 1) * 4},
        {"x - x is +0", Extended(0.1) - Extended(0.1), Extended(0.0)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(c.result == c.expected) << c.name;
    EXPECT_FALSE(std::signbit(static_cast<double>(Extended(0.1) - Extended(0.1))));
    EXPECT_TRUE(std::signbit(static_cast<double>(Extended(-0.0) + Extended(-0.0))));
    EXPECT_TRUE(std::signbit(static_cast<double>(Extended(-0.0) * 3)));
}

// Storing rounds the 64-bit value to 53 bits, ties to even, so a value can round twice: 1 + 2^-53
// + 2^-64 becomes 1 + 2^-53 at 64 bits, and that tie goes to the even 1.
TEST(Extended, StoresRoundTo53BitsTiesToEven)
{
    const Extended one = 1;
    EXPECT_EQ(static_cast<double>(one + Scaled(1, -53)), 1.0);
    EXPECT_EQ(static_cast<double>(one + Scaled(3, -53)), 1.0 + 0x1p-51);
    EXPECT_EQ(static_cast<double>(one + Scaled(1, -53) + Scaled(1, -63)), 1.0 + 0x1p-52);
    EXPECT_EQ(static_cast<double>(Extended(0x1.0000000000001p0) + Scaled(1, -53) + Scaled(1, -66)),
              0x1.0000000000002p0);
    // 64-bit rounding first: the exact sum lies above the double midpoint, its 64-bit value on it.
    EXPECT_EQ(static_cast<double>((one + Scaled(1, -53)) + Scaled(1, -66)), 1.0);
    // Below the doubles' normal range, and past their top.
    EXPECT_EQ(static_cast<double>(Scaled(3, -1076)), 0x1p-1074);
    EXPECT_EQ(static_cast<double>(Scaled(1, -1075)), 0.0);
    EXPECT_EQ(static_cast<double>(Scaled(5, -1076)), 0x1p-1074);
    EXPECT_EQ(static_cast<double>(Scaled(1, -1022) - Scaled(1, -1076)), 0x1p-1022);
    EXPECT_EQ(static_cast<double>(Scaled(1, 1024)), kInfinity);
    EXPECT_EQ(static_cast<double>(Scaled(1, 1024) - Scaled(3, 969)), 0x1.fffffffffffffp1023);
    EXPECT_EQ(static_cast<double>(Scaled(1, 1024) - Scaled(1, 970)), kInfinity);  // the tie goes up
}

TEST(Extended, CarriesInfinitiesAndNaN)
{
    EXPECT_TRUE(std::isnan(static_cast<double>(Extended(kInfinity) - kInfinity)));
    EXPECT_TRUE(std::isnan(static_cast<double>(Extended(kInfinity) * 0.0)));
    EXPECT_EQ(static_cast<double>(Extended(-kInfinity) * 2), -kInfinity);
    EXPECT_EQ(static_cast<double>(Extended(1) / -kInfinity), 0.0);
    EXPECT_FALSE(Extended(kNaN) == Extended(kNaN));
    EXPECT_FALSE(Extended(kNaN) < 1 || Extended(kNaN) >= 1);
    EXPECT_TRUE(Extended(-kInfinity) < Scaled(-1, 1000));
    EXPECT_TRUE(Extended(0.0) == Extended(-0.0));
}

} // namespace
} // namespace redumiro
