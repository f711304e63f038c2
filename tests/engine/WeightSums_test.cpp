// Weight sums kept from one reduction for the next of the same sizes: every result must still be
// the reference's, whether the sums were gathered, reused, or dropped.
#include "EngineState.h"
#include "FusedProducts.h"
#include "ReduceBitmap.h"
#include "RowReducer.h"
#include "reference_check.h"
#include "reference_reduce.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace redumiro {
namespace {

using reference::ExpectSameAsReference;

bool Reuses(int sw, int sh, int dw, int dh)
{
    return TRowReducer(sw, sh, dw, dh).ReusesWeightSums();
}

// Each case starts from a fresh engine (ResetEngineState), so its first reduction gathers its own sums.
struct TRoad {
    bool fused;
    int sourceWidth, sourceHeight, width, height;
};

// Cases that say which road the weights take: the fused one is switched off for the x87 road's.
template <typename Case>
class OnItsRoad : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        ResetEngineState();
        SetFusedProductsEnabled(this->GetParam().fused);
    }
    void TearDown() override { ResetEngineState(); }
};

class WeightSums : public OnItsRoad<TRoad> {};

TEST_P(WeightSums, AreReusedForAnotherPhotoOfTheSameSizeAcrossAnotherSize)
{
    const TRoad& r = GetParam();
    const int otherWidth = r.sourceWidth - 7, otherHeight = r.sourceHeight + 5;
    ASSERT_FALSE(Reuses(r.sourceWidth, r.sourceHeight, r.width, r.height));
    ExpectSameAsReference(reference::NoiseBitmap(r.sourceWidth, r.sourceHeight, 1), r.width, r.height, 1, "first photo, sums gathered");
    EXPECT_TRUE(Reuses(r.sourceWidth, r.sourceHeight, r.width, r.height));

    ASSERT_FALSE(Reuses(otherWidth, otherHeight, r.width, r.height));
    ExpectSameAsReference(reference::NoiseBitmap(otherWidth, otherHeight, 2), r.width, r.height, 1, "other size, sums gathered");
    EXPECT_TRUE(Reuses(otherWidth, otherHeight, r.width, r.height));

    ExpectSameAsReference(reference::NoiseBitmap(r.sourceWidth, r.sourceHeight, 3), r.width, r.height, 1, "second photo, sums reused");
    ExpectSameAsReference(reference::NoiseBitmap(r.sourceWidth, r.sourceHeight, 4), r.width, r.height, 2, "third photo, bands, sums reused");
    ExpectSameAsReference(reference::NoiseBitmap(otherWidth, otherHeight, 5), r.width, r.height, 2, "other size again, sums reused");
}

// The x87 road keeps sums of its own, so each road's are checked against the reference.
INSTANTIATE_TEST_SUITE_P(Roads, WeightSums,
                         ::testing::Values(TRoad{true, 1211, 917, 601, 433}, TRoad{false, 1213, 919, 603, 431}),
                         [](const ::testing::TestParamInfo<TRoad>& info) {
                             return std::string(info.param.fused ? "Fused" : "X87");
                         });

// The weights wx x wy, worked out once per distinct vertical weight or row by row: the same
// pixels on both roads, on one thread and in bands, whether the weight sums are gathered or
// reused.
struct TTableCase {
    bool fused;
    int sourceWidth, sourceHeight, width, height;
    bool tabulated;
};

class RowWeightTable : public OnItsRoad<TTableCase> {};

TEST_P(RowWeightTable, GivesTheReferencePixels)
{
    const TTableCase& c = GetParam();
    ASSERT_EQ(TRowReducer(c.sourceWidth, c.sourceHeight, c.width, c.height).TabulatesRowWeights(), c.tabulated);
    for (int threads = 1; threads <= 2; ++threads)
        ExpectSameAsReference(reference::NoiseBitmap(c.sourceWidth, c.sourceHeight, 20 + static_cast<std::uint32_t>(threads)), c.width,
                        c.height, threads, c.tabulated ? "tabulated weights" : "weights row by row");
}

// 1500 rows onto 200 (and 3000 onto 400, as a 12-megapixel photo) repeat a few dozen vertical
// weights; 1000 onto 333 and 977 onto 601 hardly repeat any.
INSTANTIATE_TEST_SUITE_P(Sizes, RowWeightTable,
                         ::testing::Values(TTableCase{true, 311, 1500, 41, 200, true},
                                         TTableCase{false, 313, 1500, 41, 200, true},
                                         TTableCase{true, 173, 3000, 23, 400, true},
                                         TTableCase{true, 301, 1000, 97, 333, false},
                                         TTableCase{false, 303, 977, 97, 601, false}),
                         [](const ::testing::TestParamInfo<TTableCase>& info) {
                             const TTableCase& c = info.param;
                             return std::string(c.fused ? "Fused" : "X87") + "_" + std::to_string(c.sourceHeight) +
                                    "to" + std::to_string(c.height);
                         });

