/*
 * Tests that ExifOrientation reads the orientation tag from an Exif block and gives 1 for anything
 * it cannot use, that ApplyOrientation moves each whole pixel of a small numbered picture to where
 * a viewer shows it, keeping pixel format and palette, and that TUprightPlacer, fed stored rows
 * one at a time, fills a bitmap exactly as ApplyOrientation would. Each table case is one
 * parameter of a gtest suite, so a failure names the case it came from.
 */
#include "exif_orientation.h"
#include "jpeg_fixtures.h"
#include "pixel_checks.h"
#include "upright_reference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace redumiro {
namespace {

using testing::ApplyOrientation;
using testing::ExifWithOrientation;

// One Exif parse case: name becomes the test's suffix, exif is the raw block handed to
// ExifOrientation, expected is the value it must return.
struct TagCase {
    const char* name;
    std::vector<std::uint8_t> exif;
    int expected;
};

class ExifOrientationTable : public ::testing::TestWithParam<TagCase> {};

TEST_P(ExifOrientationTable, ReadsTheTagOrFallsBackToOne)
{
    const TagCase& c = GetParam();
    // Every case without a readable tag of 1 to 8 expects 1, so out-of-range values, a wrong entry
    // size, cut data and an empty block all fall back to the same answer.
    EXPECT_EQ(ExifOrientation(c.exif.data(), c.exif.size()), c.expected);
}

// Takes the vector by value so the fixture is cut in a copy; a size below the current one drops
// the tail, which is how entries cut mid-way are made.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> data, std::size_t size)
{
    data.resize(size);
    return data;
}

// The naming lambda turns each case's name into the test name, so the names must stay unique and
// use only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Exif, ExifOrientationTable,
    ::testing::Values(TagCase{"LittleEndianSix", ExifWithOrientation(6), 6},
                      TagCase{"BigEndianEight", ExifWithOrientation(8, true), 8},
                      TagCase{"BigEndianThree", ExifWithOrientation(3, true), 3},
                      TagCase{"ZeroIsOutOfRange", ExifWithOrientation(0), 1},
                      TagCase{"NineIsOutOfRange", ExifWithOrientation(9), 1},
                      TagCase{"HugeValue", ExifWithOrientation(0xFFFF), 1},
                      TagCase{"StoredAsLongNotShort", ExifWithOrientation(6, false, 4), 1},
                      TagCase{"CutInsideTheEntry", Cut(ExifWithOrientation(6), 20), 1},
                      TagCase{"OnlyTheExifHeader", Cut(ExifWithOrientation(6), 6), 1},
                      TagCase{"Garbage", {'E', 'x', 'i', 'f', 0, 0, 'x', 'y', 0x00, 0x2A, 1, 2, 3}, 1},
                      TagCase{"Missing", {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A 3 x 2 picture whose pixels hold their own number, stored as
//   1 2 3
//   4 5 6
// and the picture a viewer shows for each orientation, row by row.
struct TurnCase {
    int orientation;
    int width, height;
    std::vector<int> shown;
};

class ApplyOrientationTable : public ::testing::TestWithParam<TurnCase> {};

// Pixel (x, y) gets number n = 1 + y * 3 + x and its byte b holds n * 10 + b; in 24 bits pixel 5
// at (1, 1) is 50, 51, 52, so a pixel split or with its bytes reordered fails the check.
TBitmap Numbered(TPixelFormat format)
{
    TBitmap bitmap(3, 2, format);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const int n = 1 + y * 3 + x;
            std::uint8_t* p = bitmap.ScanLine(y) + x * bitmap.BytesPerPixel();
            for (int b = 0; b < bitmap.BytesPerPixel(); ++b)
                p[b] = static_cast<std::uint8_t>(n * 10 + b);  // each byte of a pixel distinct
        }
    return bitmap;
}

TEST_P(ApplyOrientationTable, MovesEveryPixelWhole)
{
    const TurnCase& c = GetParam();
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf8bit}) {
        TBitmap stored = Numbered(format);
        // The 8-bit picture gets a one-entry palette and the 24-bit one none, so the check below
        // shows the palette is carried over unchanged in both formats.
        stored.SetPalette(format == TPixelFormat::pf8bit ? std::vector<TPaletteEntry>{{1, 2, 3}}
                                                         : std::vector<TPaletteEntry>{});
        const TBitmap shown = ApplyOrientation(stored, c.orientation);
        ASSERT_EQ(shown.Width(), c.width);
        ASSERT_EQ(shown.Height(), c.height);
        EXPECT_EQ(shown.PixelFormat(), format);
        EXPECT_EQ(shown.Palette(), stored.Palette());
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // shown lists the turned picture row by row at its new width; for orientation 6
                // the result is 2 wide and its first row is 4 1, the stored bottom-left pixel now
                // top left.
                const int n = c.shown[static_cast<std::size_t>(y * c.width + x)];
                const std::uint8_t* p = shown.ScanLine(y) + x * shown.BytesPerPixel();
                for (int b = 0; b < shown.BytesPerPixel(); ++b)
                    EXPECT_EQ(p[b], n * 10 + b) << "at " << x << ", " << y << " byte " << b;
            }
    }
}

