/*
 * Tests the bitmap and a few platform pieces. It covers row strides padded to four bytes, resizing
 * that keeps overlapping bytes and zeroes new ones, palette-to-24-bit conversion, and sizes that
 * cannot be had being refused with EOutOfMemory. It also covers the Spanish wording of a memory
 * shortage and the progress bar's clamping and wrapping. Each test builds its own objects;
 * RecordingUI collects the errors that RunGuarded shows.
 */
#include "RecordingUI.h"
#include "TBitmap.h"
#include "TProgressBar.h"
#include "UserInterface.h"
#include "errors.h"
#include "memcheck.h"

#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <string>
#include <vector>

namespace redumiro {
namespace {

TEST(TBitmap, StrideRoundsRowsUpToFourBytes)
{
    struct Row {
        int width;
        TPixelFormat format;
        std::size_t stride;
    };
    // The stride is width × bytes per pixel rounded up to a multiple of 4. For example, 5 pixels
    // at 24 bits is 15 bytes, giving 16; 9 pixels at 8 bits gives 12; width 0 gives 0.
    for (const Row& r : {Row{0, TPixelFormat::pf24bit, 0}, Row{1, TPixelFormat::pf24bit, 4},
                         Row{4, TPixelFormat::pf24bit, 12}, Row{5, TPixelFormat::pf24bit, 16},
                         Row{1, TPixelFormat::pf8bit, 4}, Row{8, TPixelFormat::pf8bit, 8},
                         Row{9, TPixelFormat::pf8bit, 12}})
        EXPECT_EQ(BitmapStride(r.width, r.format), r.stride) << r.width;
}

TEST(TBitmap, ResizingKeepsWhatRemainsInsideAndBlackensTheRest)
{
    TBitmap bitmap(2, 2);
    // A 2×2 24-bit bitmap has 6 bytes of pixel data per row. Each byte gets a distinct value from
    // 1 to 12, so any moved or lost byte shows.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            bitmap.ScanLine(y)[x] = static_cast<std::uint8_t>(1 + y * 6 + x);
    bitmap.SetWidth(3);
    bitmap.SetHeight(3);
    // At width 3, the 9 bytes of pixel data round up to a 12-byte stride.
    EXPECT_EQ(bitmap.Stride(), 12u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 9; ++x) {
            // Old bytes stay at their row and offset. Every byte added by growing must be 0.
            const int expected = y < 2 && x < 6 ? 1 + y * 6 + x : 0;
            EXPECT_EQ(bitmap.ScanLine(y)[x], expected) << x << ", " << y;
        }
    bitmap.SetSize(1, 1);
    // Shrinking to 1×1 keeps the first pixel. Its byte 2 in row 0 was set to 1 + 0 + 2 = 3.
    EXPECT_EQ(bitmap.ScanLine(0)[2], 3);
    bitmap.SetSize(0, 5);
    // A zero width leaves the bitmap empty whatever the height.
    EXPECT_TRUE(bitmap.Empty());
}

TEST(TBitmap, PaletteBitmapConvertsTo24BitThroughItsPalette)
{
    TBitmap bitmap(3, 1, TPixelFormat::pf8bit);
    bitmap.SetPalette({{10, 20, 30}, {200, 100, 50}});
    bitmap.ScanLine(0)[0] = 1;
    bitmap.ScanLine(0)[1] = 0;
    bitmap.ScanLine(0)[2] = 7;  // outside the palette: black
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_TRUE(bitmap.Palette().empty());
    const std::uint8_t* row = bitmap.ScanLine(0);
    // 24-bit rows store blue, green, red. Index 1's (200, 100, 50) becomes 50, 100, 200, and index
    // 0's (10, 20, 30) becomes 30, 20, 10.
    EXPECT_EQ(std::vector<int>(row, row + 9), (std::vector<int>{50, 100, 200, 30, 20, 10, 0, 0, 0}));
}

TEST(TBitmap, SizeBeyondAddressableMemoryRaisesOutOfMemory)
{
    // INT_MAX × INT_MAX cannot be held in memory. It must raise EOutOfMemory, both in the
    // constructor and in SetSize.
    EXPECT_THROW(TBitmap(INT_MAX, INT_MAX), EOutOfMemory);
    TBitmap bitmap(4, 4);
    EXPECT_THROW(bitmap.SetSize(INT_MAX, INT_MAX), EOutOfMemory);
    // A refused resize leaves the bitmap's size unchanged.
    EXPECT_EQ(bitmap.Width(), 4);  // left as it was
}

// Memory that cannot be had is said in the program's Spanish, as a photo's reason line and in the
// window's error box, never in English.
TEST(MemoryCheck, ShortageIsSaidInSpanish)
{
    try {
        // 2^62 bytes is beyond any machine's memory, so the check must refuse it.
        RefuseIfBeyondAvailable(std::uint64_t{1} << 62);
        ADD_FAILURE() << "refused nothing";
    } catch (const EOutOfMemory& e) {
        EXPECT_EQ(std::string(e.what()), "No hay memoria suficiente");
    }
    // ui collects the error messages shown. A std::bad_alloc thrown inside RunGuarded must reach
    // it as the same Spanish sentence.
    const testing::RecordingUI ui;
    RunGuarded([] { throw std::bad_alloc(); });
    EXPECT_EQ(ui.errors, std::vector<std::string>{"No hay memoria suficiente"});
}

// With overcommitted memory a picture larger than what is free would be "allocated" and the
// system would end the program when the zero fill touched it; bitmaps ask this check first.
TEST(MemoryCheck, SizesBeyondAvailableMemoryAreRefused)
{
    const std::uint64_t available = AvailableMemory();
    ASSERT_GT(available, 0u) << "MemAvailable could not be read";
    // Asking for 1 GiB more than is free must be refused, while 1 MiB must pass.
    EXPECT_THROW(RefuseIfBeyondAvailable(available + (std::uint64_t{1} << 30)), EOutOfMemory);
    EXPECT_NO_THROW(RefuseIfBeyondAvailable(std::uint64_t{1} << 20));
    // RefuseIfTooLarge caps a size at 2 GiB: 2 << 30 plus one byte is the smallest size it
    // refuses.
    EXPECT_THROW(RefuseIfTooLarge((std::uint64_t{2} << 30) + 1), EOutOfMemory);
}

TEST(TProgressBar, PositionStaysWithinTheRangeAndStepItWraps)
{
    TProgressBar bar;
    std::vector<int> seen;
    // The listener records the position after each notification. seen therefore traces every
    // change in order.
    bar.SetListener([&](const TProgressBar& b) { seen.push_back(b.Position()); });
    bar.SetMax(10);
    bar.SetStep(4);
    bar.SetPosition(50);
    EXPECT_EQ(bar.Position(), 10);
    bar.SetPosition(-3);
    EXPECT_EQ(bar.Position(), 0);
    bar.StepIt();
    bar.StepIt();
    EXPECT_EQ(bar.Position(), 8);
    // 8 + 4 would pass the maximum of 10, so the position wraps to the minimum instead of
    // clamping.
    bar.StepIt();  // 12 would pass the end
    EXPECT_EQ(bar.Position(), 0);
    // Raising the minimum above the position lifts the position to it.
    bar.SetMin(5);
    EXPECT_EQ(bar.Position(), 5);
    // The leading 0 comes before any SetPosition. Then 10 and 0 are the clamped values, 4 and 8
    // the steps, 0 the wrap, and 5 the raised minimum.
    EXPECT_EQ(seen, (std::vector<int>{0, 10, 0, 4, 8, 0, 5}));
}

} // namespace
} // namespace redumiro
