#include "pixel_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace redumiro::testing {
namespace {

// A failure must point at the pixel to look at, not only say that something differs.
TEST(SamePixels, NamesTheFirstDifferingPixel)
{
    TBitmap expected(4, 3), actual(4, 3);
    for (TBitmap* b : {&expected, &actual})
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < 12; ++i)
                b->ScanLine(y)[i] = static_cast<std::uint8_t>(10 * y + i);
    EXPECT_TRUE(SamePixels(expected, actual));

    actual.ScanLine(2)[3 * 3 + 1] = 99;
    actual.ScanLine(2)[3 * 1 + 2] = 77;
    const ::testing::AssertionResult differs = SamePixels(expected, actual);
    EXPECT_FALSE(differs);
    EXPECT_EQ(std::string(differs.message()), "pixel (1, 2) is 23 24 77, expected 23 24 25 (bytes in memory order)");

    EXPECT_FALSE(SamePixels(expected, TBitmap(4, 2)));
    EXPECT_FALSE(SamePixels(expected, TBitmap(4, 3, TPixelFormat::pf8bit)));
    EXPECT_TRUE(SamePixels(TBitmap(0, 5), TBitmap(0, 5)));
}

} // namespace
} // namespace redumiro::testing
