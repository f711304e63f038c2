/*
 * Tests ReduceBitmap in four ways. Worked examples check exact pixels, and the same examples are
 * run through reference::ReduceBitmap so the yardstick is checked too. ExpectSameAsReference then
 * demands bit-identical output on random, odd, photo-sized and multi-threaded cases, with the
 * fused-products road switched off for one run. Further tests cover the progress bar, pictures
 * that are empty or too large to allocate, sums reused between calls, and constant pictures.
 * MakeBitmap and PixelsOf convert between row-major blue-green-red pixel lists and 24-bit scan
 * lines, and the Fill helpers give contents that repeat exactly from run to run.
 */
#include "FusedProducts.h"
#include "ReduceBitmap.h"
#include "errors.h"
#include "reference_check.h"
#include "reference_reduce.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace redumiro {
namespace {

using reference::ExpectSameAsReference;

using TPixel = std::array<int, 3>;  // blue, green, red
// Blue-green-red order, so this is pure red. The enlargement examples expect it in destination
// cells that no source pixel fills.
constexpr TPixel kRed = {0, 0, 255};
// A grey with all three channels equal, which keeps the worked examples one number per pixel.
constexpr TPixel G(int grey) { return {grey, grey, grey}; }

// Pixels are taken row by row, so the list needs width * height entries; `at` throws if it holds
// fewer. Each pixel is written as three bytes, in the 24-bit layout the other tests find on a
// freshly made TBitmap.
TBitmap MakeBitmap(int width, int height, const std::vector<TPixel>& pixels)
{
    TBitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                bitmap.ScanLine(y)[3 * x + c] = static_cast<std::uint8_t>(pixels.at(y * width + x)[c]);
    return bitmap;
}

// Reads a 24-bit bitmap back into the same row-major, blue-green-red list that MakeBitmap takes,
// so results can be compared with a case's `expected`.
std::vector<TPixel> PixelsOf(const TBitmap& bitmap)
{
    std::vector<TPixel> pixels;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            const std::uint8_t* p = bitmap.ScanLine(y) + 3 * x;
            pixels.push_back({p[0], p[1], p[2]});
        }
    return pixels;
}

// A worked example: a source of sourceWidth x sourceHeight pixels, the destination size it is
// reduced to, and the exact pixels that must come out.
struct TReduceCase {
    const char* name;
    int sourceWidth, sourceHeight;
    std::vector<TPixel> source;
    int width, height;
    std::vector<TPixel> expected;
};

const std::vector<TReduceCase>& ReduceCases()
{
    // Built once on first call and kept for the suite. Worked numbers: in halves_round_up_4x1, 30
    // and 41 average 35.5 and give 36. In all_into_one_2x2, 101 / 4 = 25.25 gives 25. In
    // colour_channels_apart, blue (255 + 0) / 2 = 127.5 gives 128, and each channel is averaged on
    // its own.
    static const std::vector<TReduceCase> cases = {
        {"halves_round_up_4x1", 4, 1, {G(10), G(20), G(30), G(41)}, 2, 1, {G(15), G(36)}},
        {"centre_weighs_more_5x1", 5, 1, {G(0), G(100), G(200), G(50), G(250)}, 2, 1, {G(83), G(142)}},
        {"centre_pixel_reaches_four_cells_3x3",
         3, 3, {G(0), G(90), G(200), G(30), G(120), G(255), G(60), G(150), G(240)},
         2, 2, {G(40), G(179), G(80), G(210)}},
        {"all_into_one_2x2", 2, 2, {G(10), G(20), G(30), G(41)}, 1, 1, {G(25)}},
        {"colour_channels_apart_4x1", 4, 1, {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {10, 20, 30}},
         2, 1, {{128, 0, 128}, {5, 138, 15}}},
        {"height_unchanged_4x2", 4, 2, {G(10), G(20), G(30), G(41), G(0), G(0), G(0), G(0)},
         2, 2, {G(15), G(36), G(0), G(0)}},
        // The last footprint ends just below 2 in extended precision, so it stays in column 1.
        {"edge_in_extended_precision_3x1", 3, 1, {G(0), G(90), G(200)}, 2, 1, {G(30), G(163)}},
        {"larger_destination_1_to_3", 1, 1, {G(100)}, 3, 1, {G(100), kRed, kRed}},
        {"larger_destination_2_to_3", 2, 1, {G(100), G(50)}, 3, 1, {G(100), G(75), kRed}},
        {"larger_destination_2_to_4", 2, 1, {G(100), G(50)}, 4, 1, {G(100), kRed, G(50), kRed}},
    };
    return cases;
}

