#include "errors.h"
#include "extended.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace redumiro {
namespace {

TEST(Extended, DividesInExtendedPrecision)
{
    EXPECT_EQ(DivideExtended(1, 3), 1.0L / 3.0L);
    // The extended quotient differs from the double one in its last bits.
    EXPECT_NE(DivideExtended(1, 3), static_cast<Extended>(1.0 / 3.0));
    EXPECT_EQ(DivideExtended(-600, 4), -150.0L);
}

TEST(Extended, DivisionFaultsRaiseErrors)
{
    const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
    const Extended inf = std::numeric_limits<Extended>::infinity();
    EXPECT_THROW(DivideExtended(1, 0), EZeroDivide);
    EXPECT_THROW(DivideExtended(-600, 0), EZeroDivide);
    EXPECT_THROW(DivideExtended(0, 0), EInvalidOp);
    EXPECT_THROW(DivideExtended(nan, 1), EInvalidOp);
    EXPECT_THROW(DivideExtended(1, nan), EInvalidOp);
    EXPECT_THROW(DivideExtended(inf, inf), EInvalidOp);
    EXPECT_THROW(DivideExtended(std::numeric_limits<Extended>::max(), 0.5L), EOverflow);
}

TEST(Extended, TruncExtendedGoesTowardZero)
{
    EXPECT_EQ(TruncExtended(2.9L), 2);
    EXPECT_EQ(TruncExtended(-2.9L), -2);
    EXPECT_EQ(TruncExtended(-0.999L), 0);
    EXPECT_EQ(TruncExtended(-0x1p63L), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(TruncExtended(std::nextafter(0x1p63L, 0.0L)), std::numeric_limits<std::int64_t>::max());
}

TEST(Extended, TruncExtendedRejectsWhatDoesNotFit)
{
    EXPECT_THROW(TruncExtended(0x1p63L), EInvalidOp);
    EXPECT_THROW(TruncExtended(-0x1p63L - 1), EInvalidOp);
    EXPECT_THROW(TruncExtended(std::numeric_limits<Extended>::quiet_NaN()), EInvalidOp);
    EXPECT_THROW(TruncExtended(std::numeric_limits<Extended>::infinity()), EInvalidOp);
}

TEST(Extended, TruncToInt32KeepsTheLow32Bits)
{
    EXPECT_EQ(TruncToInt32(0x1p32L + 5.75L), 5);
    EXPECT_EQ(TruncToInt32(0x1p31L), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(TruncToInt32(-1.5L), -1);
    EXPECT_EQ(TruncToInt32(449.99999999999998L), 449);
}

TEST(Extended, FastTruncationMatchesTheSlowOneAtTheEdges)
{
    const Extended values[] = {
        0.0L, -0.0L, 0.5L, -0.5L, 1.0L, -1.0L,
        std::nextafter(36.0L, 0.0L), 36.0L, std::nextafter(36.0L, 100.0L),
        std::nextafter(-36.0L, 0.0L), -36.0L, std::nextafter(-36.0L, -100.0L),
        35.5L, 36.5L, 254.999999999L, 255.0L, 1e-4000L, -1e-4000L,
        std::nextafter(0x1p52L, 0.0L), -std::nextafter(0x1p52L, 0.0L), 0x1p52L, -0x1p52L,
        0x1p60L + 3, -0x1p60L - 3, 0x1p32L + 5.75L, 0x1p31L, -0x1p31L - 1,
    };
    for (const Extended v : values) {
        EXPECT_EQ(TruncToInt32Fast(v), TruncToInt32(v)) << static_cast<double>(v);
        EXPECT_EQ(detail::TruncToInt32Shifted(v), TruncToInt32(v)) << static_cast<double>(v);
    }
    EXPECT_THROW(TruncToInt32Fast(std::numeric_limits<Extended>::quiet_NaN()), EInvalidOp);
    EXPECT_THROW(TruncToInt32Fast(0x1p70L), EInvalidOp);
    EXPECT_THROW(detail::TruncToInt32Shifted(0x1p70L), EInvalidOp);
}

TEST(Extended, FastTruncationMatchesTheSlowOneOnRandomValues)
{
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-10, 60);
    for (int n = 0; n < 100000; ++n) {
        // Random 64-bit significands over a wide range of magnitudes, plus values just around
        // whole numbers, where truncation is most likely to go wrong.
        const Extended v = std::ldexp(static_cast<Extended>(unit(random)) + static_cast<Extended>(random()) * 0x1p-118L,
                                      exponent(random));
        const Extended nearWhole = std::nextafter(std::round(v), n % 2 ? 1e30L : -1e30L);
        EXPECT_EQ(TruncToInt32Fast(v), TruncToInt32(v)) << static_cast<double>(v);
        EXPECT_EQ(TruncToInt32Fast(nearWhole), TruncToInt32(nearWhole)) << static_cast<double>(nearWhole);
        EXPECT_EQ(detail::TruncToInt32Shifted(v), TruncToInt32(v)) << static_cast<double>(v);
        EXPECT_EQ(detail::TruncToInt32Shifted(nearWhole), TruncToInt32(nearWhole)) << static_cast<double>(nearWhole);
    }
}

} // namespace
} // namespace redumiro
