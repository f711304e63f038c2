// The roads of the sums, each forced in turn: whole reductions against the reference, and the
// vector steps against the extended step on sums built to land on the double-rounding hazard.
#include "EngineState.h"
#include "ExtendedSteps.h"
#include "FusedSums.h"
#include "ReduceBitmap.h"
#include "RowReducer.h"
#include "WriteCells.h"
#include "extended.h"
#include "reference_check.h"
#include "reference_reduce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace redumiro {
namespace {

using reference::ExpectSameAsReference;

const char* RoadName(TSumsRoad road)
{
    switch (road) {
    case TSumsRoad::scalar:
        return "Scalar";
    case TSumsRoad::avx2:
        return "Avx2";
    case TSumsRoad::avx512:
        return "Avx512";
    case TSumsRoad::neon:
        return "Neon";
    }
    return "?";
}

// Runs each test on one road, skipped where the processor lacks it.
class OnSumsRoad : public ::testing::TestWithParam<TSumsRoad> {
protected:
    void SetUp() override
    {
        if (!SumsRoadAvailable(GetParam()))
            GTEST_SKIP() << "this processor lacks the instructions of the " << RoadName(GetParam())
                         << " road (AVX2 and FMA, AVX-512 F, or arm64's Advanced SIMD)";
        LimitSumsRoad(GetParam());
    }
    void TearDown() override { ResetEngineState(); }
};

class SumsRoads : public OnSumsRoad {};

TEST_P(SumsRoads, AreTakenByReducers)
{
    EXPECT_EQ(TRowReducer(4000, 30, 534, 4).SumsRoad(), GetParam());
    // Fewer than three pixels to a row leave nothing for a vector road to read eight bytes from.
    EXPECT_EQ(TRowReducer(2, 30, 1, 4).SumsRoad(), TSumsRoad::scalar);
}

TEST_P(SumsRoads, AreBitIdenticalToTheReferenceOnRandomSizes)
{
    std::mt19937 random(5417);
    std::uniform_int_distribution<int> sourceSize(1, 70);
    for (int n = 0; n < 500 && !HasFatalFailure(); ++n) {
        const int sw = sourceSize(random), sh = sourceSize(random);
        // Mostly reductions; some enlargements, where cells get no pixel or groups no step.
        const int extra = n % 10 == 0 ? 9 : 0;
        const int dw = std::uniform_int_distribution<int>(1, sw + extra)(random);
        const int dh = std::uniform_int_distribution<int>(1, sh + extra)(random);
        ExpectSameAsReference(reference::NoiseBitmap(sw, sh, static_cast<std::uint32_t>(random())), dw, dh, 1 + n % 2);
    }
}

// Each size twice: the second reduction adds no weight sums (it has the first one's).
TEST_P(SumsRoads, AreBitIdenticalToTheReferenceOnOddSizesWithAndWithoutWeightSums)
{
    const std::array<int, 4> sizes[] = {
        {97, 61, 33, 17}, {1000, 3, 7, 1}, {3, 1000, 1, 7}, {601, 2, 600, 1}, {7, 5, 6, 4}, {100, 100, 99, 99},
        {13, 11, 1, 1}, {255, 255, 254, 3}, {640, 480, 534, 400}, {1203, 907, 600, 452}, {4000, 30, 534, 4},
        {2, 9, 1, 4}, {17, 3, 9, 2}, {3001, 1999, 600, 399},
    };
    for (const auto& s : sizes) {
        const TBitmap source = reference::NoiseBitmap(s[0], s[1], static_cast<std::uint32_t>(s[0] * 31 + s[1]));
        for (int threads : {1, 2})
            ExpectSameAsReference(source, s[2], s[3], threads);
    }
}

INSTANTIATE_TEST_SUITE_P(Each, SumsRoads,
                         ::testing::Values(TSumsRoad::scalar, TSumsRoad::avx2, TSumsRoad::avx512, TSumsRoad::neon),
                         [](const ::testing::TestParamInfo<TSumsRoad>& info) { return RoadName(info.param); });

// --- the steps of a vector road on constructed sums -------------------------------------------

// One step S' = RN53(RN64(c * w + S)) as the scalar road gives it; c < 0 stands for the weight sum
// S + w.
double ExtendedStep(double sum, int value, double weight)
{
    if (value < 0)
        return static_cast<double>(static_cast<Extended>(sum) + weight);
    return static_cast<double>(static_cast<Extended>(value) * weight + sum);
}

struct TStepCase {
    const char* name;
    double sum;
    int value;  // a byte, or -1 for a step of the weight sum
    double weight;
    // Whether one rounding (a fused multiply-add) gives another double than the extended step.
    bool hazard;
};

constexpr double kOddSum = 1 + 5 * 0x1p-52;  // odd: its last significand bit is set
constexpr double kUlp = 0x1p-52;             // u, the unit of kOddSum

// c * w + S = kOddSum + e exactly (e in units of 2^-64), with the product carrying almost all of it
// and S the small rest: S - s is then far from exact, as at the start of a cell's sums. With c
// above 8 the product has more bits than a double, so its low part counts as well.
TStepCase ProductAhead(const char* name, int value, std::int64_t e, double scale, bool hazard)
{
    using Wide = unsigned __int128;
    const Wide x = (Wide{1} << 64) + (Wide{5} << 12) + static_cast<Wide>(static_cast<__int128>(e));
    // w lies in [2^k, 2^(k+1)) with x / c, where its unit is 2^(k-52), 2^(k+12) units of 2^-64:
    // c * w is the largest such product not above x.
    const int k = std::ilogb(1.0 / value);
    const Wide unit = Wide{1} << (k + 12);
    const Wide w = x / static_cast<Wide>(value) / unit * unit;
    const Wide rest = x - static_cast<Wide>(value) * w;
    return {name, std::ldexp(static_cast<double>(static_cast<std::uint64_t>(rest)), -64) * scale, value,
            std::ldexp(static_cast<double>(static_cast<std::uint64_t>(w / unit)), k - 52) * scale, hazard};
}

// The band where the extended step rounds twice onto a midpoint is |e| >= u/2 - u * 2^-12, u/2 = 2^-53:
// its edge is e = +-(2^-53 - 2^-64), a 64-bit tie that goes to the midpoint. A suspect test whose
// threshold is a hair too tight misses exactly the edge cases.
std::vector<TStepCase> StepCases()
{
    return {
        {"sum ahead, on the band's edge above", kOddSum, 23, 89 * 0x1p-64, true},  // 23 * 89 = 2^11 - 1
        {"sum ahead, inside the band above", kOddSum, 1, 0x1p-53 - 0x1p-65, true},
        {"sum ahead, just outside the band", kOddSum, 1, 0x1p-53 - 0x1p-64 - 0x1p-72, false},
        {"sum ahead, on the band's edge below", kOddSum - kUlp, 1, 0x1p-53 + 0x1p-64, true},
        {"sum ahead, even result: ties keep it", kOddSum - kUlp, 1, 0x1p-53 - 0x1p-64, false},
        {"sum ahead, exactly on the midpoint", kOddSum, 1, 0x1p-53, false},
        {"sum ahead, edge, sums of a few hundred", kOddSum * 0x1p9, 23, 89 * 0x1p-55, true},
        {"sum ahead, edge, tiny sums", kOddSum * 0x1p-30, 89, 23 * 0x1p-94, true},
        ProductAhead("product ahead, on the band's edge above", 3, (1 << 11) - 1, 1, true),
        ProductAhead("product ahead, on the band's edge below", 3, -((1 << 11) - 1), 1, true),
        ProductAhead("product ahead, on the edge, sums of a hundred", 3, (1 << 11) - 1, 0x1p7, true),
        ProductAhead("product ahead, outside the band", 3, (1 << 11) - 3, 1, false),
        ProductAhead("product of 61 bits ahead, on the band's edge above", 255, (1 << 11) - 1, 1, true),
        ProductAhead("product of 61 bits ahead, on the band's edge below", 255, -((1 << 11) - 1), 1, true),
        ProductAhead("product of 60 bits ahead, on the band's edge above", 131, (1 << 11) - 1, 1, true),
        ProductAhead("product of 60 bits ahead, on the band's edge below", 131, -((1 << 11) - 1), 0x1p-9, true),
        {"sum zero: the product alone", 0, 255, 0x1.3456789abcdefp-3, false},
        {"weight sum ahead, on the band's edge", kOddSum, -1, 0x1p-53 - 0x1p-64, true},
        {"weight far ahead of the sum, on the band's edge", 0x1p-53 - 0x1p-64, -1, kOddSum, true},
        {"weight sum, just outside the band", kOddSum, -1, 0x1p-53 - 0x1p-64 - 0x1p-70, false},
    };
}

TEST(SumsStepCases, AreWhatTheyClaimToBe)
{
    for (const TStepCase& c : StepCases()) {
        const double once = c.value < 0 ? c.sum + c.weight : std::fma(c.value, c.weight, c.sum);
        EXPECT_EQ(once != ExtendedStep(c.sum, c.value, c.weight), c.hazard) << c.name;
    }
}

class VectorSumsSteps : public OnSumsRoad {};

// Every case in every lane and every channel, the other lanes and channels ordinary, after a step
// of weight 0; then again followed by one more step with the case's weight, so that a sum carried
// on from a redone step counts too. Every sum must be the extended chain's, whether the suspect
// steps are redone with the build's extended type (the x87 unit on x86) or in software.
TEST_P(VectorSumsSteps, GiveTheExtendedSumsNearMidpointsWithEitherRedo)
{
    const int lanes = SumsRoadLanes(GetParam());
    for (const bool software : {false, true}) {
      for (const TStepCase& c : StepCases()) {
        RedoStepsInSoftware(software);
        const long long redoneBefore = SumsRedoneSteps();
        int wrong = 0;
        for (int steps = 2; steps <= 3; ++steps)
            for (int lane = 0; lane < lanes; ++lane)
                for (int channel = 0; channel < 3; ++channel) {
                    // Sums: red, green, blue, weight per cell.
                    std::vector<double> sums(4 * static_cast<std::size_t>(lanes));
                    std::vector<int> values(3 * static_cast<std::size_t>(lanes * steps));
                    std::vector<double> weights(static_cast<std::size_t>(lanes * steps));
                    for (int l = 0; l < lanes; ++l) {
                        for (int ch = 0; ch < 4; ++ch)
                            sums[4 * l + ch] = 0.75 + 0.125 * ch;
                        for (int k = 0; k < steps; ++k) {
                            for (int ch = 0; ch < 3; ++ch)
                                values[3 * (k * lanes + l) + ch] = 40 * ch + 7 * l + k;
                            weights[k * lanes + l] = k == 0 ? 0.0 : l == lane ? c.weight : 0.3125;
                        }
                    }
                    if (c.value < 0) {
                        sums[4 * lane + 3] = c.sum;
                    } else {
                        sums[4 * lane + channel] = c.sum;
                        values[3 * (lanes + lane) + channel] = c.value;
                    }

                    // Lane l's pixels are neighbours, as a cell's are: step k reads pixel
                    // l * steps + k of the scan line (red, green, blue: bytes 2, 1, 0), each pair of
                    // steps in one read of eight bytes.
                    const int pixels = lanes * steps;
                    std::vector<std::uint8_t> scanLine(3 * static_cast<std::size_t>(pixels));
                    std::vector<std::int32_t> gather(static_cast<std::size_t>(lanes * ((steps + 1) / 2)));
                    std::vector<std::int64_t> shift(gather.size());
                    for (int k = 0; k < steps; ++k)
                        for (int l = 0; l < lanes; ++l) {
                            const int offset = 3 * (l * steps + k);
                            for (int ch = 0; ch < 3; ++ch)
                                scanLine[offset + 2 - ch] = static_cast<std::uint8_t>(values[3 * (k * lanes + l) + ch]);
                            if (k % 2 == 0) {
                                const int start = std::min(std::max(offset - 1, 0), 3 * pixels - 8);
                                gather[(k / 2) * lanes + l] = start;
                                shift[(k / 2) * lanes + l] = 8 * (offset - start);
                            }
                        }
                    std::vector<double> expected = sums;
                    for (int k = 0; k < steps; ++k)
                        for (int l = 0; l < lanes; ++l) {
                            const int t = k * lanes + l;
                            for (int ch = 0; ch < 3; ++ch)
                                expected[4 * l + ch] = ExtendedStep(expected[4 * l + ch], values[3 * t + ch], weights[t]);
                            expected[4 * l + 3] = ExtendedStep(expected[4 * l + 3], -1, weights[t]);
                        }

                    AccumulateLanes(GetParam(), {sums.data(), scanLine.data(), gather.data(), shift.data(),
                                                 weights.data(), &steps, 1, true});
                    for (std::size_t i = 0; i < sums.size(); ++i)
                        if (std::memcmp(&sums[i], &expected[i], sizeof(double)) != 0 && wrong++ == 0)
                            ADD_FAILURE() << c.name << (software ? " (software redo)" : "") << ": " << steps << " steps, lane " << lane << ", channel "
                                          << channel << ", sum " << i << ": " << std::hexfloat << sums[i]
                                          << " instead of " << expected[i];
                }
        EXPECT_EQ(wrong, 0) << c.name << (software ? ", redone in software" : ", redone in extended precision");
        if (c.hazard) {
            EXPECT_GT(SumsRedoneSteps(), redoneBefore) << c.name << ": a hazard must be redone";
        }
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Each, VectorSumsSteps, ::testing::Values(TSumsRoad::avx2, TSumsRoad::avx512, TSumsRoad::neon),
                         [](const ::testing::TestParamInfo<TSumsRoad>& info) { return RoadName(info.param); });

// --- destination pixels written four at a time --------------------------------------------------

// What the extended-precision code writes for one channel.
int ExtendedChannel(double sum, double weight)
{
    const std::int32_t value = TruncToInt32(static_cast<Extended>(sum) / weight + 0.5);
    return value >= 255 ? 255 : value;
}

using TCellWriter = std::int32_t (*)(const double*, const double*, std::int32_t, double, std::uint8_t*, std::int32_t*);

struct TWriterCase {
    const char* name;
    TCellWriter writer;
    bool needsAvx2;
};

class CellWriters : public ::testing::TestWithParam<TWriterCase> {};

// Quotients a hair below a half, where one rounding of the quotient to a double already lands on
// the half and so gives one more than the extended code; and quotients far from any half, red
// cells, and a cell past the last whole group of four.
TEST_P(CellWriters, LeaveTheCellsNearAHalfToTheExtendedCode)
{
    if (GetParam().needsAvx2 && !SumsRoadAvailable(TSumsRoad::avx2))
        GTEST_SKIP() << "this processor lacks AVX2 and FMA";
    std::mt19937_64 random(99);
    std::vector<double> cells;
    int hazards = 0;
    while (cells.size() < 4 * 4 * 64) {
        const double weight = std::uniform_real_distribution<double>(0.5, 9.0)(random);
        const double half = static_cast<double>(random() % 255) + 0.5;
        // The sum just below the half's multiple, so that the quotient falls just below the half.
        const double sum = std::nextafter(half * weight, 0.0);
        const bool hazard = std::floor(sum / weight + 0.5) != ExtendedChannel(sum, weight);
        hazards += hazard;
        const double plain = static_cast<double>(random() % 256) * weight + 0.3 * weight;
        // Red, green, blue, weight; every other cell far from any half.
        if (cells.size() % 8 == 0)
            cells.insert(cells.end(), {sum, plain, sum, weight});
        else
            cells.insert(cells.end(), {plain, plain * 0.5, plain * 0.25, weight});
    }
    ASSERT_GT(hazards, 10) << "too few quotients where rounding once decides otherwise";
    const int width = static_cast<int>(cells.size() / 4) + 1;
    cells.insert(cells.end(), {7.0, 8.0, 9.0, 0.0});  // past the last group of four, no pixel
    cells[4 * 5 + 3] = 0.0;                           // a red cell inside a group
    std::vector<std::uint8_t> scanLine(3 * static_cast<std::size_t>(width), 0x5a);
    std::vector<std::int32_t> again(static_cast<std::size_t>(width));
    const double redLimit = 0.000001;
    const int count = GetParam().writer(cells.data(), nullptr, width, redLimit, scanLine.data(), again.data());
    std::vector<bool> left(static_cast<std::size_t>(width));
    for (int k = 0; k < count; ++k)
        left[static_cast<std::size_t>(again[k])] = true;
    // Four at a time, the cell past the last group of four is left whatever it holds.
    if (GetParam().needsAvx2) {
        EXPECT_TRUE(left[static_cast<std::size_t>(width - 1)]);
    }
    int written = 0;
    for (int j = 0; j < width; ++j) {
        if (left[static_cast<std::size_t>(j)])
            continue;
        ++written;
        const double* cell = &cells[4 * static_cast<std::size_t>(j)];
        const int expected[3] = {cell[3] <= redLimit ? 0 : ExtendedChannel(cell[2], cell[3]),
                                 cell[3] <= redLimit ? 0 : ExtendedChannel(cell[1], cell[3]),
                                 cell[3] <= redLimit ? 255 : ExtendedChannel(cell[0], cell[3])};
        for (int ch = 0; ch < 3; ++ch)
            ASSERT_EQ(scanLine[3 * j + ch], expected[ch]) << "cell " << j << ", byte " << ch;
    }
    // Every other cell lies far from any half (one of them red), so it is written at once.
    EXPECT_GE(written, width / 2 - 1);
}

INSTANTIATE_TEST_SUITE_P(Each, CellWriters,
                         ::testing::Values(TWriterCase{"Portable", WriteCellsPortable, false}
#if defined(__x86_64__) || defined(__i386__)
                                           ,
                                           TWriterCase{"Avx2", WriteCellsAvx2, true}
#endif
                                           ),
                         [](const ::testing::TestParamInfo<TWriterCase>& info) { return info.param.name; });

} // namespace
} // namespace redumiro