class ReduceBitmapExamples : public ::testing::TestWithParam<TReduceCase> {};

// Runs the implementation with no progress bar and checks that the size is unchanged and every
// pixel matches.
TEST_P(ReduceBitmapExamples, GiveTheExactPixels)
{
    const TReduceCase& c = GetParam();
    TBitmap source = MakeBitmap(c.sourceWidth, c.sourceHeight, c.source);
    TBitmap destination(c.width, c.height);
    ReduceBitmap(source, destination, nullptr);
    EXPECT_EQ(destination.Width(), c.width);
    EXPECT_EQ(destination.Height(), c.height);
    EXPECT_EQ(PixelsOf(destination), c.expected);
}

// The yardstick must agree with the worked examples too, or agreeing with it proves nothing.
TEST_P(ReduceBitmapExamples, AreAlsoWhatTheReferenceGives)
{
    const TReduceCase& c = GetParam();
    TBitmap source = MakeBitmap(c.sourceWidth, c.sourceHeight, c.source);
    TBitmap destination(c.width, c.height);
    reference::ReduceBitmap(source, destination);
    EXPECT_EQ(PixelsOf(destination), c.expected);
}

// Each instance takes the case's own name, so a failure points at the worked example by name.
INSTANTIATE_TEST_SUITE_P(Worked, ReduceBitmapExamples, ::testing::ValuesIn(ReduceCases()),
                         [](const ::testing::TestParamInfo<TReduceCase>& info) { return info.param.name; });

// For an exact halving, each destination cell's footprint is a whole 2x2 block. The result must be
// (sum + 2) / 4, the mean with halves rounded up: a sum of 102 gives 104 / 4 = 26.
TEST(ReduceBitmap, ExactHalvingIsThePlainMeanRoundedUp)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<TPixel> pixels(8 * 6);
    for (TPixel& p : pixels)
        p = {byte(random), byte(random), byte(random)};
    TBitmap source = MakeBitmap(8, 6, pixels);
    TBitmap destination(4, 3);
    ReduceBitmap(source, destination, nullptr);
    const std::vector<TPixel> result = PixelsOf(destination);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c) {
                const int sum = pixels[(2 * y) * 8 + 2 * x][c] + pixels[(2 * y) * 8 + 2 * x + 1][c] +
                                pixels[(2 * y + 1) * 8 + 2 * x][c] + pixels[(2 * y + 1) * 8 + 2 * x + 1][c];
                EXPECT_EQ(result[y * 4 + x][c], (sum + 2) / 4) << "cell " << x << "," << y;
            }
}

// Records the bar's state at every change.
struct TBarLog {
    // One entry per listener call: the bar's min, max, position and step right after that change.
    std::vector<std::array<int, 4>> states;  // min, max, position, step
    // The listener captures `this`, so the log must stay alive and in place for as long as the bar
    // can report.
    void Attach(TProgressBar& bar)
    {
        bar.SetListener([this](const TProgressBar& b) { states.push_back({b.Min(), b.Max(), b.Position(), b.Step()}); });
    }
};

// Every value is nonzero and differs from what ReduceBitmap sets, so a later reset, or a bar left
// untouched, shows clearly.
TProgressBar UsedBar()
{
    TProgressBar bar;
    bar.SetMin(5);
    bar.SetMax(50);
    bar.SetPosition(20);
    bar.SetStep(10);
    return bar;
}

// With equal sizes the pixels are copied without weighting. The 8-bit palette source is converted
// to 24 bits in place, and the bar gets no calls at all.
TEST(ReduceBitmap, EqualSizesCopyAndLeaveTheBarAlone)
{
    TBitmap source(3, 2, TPixelFormat::pf8bit);
    source.SetPalette({{1, 2, 3}, {200, 100, 50}});
    // Palette index 1 lands at (1,0) and (2,1), pixels 1 and 5 in row-major order. Its RGB entry
    // {200,100,50} reads back as blue-green-red {50,100,200}.
    source.ScanLine(0)[1] = 1;
    source.ScanLine(1)[2] = 1;
    TBitmap destination(3, 2);
    TProgressBar bar = UsedBar();
    TBarLog log;
    log.Attach(bar);

    ReduceBitmap(source, destination, &bar);

    EXPECT_EQ(source.PixelFormat(), TPixelFormat::pf24bit);  // the source stays converted
    EXPECT_EQ(destination.PixelFormat(), TPixelFormat::pf24bit);
    const TPixel a = {3, 2, 1}, b = {50, 100, 200};
    EXPECT_EQ(PixelsOf(destination), (std::vector<TPixel>{a, b, a, a, a, b}));
    EXPECT_TRUE(log.states.empty());
    EXPECT_EQ(bar.Position(), 20);
    EXPECT_EQ(bar.Max(), 50);
}

