/*
 * Tests FitWithinBox, which writes a size fitted into a box through its first two arguments and
 * returns whether the size changed. A table of 600 x 400 cases is run twice: once with separate
 * out-values, and once with the out-values also passed as the photo size. Further tests cover a
 * zero or negative maximum, division by zero, and a random sweep that checks the size never
 * exceeds the photo or the box.
 */
#include "FitWithinBox.h"
#include "errors.h"

#include <gtest/gtest.h>

#include <random>

namespace redumiro {
namespace {

// One row of the table: the photo size going in, the exact size expected out, and the expected
// return value.
struct TFitCase {
    const char* name;
    std::int32_t photoWidth, photoHeight;
    std::int32_t width, height;
    bool changed;
};

// The box is 600 x 400. Rows marked "not" give a different size in plain double precision or in
// exact proportions.
const TFitCase kFitCases[] = {
    {"exactly_the_box", 600, 400, 600, 400, false},
    {"smaller_is_not_enlarged", 599, 399, 599, 399, false},
    {"one_pixel_too_wide", 601, 400, 600, 399, true},
    {"one_pixel_too_tall", 600, 401, 598, 400, true},
    {"double_the_box", 1200, 800, 600, 400, true},
    {"height_step_uses_truncated_height_not_533", 4000, 3000, 534, 400, true},
    {"factor_below_0_15_not_300", 4000, 2000, 600, 299, true},
    {"two_thirds_not_400", 900, 600, 600, 399, true},
    {"portrait_not_40", 43, 430, 39, 400, true},
    {"portrait_4_3", 3000, 4000, 300, 400, true},
    {"camera_5mp", 2592, 1944, 533, 400, true},
    {"full_hd", 1920, 1080, 600, 337, true},
    {"full_hd_portrait", 1080, 1920, 225, 400, true},
    {"camera_18mp", 5184, 3456, 600, 400, true},
    {"height_truncates_to_zero", 601, 1, 600, 0, true},
    {"width_truncates_to_zero", 1, 1000, 0, 400, true},
    {"empty_photo", 0, 0, 0, 0, false},
};

class FitWithinBoxTable : public testing::TestWithParam<TFitCase> {};

TEST_P(FitWithinBoxTable, GivesTheExactSize)
{
    const TFitCase& c = GetParam();
    // Every expected size is zero or more, so a -1 left unwritten would fail the checks below.
    std::int32_t width = -1, height = -1;
    EXPECT_EQ(FitWithinBox(width, height, c.photoWidth, c.photoHeight, 600, 400), c.changed);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
}

TEST_P(FitWithinBoxTable, OutValuesMayBeThePhotoSize)
{
    const TFitCase& c = GetParam();
    // The same variables are both the photo size and the out-values, so the results must still
    // match the table when they alias.
    std::int32_t width = c.photoWidth, height = c.photoHeight;
    EXPECT_EQ(FitWithinBox(width, height, width, height, 600, 400), c.changed);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
}

INSTANTIATE_TEST_SUITE_P(Box600x400, FitWithinBoxTable, testing::ValuesIn(kFitCases),
                         [](const testing::TestParamInfo<TFitCase>& info) { return info.param.name; });

// With a zero maximum width, even the 800 x 300 photo comes out 0 x 0, and this counts as a
// change.
TEST(FitWithinBox, ZeroMaximumWidthGivesAnEmptySize)
{
    std::int32_t width = -1, height = -1;
    EXPECT_TRUE(FitWithinBox(width, height, 800, 300, 0, 400));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

TEST(FitWithinBox, NegativeMaximumAppliesAsItIs)
{
    std::int32_t width = 0, height = 0;
    // factor -0.1 as a double is slightly beyond -0.1, and 50 x factor truncates toward zero.
    EXPECT_TRUE(FitWithinBox(width, height, 100, 50, -10, 400));
    EXPECT_EQ(width, -10);
    EXPECT_EQ(height, -5);

    // The photo is 100 x 50 and 50 exceeds -7, so the height step gives width 100 x -7 / 50 = -14.
    EXPECT_TRUE(FitWithinBox(width, height, 100, 50, 600, -7));
    EXPECT_EQ(width, -14);
    EXPECT_EQ(height, -7);
}

TEST(FitWithinBox, NegativeMaximumOverZeroDimensionDividesByZero)
{
    std::int32_t width = -1, height = -1;
    // A zero width still exceeds -10, so the width step divides by the photo's zero width.
    EXPECT_THROW(FitWithinBox(width, height, 0, 50, -10, 400), EZeroDivide);
    // The out-values already hold the photo size when the division fails.
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 50);
    // A zero height exceeds -1, so the height step divides by zero.
    EXPECT_THROW(FitWithinBox(width, height, 50, 0, 600, -1), EZeroDivide);
}

TEST(FitWithinBox, NeverExceedsThePhotoOrTheBox)
{
    // A fixed seed keeps the 20000 draws repeatable. Boxes start at 0, so empty bounds are swept
    // too.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int32_t> size(0, 20000);
    std::uniform_int_distribution<std::int32_t> box(0, 3000);
    for (int n = 0; n < 20000; ++n) {
        const std::int32_t pw = size(random), ph = size(random), mw = box(random), mh = box(random);
        std::int32_t width = 0, height = 0;
        const bool changed = FitWithinBox(width, height, pw, ph, mw, mh);
        ASSERT_GE(width, 0);
        ASSERT_GE(height, 0);
        ASSERT_LE(width, pw);
        ASSERT_LE(height, ph);
        ASSERT_LE(width, mw);
        ASSERT_LE(height, mh);
        // The function reports a change exactly when the photo is wider or taller than the box.
        ASSERT_EQ(changed, pw > mw || ph > mh) << pw << "x" << ph << " in " << mw << "x" << mh;
    }
}

} // namespace
} // namespace redumiro