// Orientations 5 to 8 swap the size to 2 x 3; the case for 0 expects the picture unchanged, like
// 1.
INSTANTIATE_TEST_SUITE_P(Exif, ApplyOrientationTable,
                         ::testing::Values(TurnCase{1, 3, 2, {1, 2, 3, 4, 5, 6}},
                                           TurnCase{2, 3, 2, {3, 2, 1, 6, 5, 4}},
                                           TurnCase{3, 3, 2, {6, 5, 4, 3, 2, 1}},
                                           TurnCase{4, 3, 2, {4, 5, 6, 1, 2, 3}},
                                           TurnCase{5, 2, 3, {1, 4, 2, 5, 3, 6}},
                                           TurnCase{6, 2, 3, {4, 1, 5, 2, 6, 3}},
                                           TurnCase{7, 2, 3, {6, 3, 5, 2, 4, 1}},
                                           TurnCase{8, 2, 3, {3, 6, 2, 5, 1, 4}},
                                           TurnCase{0, 3, 2, {1, 2, 3, 4, 5, 6}}),
                         [](const auto& info) { return "Orientation" + std::to_string(info.param.orientation); });

// Rows handed over one at a time land where the whole-picture turn puts them: both pixel sizes,
// every orientation, heights that end inside a block of held rows and exactly on one.
TEST(UprightPlacer, GivesWhatApplyOrientationGives)
{
    // Twice kBlockRows ends exactly on a block boundary and 1 is a single row.
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf8bit})
        for (const int height : {37, 2 * TUprightPlacer::kBlockRows, 1})
            for (int orientation = 1; orientation <= 8; ++orientation) {
                SCOPED_TRACE("orientation " + std::to_string(orientation) + ", height " + std::to_string(height) +
                             (format == TPixelFormat::pf8bit ? ", 8 bits" : ", 24 bits"));
                TBitmap stored(23, height, format);
                for (int y = 0; y < height; ++y)
                    for (std::size_t i = 0; i < 23 * static_cast<std::size_t>(stored.BytesPerPixel()); ++i)
                        stored.ScanLine(y)[i] = static_cast<std::uint8_t>(y * 89 + i * 7 + 1);
                const TBitmap expected = ApplyOrientation(stored, orientation);
                TBitmap upright(expected.Width(), expected.Height(), format);
                // The placer writes into upright, sized from the expected result, and is given the
                // stored size; rows go in from 0 upwards.
                TUprightPlacer placer(upright, 23, height, orientation);
                for (int y = 0; y < height; ++y)
                    placer.Add(stored.ScanLine(y), y);
                ASSERT_TRUE(testing::SamePixels(expected, upright));
            }
}

TEST(ApplyOrientation, EmptyPictureSwapsItsSize)
{
    // A 5 x 0 picture has no pixels, yet orientation 6 still swaps its size to 0 x 5.
    const TBitmap shown = ApplyOrientation(TBitmap(5, 0), 6);
    EXPECT_EQ(shown.Width(), 0);
    EXPECT_EQ(shown.Height(), 5);
}

} // namespace
} // namespace redumiro