TEST(ReduceBitmap, BarIsResetAndSteppedOncePerSourceRow)
{
    TBitmap source(9, 7);
    TBitmap destination(4, 3);
    TProgressBar bar = UsedBar();
    TBarLog log;
    log.Attach(bar);

    ReduceBitmap(source, destination, &bar);

    // Three calls prepare the bar, then one step follows for each of the 7 source rows. The
    // destination's 3 rows do not count.
    ASSERT_EQ(log.states.size(), 3u + 7u);
    // The bar is prepared in a fixed order: min 0, then position 0, then max equal to the source
    // height.
    EXPECT_EQ(log.states[0][0], 0);  // Min first, then Position, then Max
    EXPECT_EQ(log.states[1][2], 0);
    EXPECT_EQ(log.states[2][1], 7);
    for (int row = 1; row <= 7; ++row)
        EXPECT_EQ(log.states[2 + row], (std::array<int, 4>{0, 7, row, 1}));
}

TEST(ReduceBitmap, EmptyDestinationIsNotWrittenButTheBarRuns)
{
    TBitmap source = MakeBitmap(3, 2, std::vector<TPixel>(6, G(77)));
    TProgressBar bar = UsedBar();
    // One bar serves all three sizes. Each run still sets the max to the source height 2 and steps
    // it twice, even though nothing is written.
    for (auto [width, height] : {std::pair{2, 0}, std::pair{0, 2}, std::pair{0, 0}}) {
        TBitmap destination(width, height);
        ReduceBitmap(source, destination, &bar);
        EXPECT_EQ(destination.Width(), width);
        EXPECT_EQ(destination.Height(), height);
        EXPECT_EQ(bar.Position(), 2);
        EXPECT_EQ(bar.Max(), 2);
    }
}

// A zero source side throws before the bar is touched, so the position stays at 20. The cases show
// widths are divided before heights: 0x0 to 1x0 raises EZeroDivide from 1 / 0 before the heights'
// 0 / 0 is reached.
TEST(ReduceBitmap, EmptySourceDividesByZeroBeforeAnything)
{
    struct {
        int sourceWidth, sourceHeight, width, height;
        bool invalid;  // 0 / 0 rather than x / 0
    } cases[] = {{0, 4, 2, 2, false}, {4, 0, 2, 2, false}, {0, 5, 0, 3, true}, {0, 0, 1, 0, false}, {3, 0, 2, 0, true}};
    for (const auto& c : cases) {
        TBitmap source(c.sourceWidth, c.sourceHeight);
        TBitmap destination(c.width, c.height);
        TProgressBar bar = UsedBar();
        if (c.invalid)
            EXPECT_THROW(ReduceBitmap(source, destination, &bar), EInvalidOp);
        else
            EXPECT_THROW(ReduceBitmap(source, destination, &bar), EZeroDivide);
        EXPECT_EQ(bar.Position(), 20);
    }
}

TEST(ReduceBitmap, MatricesThatCannotBeAllocatedRaiseOutOfMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer aborts on huge allocations instead of failing them";
#endif
    // 2^31 - 1 empty rows per matrix need some 50 GB; skip where that might really be granted.
    const long double memory = static_cast<long double>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
    // On machines with more than 40 GB the huge allocation might succeed, so EOutOfMemory is only
    // expected where it must fail.
    if (memory > 40e9L)
        GTEST_SKIP() << "too much memory here for the allocation to fail";
    TBitmap source(1, 1);
    // Zero columns but 2^31 - 1 rows, so the per-row matrices alone exceed memory while no pixel
    // is written.
    TBitmap destination(0, 2147483647);
    EXPECT_THROW(ReduceBitmap(source, destination, nullptr), EOutOfMemory);
}

