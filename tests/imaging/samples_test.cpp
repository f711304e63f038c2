// The one rounding of deep samples to 8 bits and the one way alpha is laid over white, checked
// as properties (nearest level, strictly: no ties) over every value, and the row converter
// against them for every layout a reader uses.
#include "samples.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace redumiro {
namespace {

// Whether `level` is the 8-bit level nearest to numerator / denominator x 255 / 255, strictly
// nearer than both neighbours: |numerator x 255 - level x denominator| is smallest.
::testing::AssertionResult NearestLevel(std::uint8_t level, std::int64_t numerator, std::int64_t denominator)
{
    const auto distance = [&](std::int64_t k) { return std::llabs(numerator - k * denominator); };
    if (level > 0 && distance(level - 1) <= distance(level))
        return ::testing::AssertionFailure() << int(level) << " is not nearer than " << level - 1;
    if (level < 255 && distance(level + 1) <= distance(level))
        return ::testing::AssertionFailure() << int(level) << " is not nearer than " << level + 1;
    return ::testing::AssertionSuccess();
}

TEST(ScaleSample, KnownValues)
{
    struct Case {
        std::uint32_t value;
        int bits;
        int expected;
    } const cases[] = {
        {0, 8, 0},       {200, 8, 200},    {255, 8, 255},     {0, 10, 0},       {1023, 10, 255},
        {512, 10, 128},  {2, 10, 0},       {3, 10, 1},        {4095, 12, 255},  {2048, 12, 128},
        {32896, 16, 128}, {65535, 16, 255}, {128, 16, 0},      {129, 16, 1},     {1, 1, 255},
        {1, 2, 85},      {2, 2, 170},      {7, 4, 119},       {70000, 16, 255},  // above max: max
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleSample(c.value, c.bits), c.expected) << c.value << " of " << c.bits << " bits";
}

TEST(ScaleSample, IsTheNearestLevelForEveryValueOfEveryDepth)
{
    for (int bits = 1; bits <= 16; ++bits) {
        const std::int64_t max = (std::int64_t{1} << bits) - 1;
        for (std::int64_t v = 0; v <= max; ++v)
            ASSERT_TRUE(NearestLevel(ScaleSample(static_cast<std::uint32_t>(v), bits), v * 255, max))
                << v << " of " << bits << " bits";
    }
}

TEST(OverWhite, IsTheNearestLevelOfTheCompositeForEvery8BitPair)
{
    for (std::int64_t a = 0; a <= 255; ++a)
        for (std::int64_t c = 0; c <= 255; ++c)
            ASSERT_TRUE(NearestLevel(OverWhite(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(a), 8),
                                     255 * (c * a + 255 * (255 - a)), 255 * 255))
                << "colour " << c << " alpha " << a;
}

TEST(OverWhite, DeepSamplesAndTheEnds)
{
    for (const int bits : {10, 12, 16}) {
        const std::int64_t max = (std::int64_t{1} << bits) - 1;
        for (std::int64_t a = 0; a <= max; a += max / 97 + 1)
            for (std::int64_t c = 0; c <= max; c += max / 89 + 1)
                ASSERT_TRUE(NearestLevel(OverWhite(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(a), bits),
                                         255 * (c * a + max * (max - a)), max * max))
                    << "colour " << c << " alpha " << a << " of " << bits << " bits";
        // Opaque is the plain rounding, transparent is white whatever the colour.
        for (std::uint32_t c = 0; c <= static_cast<std::uint32_t>(max); c += 7) {
            ASSERT_EQ(OverWhite(c, static_cast<std::uint32_t>(max), bits), ScaleSample(c, bits));
            ASSERT_EQ(OverWhite(c, 0, bits), 255);
        }
    }
}

TEST(PremultipliedOverWhite, MatchesStraightAlphaWhereTheProductIsExact)
{
    // c x a / 255 is whole for these: premultiplied and straight must then agree.
    for (std::uint32_t a : {0u, 51u, 85u, 255u})
        for (std::uint32_t c = 0; c <= 255; c += 5) {
            if (c * a % 255 == 0) {
                EXPECT_EQ(PremultipliedOverWhite(c * a / 255, a, 8), OverWhite(c, a, 8)) << c << " " << a;
            }
        }
    EXPECT_EQ(PremultipliedOverWhite(0, 0, 8), 255);
    EXPECT_EQ(PremultipliedOverWhite(200, 100, 8), 255) << "a colour above its alpha is clipped to white";
    EXPECT_EQ(PremultipliedOverWhite(1023, 1023, 10), 255);
}

// One converter per layout, each checked against the functions above on a row that holds
// every interesting value.
struct LayoutCase {
    const char* name;
    TSampleLayout layout;
};

class ConverterTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ConverterTable, EveryPixelFollowsTheRules)
{
    const TSampleLayout& layout = GetParam().layout;
    const std::uint32_t max = (1u << layout.bits) - 1;
    const int width = 300;
    std::vector<std::uint32_t> values;
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < layout.channels; ++c)
            values.push_back(static_cast<std::uint32_t>((x * 7919u + c * 104729u) % (max + 1)));
    values[layout.channels - 1] = 0;      // a transparent pixel (or a black sample)
    values[2 * layout.channels - 1] = max;  // an opaque one
    std::vector<std::uint8_t> row;
    for (const std::uint32_t v : values) {
        if (!layout.wide) {
            row.push_back(static_cast<std::uint8_t>(v));
        } else if (layout.bigEndian) {
            row.insert(row.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
        } else {
            row.insert(row.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
        }
    }
    std::vector<std::uint8_t> bgr(3 * width);
    TSampleConverter(layout).Convert(row.data(), width, bgr.data());

    const bool alpha = layout.channels == 2 || layout.channels == 4;
    for (int x = 0; x < width; ++x) {
        const std::uint32_t* px = values.data() + x * layout.channels;
        const std::uint32_t a = alpha ? px[layout.channels - 1] : max;
        const auto expect = [&](std::uint32_t c) -> int {
            if (!alpha)
                return ScaleSample(c, layout.bits);
            return layout.premultiplied ? PremultipliedOverWhite(c, a, layout.bits) : OverWhite(c, a, layout.bits);
        };
        const bool grey = layout.channels <= 2;
        ASSERT_EQ(bgr[3 * x + 2], expect(px[0])) << "red of pixel " << x;
        ASSERT_EQ(bgr[3 * x + 1], expect(grey ? px[0] : px[1])) << "green of pixel " << x;
        ASSERT_EQ(bgr[3 * x + 0], expect(grey ? px[0] : px[2])) << "blue of pixel " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ConverterTable,
    ::testing::Values(LayoutCase{"Grey8", {1, 8}}, LayoutCase{"GreyAlpha8", {2, 8}}, LayoutCase{"Rgb8", {3, 8}},
                      LayoutCase{"Rgba8", {4, 8}}, LayoutCase{"Rgba8Premultiplied", {4, 8, false, false, true}},
                      LayoutCase{"Grey16BigEndian", {1, 16, true, true}}, LayoutCase{"GreyAlpha16BigEndian", {2, 16, true, true}},
                      LayoutCase{"Rgb16BigEndian", {3, 16, true, true}}, LayoutCase{"Rgba16BigEndian", {4, 16, true, true}},
                      LayoutCase{"Rgb10LittleEndian", {3, 10, true, false}}, LayoutCase{"Rgba10LittleEndian", {4, 10, true, false}},
                      LayoutCase{"Rgba12Premultiplied", {4, 12, true, false, true}}, LayoutCase{"Rgb12LittleEndian", {3, 12, true, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SampleConverter, BitsAboveTheDepthAreNotThePictures)
{
    // A 10-bit sample whose stored value has bits above the tenth reads as the largest value.
    const std::uint8_t row[] = {0xFF, 0xFF, 0x00, 0x04, 0x00, 0x00};  // 65535, 1024, 0 little-endian
    std::uint8_t bgr[3];
    TSampleConverter({3, 10, true, false}).Convert(row, 1, bgr);
    EXPECT_EQ(bgr[2], 255);
    EXPECT_EQ(bgr[1], 255);
    EXPECT_EQ(bgr[0], 0);
}

} // namespace
} // namespace redumiro