// Bands gather their rows' sums on separate threads; the reducer that finds them complete keeps them.
TEST(WeightSumsKept, FromBandsOnSeveralThreadsServeOneThread)
{
    ASSERT_FALSE(Reuses(833, 611, 419, 307));
    ExpectSameAsReference(reference::NoiseBitmap(833, 611, 7), 419, 307, 2, "bands, sums gathered");
    EXPECT_TRUE(Reuses(833, 611, 419, 307));
    ExpectSameAsReference(reference::NoiseBitmap(833, 611, 8), 419, 307, 1, "one thread, sums reused");
}

// A reduction stopped part way (a decoder failing, say) leaves sums that miss rows: keeping them
// would darken the next photo of that size.
TEST(WeightSumsKept, NotWhenSomeSourceRowsNeverCame)
{
    const TBitmap photo = reference::NoiseBitmap(301, 203, 9);
    {
        TRowReducer reducer(301, 203, 97, 61);
        for (std::int32_t row = 0; row + 1 < 203; ++row)
            reducer.AccumulateSourceRow(photo.ScanLine(row), row);
    }
    EXPECT_FALSE(Reuses(301, 203, 97, 61));
    {
        TRowReducer reducer(301, 203, 97, 61);
        for (std::int32_t row = 0; row < 203; ++row)
            reducer.AccumulateSourceRow(photo.ScanLine(row), row, 0, 30);
    }
    EXPECT_FALSE(Reuses(301, 203, 97, 61)) << "only a band of destination rows was accumulated";
    ExpectSameAsReference(photo, 97, 61, 1, "after the incomplete reducers");
    EXPECT_TRUE(Reuses(301, 203, 97, 61));
}

// A few sizes are kept, the ones used last, so a batch of mixed photos cannot grow memory.
TEST(WeightSumsKept, OnlyForTheLastFewSizes)
{
    ExpectSameAsReference(reference::NoiseBitmap(411, 307, 10), 137, 101, 1, "oldest size");
    for (int n = 0; n < 4; ++n)
        ExpectSameAsReference(reference::NoiseBitmap(413 + n, 309, 11), 137, 101, 1, "newer size");
    EXPECT_FALSE(Reuses(411, 307, 137, 101));
    EXPECT_TRUE(Reuses(416, 309, 137, 101));
    ExpectSameAsReference(reference::NoiseBitmap(411, 307, 12), 137, 101, 1, "oldest size again, sums gathered anew");
}

// Photos reduced side by side on several threads, as a batch with several jobs does: each
// thread gathers or reuses the sums of one size while the others keep theirs.
TEST(WeightSumsKept, AreSharedSafelyByPhotosReducedOnSeveralThreads)
{
    const int sizes[][4] = {{517, 389, 173, 131}, {519, 391, 173, 131}};
    std::vector<TBitmap> results[2];
    {
        std::vector<std::thread> jobs;
        for (int job = 0; job < 2; ++job)
            jobs.emplace_back([&, job] {
                for (int n = 0; n < 6; ++n) {
                    const int* s = sizes[(job + n) % 2];
                    TBitmap photo = reference::NoiseBitmap(s[0], s[1], static_cast<std::uint32_t>(100 * job + n));
                    results[job].emplace_back(s[2], s[3]);
                    ReduceBitmap(photo, results[job].back(), nullptr, 1);
                }
            });
        for (std::thread& job : jobs)
            job.join();
    }
    for (int job = 0; job < 2; ++job)
        for (int n = 0; n < 6; ++n) {
            const int* s = sizes[(job + n) % 2];
            TBitmap photo = reference::NoiseBitmap(s[0], s[1], static_cast<std::uint32_t>(100 * job + n));
            TBitmap expected(s[2], s[3]);
            reference::ReduceBitmap(photo, expected);
            ASSERT_TRUE(testing::SamePixels(expected, results[job][n])) << "job " << job << ", photo " << n;
        }
}

// Many small sizes, two photos each: the second always reduces with the first one's sums.
TEST(WeightSumsKept, SecondPhotoOfEverySizeIsBitIdenticalToTheReference)
{
    std::mt19937 random(6021);
    std::uniform_int_distribution<int> sourceSize(2, 70);
    for (int n = 0; n < 400 && !HasFatalFailure(); ++n) {
        const int sw = sourceSize(random), sh = sourceSize(random);
        const int dw = std::uniform_int_distribution<int>(1, sw)(random);
        const int dh = std::uniform_int_distribution<int>(1, sh)(random);
        if (sw == dw && sh == dh)
            continue;
        ExpectSameAsReference(reference::NoiseBitmap(sw, sh, static_cast<std::uint32_t>(random())), dw, dh, 1 + n % 2, "first");
        ASSERT_TRUE(Reuses(sw, sh, dw, dh)) << sw << "x" << sh << " -> " << dw << "x" << dh;
        ExpectSameAsReference(reference::NoiseBitmap(sw, sh, static_cast<std::uint32_t>(random())), dw, dh, 2 - n % 2, "second");
    }
}

} // namespace
} // namespace redumiro