// Pseudo-random bytes from a fixed linear congruential generator, the same on every platform.
void FillFromSeed(TBitmap& bitmap, std::uint32_t seed)
{
    // A fixed linear congruential step with 32-bit wraparound. Each byte comes from the top 8 bits
    // of the state, because the low bits of such a generator repeat with short periods.
    std::uint32_t state = seed;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < 3 * bitmap.Width(); ++x) {
            state = state * 1664525u + 1013904223u;
            bitmap.ScanLine(y)[x] = static_cast<std::uint8_t>(state >> 24);
        }
}

void FillConstant(TBitmap& bitmap, const TPixel& colour)
{
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            for (int c = 0; c < 3; ++c)
                bitmap.ScanLine(y)[3 * x + c] = static_cast<std::uint8_t>(colour[c]);
}

// A plain ramp with wraparound at 256. The channels are offset by 50 so they differ from one
// another.
void FillGradient(TBitmap& bitmap)
{
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            for (int c = 0; c < 3; ++c)
                bitmap.ScanLine(y)[3 * x + c] = static_cast<std::uint8_t>((x * 7 + y * 3 + c * 50) % 256);
}

TEST(ReduceBitmap, IsBitIdenticalToTheReferenceOnRandomSizes)
{
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> sourceSize(1, 48);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int n = 0; n < 400; ++n) {
        const int sw = sourceSize(random), sh = sourceSize(random);
        // Mostly reductions as the program asks for them; a few enlargements and empty sizes.
        const int extra = n % 10 == 0 ? 5 : 0;
        const int dw = std::uniform_int_distribution<int>(n % 25 == 0 ? 0 : 1, sw + extra)(random);
        const int dh = std::uniform_int_distribution<int>(n % 25 == 1 ? 0 : 1, sh + extra)(random);
        TBitmap source(sw, sh);
        // One case in three uses the smooth gradient and the rest random bytes, so both kinds of
        // content are compared.
        if (n % 3 == 0)
            FillGradient(source);
        else
            FillFromSeed(source, static_cast<std::uint32_t>(random()));
        ExpectSameAsReference(source, dw, dh);
    }
}

TEST(ReduceBitmap, IsBitIdenticalToTheReferenceOnOddSizes)
{
    // Long thin pictures, reductions by a single pixel, reductions to one pixel, and photo sizes.
    const std::array<int, 4> sizes[] = {
        {97, 61, 33, 17}, {1000, 3, 7, 1}, {3, 1000, 1, 7}, {601, 2, 600, 1}, {7, 5, 6, 4},
        {100, 100, 99, 99}, {13, 11, 1, 1}, {255, 255, 254, 3}, {640, 480, 534, 400},
        {1203, 907, 600, 452}, {3000, 2000, 600, 400}, {4000, 30, 534, 4},
    };
    for (const auto& s : sizes) {
        TBitmap source(s[0], s[1]);
        FillFromSeed(source, static_cast<std::uint32_t>(s[0] * 31 + s[1]));
        ExpectSameAsReference(source, s[2], s[3]);
    }
}

// Sizes and contents where rounding a stored value straight in double precision, instead of
// from the extended result, changes a pixel; checked on the fused weight road and on the x87 road
// that machines without AVX2 and FMA take.
void ExpectExtendedRounding()
{
    // `fault` names the rounding mistake the case was chosen to expose, and is shown in the trace
    // when the case fails.
    struct {
        const char* fault;
        int sourceWidth, sourceHeight, width, height;
        std::uint32_t seed;
    } cases[] = {
        {"weight sum added in double", 12, 6, 10, 1, 123},
        {"weight sum added in double", 10, 14, 8, 11, 2},
        {"weight product in double", 6, 7, 5, 4, 6},
        {"weight product in double", 5, 12, 1, 10, 27},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        TBitmap source(c.sourceWidth, c.sourceHeight);
        FillFromSeed(source, c.seed);
        ExpectSameAsReference(source, c.width, c.height);
    }
}

TEST(ReduceBitmap, RoundsStoredValuesFromExtendedPrecision)
{
    ExpectExtendedRounding();
}

TEST(ReduceBitmap, PortableWeightRoadRoundsStoredValuesFromExtendedPrecision)
{
    // Forces the portable road. It is switched back on afterwards so later tests run with the
    // global setting restored.
    SetFusedProductsEnabled(false);
    ExpectExtendedRounding();
    SetFusedProductsEnabled(true);
}

