// TRowReducer on its own: destination rows written as soon as they are finished, and the terms
// of a size worked out once for every photo of that size.
#include "EngineState.h"
#include "RowReducer.h"
#include "reference_reduce.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace redumiro {
namespace {

bool RowEquals(const TBitmap& a, const TBitmap& b, int row)
{
    return std::memcmp(a.ScanLine(row), b.ScanLine(row), 3 * static_cast<std::size_t>(a.Width())) == 0;
}

// Only the rows still being reached have sums, so each row must be written the moment its last
// source row is in, and not before; rows no source row reaches (a taller destination) at the end.
TEST(RowReducer, WritesEachDestinationRowOnceItsLastSourceRowIsIn)
{
    struct {
        int sourceWidth, sourceHeight, width, height;
    } sizes[] = {{97, 61, 33, 17}, {40, 9, 13, 9}, {30, 5, 11, 12}};
    for (const auto& s : sizes) {
        TBitmap source = reference::NoiseBitmap(s.sourceWidth, s.sourceHeight, 77);
        TBitmap expected(s.width, s.height);
        TBitmap referenceSource = source;
        reference::ReduceBitmap(referenceSource, expected);

        TBitmap destination(s.width, s.height);
        for (int y = 0; y < s.height; ++y)
            std::memset(destination.ScanLine(y), 0x5a, 3 * static_cast<std::size_t>(s.width));
        const TBitmap untouched = destination;
        TRowReducer reducer(s.sourceWidth, s.sourceHeight, s.width, s.height, &destination);
        for (int row = 0; row < s.sourceHeight; ++row) {
            reducer.AccumulateSourceRow(source.ScanLine(row), row);
            for (int d = 0; d < s.height; ++d) {
                const auto [first, end] = reducer.SourceRowsReaching(d, d + 1);
                const bool finished = first < end && end <= row + 1;
                EXPECT_TRUE(finished ? RowEquals(destination, expected, d) : RowEquals(destination, untouched, d))
                    << s.sourceWidth << "x" << s.sourceHeight << " -> " << s.width << "x" << s.height << ": row " << d
                    << " after source row " << row << (finished ? " should be written" : " should wait");
            }
        }
        reducer.WriteUnreachedRows();
        for (int d = 0; d < s.height; ++d)
            EXPECT_TRUE(RowEquals(destination, expected, d)) << "row " << d << " at the end";
    }
}

TEST(RowReducer, WorksOutTheTermsOfASizeOnce)
{
    ResetEngineState();
    EXPECT_FALSE(TRowReducer(1217, 911, 601, 449).ReusesSizeTerms());
    EXPECT_TRUE(TRowReducer(1217, 911, 601, 449).ReusesSizeTerms());
    EXPECT_FALSE(TRowReducer(1217, 913, 601, 449).ReusesSizeTerms()) << "another source height";
    EXPECT_FALSE(TRowReducer(1217, 911, 601, 447).ReusesSizeTerms()) << "another destination height";

    // Photos after the first of a size reduce with the kept terms (and weight sums) alike.
    for (std::uint32_t photo = 1; photo <= 3; ++photo) {
        TBitmap source = reference::NoiseBitmap(1217, 911, photo);
        TBitmap expected(601, 449), actual(601, 449);
        TBitmap referenceSource = source;
        reference::ReduceBitmap(referenceSource, expected);
        TRowReducer reducer(1217, 911, 601, 449, &actual);
        EXPECT_TRUE(reducer.ReusesSizeTerms());
        for (int row = 0; row < 911; ++row)
            reducer.AccumulateSourceRow(source.ScanLine(row), row);
        reducer.WriteUnreachedRows();
        for (int d = 0; d < 449; ++d)
            ASSERT_TRUE(RowEquals(actual, expected, d)) << "photo " << photo << ", row " << d;
    }
}

// Letting go of the memos (as the window does after each preview) costs only time: the next
// reducer of the same sizes works everything out again and writes the same pixels.
TEST(EngineState, ReleasedMemosAreWorkedOutAgainToTheSameResult)
{
    ResetEngineState();
    const TBitmap source = reference::NoiseBitmap(803, 611, 5);
    TBitmap expected(397, 301);
    TBitmap referenceSource = source;
    reference::ReduceBitmap(referenceSource, expected);
    struct {
        bool releaseFirst, termsReused, weightSumsReused;
    } rounds[] = {{false, false, false}, {false, true, true}, {true, false, false}, {false, true, true}};
    for (const auto& round : rounds) {
        if (round.releaseFirst)
            ReleaseCachedMemory();
        TBitmap actual(397, 301);
        TRowReducer reducer(803, 611, 397, 301, &actual);
        EXPECT_EQ(reducer.ReusesSizeTerms(), round.termsReused);
        EXPECT_EQ(reducer.ReusesWeightSums(), round.weightSumsReused);
        for (int row = 0; row < 611; ++row)
            reducer.AccumulateSourceRow(source.ScanLine(row), row);
        reducer.WriteUnreachedRows();
        for (int d = 0; d < 301; ++d)
            ASSERT_TRUE(RowEquals(actual, expected, d)) << "row " << d;
    }
}

} // namespace
} // namespace redumiro