// Bands of destination rows on several threads: a source row near a band's edge feeds both
// bands, each cell still gets its additions in source order. Small pictures, so that many band
// edges fall on footprints that straddle two destination rows.
TEST(ReduceBitmap, BandsOnSeveralThreadsAreBitIdenticalToTheReference)
{
    std::mt19937 random(977);
    std::uniform_int_distribution<int> sourceSize(2, 90);
    for (int n = 0; n < 1500; ++n) {
        const int sw = sourceSize(random), sh = sourceSize(random);
        const int dw = std::uniform_int_distribution<int>(1, sw)(random);
        const int dh = std::uniform_int_distribution<int>(1, sh)(random);
        TBitmap source(sw, sh);
        FillFromSeed(source, static_cast<std::uint32_t>(random()));
        // Two to four threads in turn.
        ExpectSameAsReference(source, dw, dh, 2 + n % 3);
        // Stops after the first fatal failure instead of repeating it through up to 1500 cases.
        if (HasFatalFailure())
            return;
    }
}

// Photo-sized pictures walk long rows in four interleaved stretches; the stretch edges must not
// move any addition. Includes enlargements in one axis, where a pixel can skip a column.
TEST(ReduceBitmap, LargePicturesAreBitIdenticalToTheReferenceOnOneAndTwoThreads)
{
    const std::array<int, 4> sizes[] = {
        {4000, 3000, 534, 400}, {3001, 1999, 600, 399}, {2048, 1536, 1024, 768}, {1777, 45, 1776, 44},
        {640, 480, 1281, 3}, {5, 4000, 3, 401},
    };
    for (const auto& s : sizes) {
        TBitmap source(s[0], s[1]);
        FillFromSeed(source, static_cast<std::uint32_t>(s[0] ^ s[3]));
        for (int threads : {1, 2})
            ExpectSameAsReference(source, s[2], s[3], threads);
    }
}

TEST(ReduceBitmap, BarStepsOncePerSourceRowOnTheCallingThreadWithBands)
{
    TBitmap source(300, 211);
    FillGradient(source);
    TBitmap destination(40, 29);
    TProgressBar bar = UsedBar();
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<int> positions;
    bool elsewhere = false;
    bar.SetListener([&](const TProgressBar& b) {
        positions.push_back(b.Position());
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
    });

    // Two threads, yet the listener checks that every bar update arrives on the calling thread.
    ReduceBitmap(source, destination, &bar, 2);

    EXPECT_FALSE(elsewhere);
    // Three preparation calls, then positions 1 to 211, one for each source row, as on a single
    // thread.
    ASSERT_EQ(positions.size(), 3u + 211u);
    for (int row = 1; row <= 211; ++row)
        EXPECT_EQ(positions[2 + row], row);
}

// Sums stay allocated for the thread's next reduction; they must start from zero every time.
TEST(ReduceBitmap, ReusedSumsStartFromZero)
{
    TBitmap large(900, 700), small(50, 40);
    FillFromSeed(large, 5);
    FillFromSeed(small, 6);
    TBitmap first(37, 29), second(37, 29), between(300, 200);
    ReduceBitmap(small, first, nullptr, 1);
    // The large reduction in between grows and fills the thread's kept sums, and the second small
    // run must not see them.
    ReduceBitmap(large, between, nullptr, 1);
    ReduceBitmap(small, second, nullptr, 1);
    EXPECT_EQ(PixelsOf(first), PixelsOf(second));
}

TEST(ReduceBitmap, ConstantPictureStaysConstant)
{
    std::mt19937 random(3);
    std::uniform_int_distribution<int> size(1, 40), byte(0, 255);
    for (int n = 0; n < 100; ++n) {
        const int sw = size(random), sh = size(random);
        const int dw = std::uniform_int_distribution<int>(1, sw)(random);
        const int dh = std::uniform_int_distribution<int>(1, sh)(random);
        const TPixel colour = {byte(random), byte(random), byte(random)};
        TBitmap source(sw, sh), destination(dw, dh);
        FillConstant(source, colour);
        // Weighted sums of one colour must round back to exactly that colour in every cell. ASSERT
        // stops at the first stray pixel and reports the sizes.
        ReduceBitmap(source, destination, nullptr);
        for (const TPixel& p : PixelsOf(destination))
            ASSERT_EQ(p, colour) << sw << "x" << sh << " -> " << dw << "x" << dh;
    }
}

} // namespace
} // namespace redumiro
