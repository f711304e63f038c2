#include "ExtendedSteps.h"
#include "FusedProducts.h"
#include "extended.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace redumiro {
namespace {

// The extended product (the x87 unit's on x86) written out here, apart from the engine's.
double ProductInExtended(double wx, double wy)
{
    return static_cast<double>(static_cast<Extended>(wx) * wy);
}

struct TProductCheck {
    long products = 0;
    long mismatches = 0;
    // Products whose double rounding gives something else than one rounding: the cases that
    // must not be taken from the fused product as it stands.
    long doubleRoundingDiffers = 0;
};

// The fused products as a road takes them: the processor's own (AVX2 on x86), redoing the suspect
// products with the build's extended type or in software, and one product at a time with the
// standard library's fma (what arm64 runs), redoing in software.
struct TProductRoad {
    const char* name;
    void (*multiply)(const TColumnTap*, std::size_t, double, double*);
    bool softwareRedo;
    bool needsFusedProducts;
};

const TProductRoad kProductRoads[] = {
    {"Fused", MultiplyWeightsFused, false, true},
    {"FusedSoftwareRedo", MultiplyWeightsFused, true, true},
    {"PortableSoftwareRedo", MultiplyWeightsFusedPortable, true, false},
};

// Runs the weights through the road against one factor in batches of varied length (so that the
// scalar tail runs too) and compares every result with the extended product, bit for bit.
void Check(const TProductRoad& road, const std::vector<double>& wx, double wy, TProductCheck& check)
{
    std::vector<TColumnTap> taps;
    for (double weight : wx)
        taps.push_back(TColumnTap{0, 0, weight});
    std::vector<double> fused(taps.size());
    for (std::size_t begin = 0; begin < taps.size();) {
        const std::size_t length = std::min<std::size_t>(taps.size() - begin, 1 + (begin * 7919) % 37);
        road.multiply(taps.data() + begin, length, wy, fused.data() + begin);
        begin += length;
    }
    for (std::size_t i = 0; i < wx.size(); ++i) {
        const double expected = ProductInExtended(wx[i], wy);
        ++check.products;
        if (std::memcmp(&expected, &fused[i], sizeof expected) != 0 && check.mismatches++ < 5)
            ADD_FAILURE() << std::hexfloat << wx[i] << " * " << wy << ": extended " << expected << ", fused "
                          << fused[i];
        if (expected != wx[i] * wy)
            ++check.doubleRoundingDiffers;
    }
}

std::uint64_t InverseModulo2To64(std::uint64_t odd)
{
    std::uint64_t inverse = odd;  // right to 3 bits; each step doubles that
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - odd * inverse;
    return inverse;
}

// Pairs whose exact product (106 bits) lies on, or within a few 64-bit units of, a point halfway
// between two doubles: a * b with a odd has its low 53 bits chosen freely through b.
void CheckNearMidpoints(const TProductRoad& road, std::mt19937_64& random, TProductCheck& check)
{
    constexpr std::uint64_t kLow53 = (std::uint64_t{1} << 53) - 1;
    std::uniform_int_distribution<int> exponent(-40, 4);
    for (int batch = 0; batch < 2000; ++batch) {
        std::vector<double> wx;
        std::vector<double> wys;
        for (int i = 0; i < 1000; ++i) {
            const std::uint64_t a = (random() & kLow53) | (std::uint64_t{1} << 52) | 1;
            // Bits below the 53 kept ones when the product has 106 bits: bit 52 is the midpoint,
            // bits 42-51 the rest of the 64-bit significand, bits 0-41 what the 64-bit rounding drops.
            const int shape = static_cast<int>(random() % 4);
            const std::uint64_t dropped = random() & ((std::uint64_t{1} << (random() % 43)) - 1);
            std::uint64_t low = 0;
            if (shape == 0)
                low = (std::uint64_t{1} << 52) | dropped;                         // just above a midpoint
            else if (shape == 1)
                low = ((std::uint64_t{1} << 52) - 1) & ~(dropped);                // just below one
            else if (shape == 2)
                low = (std::uint64_t{1} << 52) | (((random() % 5)) << 41) | dropped;  // a few units off
            else
                low = (std::uint64_t{1} << 52);                                    // on it, fits in 64 bits
            const std::uint64_t b = (low * InverseModulo2To64(a)) & kLow53;
            if (b == 0)
                continue;
            wx.push_back(std::ldexp(static_cast<double>(a), exponent(random) - 52));
            wys.push_back(std::ldexp(static_cast<double>(b), exponent(random) - 52));
        }
        // Runs of taps against one factor, as the engine calls it, and each pair on its own.
        for (std::size_t i = 0; i < wx.size(); i += 97)
            Check(road, {wx.begin() + static_cast<long>(i), wx.begin() + static_cast<long>(std::min(wx.size(), i + 97))},
                  wys[i], check);
        for (std::size_t i = 0; i < wx.size(); ++i)
            Check(road, {wx[i]}, wys[i], check);
    }
}

class FusedProducts : public testing::TestWithParam<TProductRoad> {
protected:
    void SetUp() override
    {
        if (GetParam().needsFusedProducts && !FusedProductsAvailable())
            GTEST_SKIP() << "this processor has no fused multiply-add; the extended product is used alone";
        RedoStepsInSoftware(GetParam().softwareRedo);
    }
    void TearDown() override { RedoStepsInSoftware(false); }
};

TEST_P(FusedProducts, EqualTheExtendedProductNearMidpoints)
{
    std::mt19937_64 random(7);
    TProductCheck check;
    CheckNearMidpoints(GetParam(), random, check);
    EXPECT_EQ(check.mismatches, 0) << "of " << check.products;
    // The cases are real hazards: many of them round differently once than twice.
    EXPECT_GT(check.doubleRoundingDiffers, check.products / 50);
}

TEST_P(FusedProducts, EqualTheExtendedProductOnRandomWeights)
{
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> upToTwo(0, 2);
    TProductCheck check;
    for (int batch = 0; batch < 4000; ++batch) {
        std::vector<double> wx(1000);
        for (double& w : wx)
            w = upToTwo(random);
        wx[random() % wx.size()] = 0;
        Check(GetParam(), wx, batch % 100 == 0 ? 0.0 : upToTwo(random), check);
    }
    EXPECT_EQ(check.mismatches, 0) << "of " << check.products;
    EXPECT_GT(check.doubleRoundingDiffers, 0);
}

// Footprint weights as the resampler makes them, for random scales, all pairs multiplied.
std::vector<double> FootprintWeights(std::int32_t sourceSize, std::int32_t destinationSize)
{
    const double scale = static_cast<double>(DivideExtended(destinationSize, sourceSize));
    const double halfScale = static_cast<double>(static_cast<Extended>(scale) * 0.5);
    const double reach = static_cast<double>(static_cast<Extended>(halfScale) + 0.5);
    std::vector<double> weights;
    for (std::int32_t i = 0; i < sourceSize; ++i) {
        const double start = static_cast<double>(static_cast<Extended>(i) * scale);
        const std::int32_t cell0 = TruncToInt32(start);
        const std::int32_t cell1 = TruncToInt32(static_cast<Extended>(start) + scale);
        const double centre = static_cast<double>(static_cast<Extended>(start) + halfScale);
        weights.push_back(static_cast<double>(reach - Abs(centre - (static_cast<Extended>(cell0) + 0.5))));
        if (cell1 != cell0)
            weights.push_back(static_cast<double>(reach - Abs(centre - (static_cast<Extended>(cell1) + 0.5))));
    }
    return weights;
}

TEST_P(FusedProducts, EqualTheExtendedProductOnFootprintWeights)
{
    std::mt19937_64 random(13);
    TProductCheck check;
    for (int n = 0; n < 300; ++n) {
        const auto sourceWidth = static_cast<std::int32_t>(2 + random() % 6000);
        const auto sourceHeight = static_cast<std::int32_t>(2 + random() % 4000);
        const std::vector<double> wx = FootprintWeights(sourceWidth, static_cast<std::int32_t>(1 + random() % sourceWidth));
        const std::vector<double> wy = FootprintWeights(sourceHeight, static_cast<std::int32_t>(1 + random() % sourceHeight));
        for (std::size_t k = 0; k < 40; ++k)
            Check(GetParam(), wx, wy[random() % wy.size()], check);
    }
    EXPECT_EQ(check.mismatches, 0) << "of " << check.products;
}

INSTANTIATE_TEST_SUITE_P(Each, FusedProducts, ::testing::ValuesIn(kProductRoads),
                         [](const ::testing::TestParamInfo<TProductRoad>& info) { return info.param.name; });

TEST(FusedProductsRange, TakesPositiveFiniteWeightsOfModerateSize)
{
    EXPECT_TRUE(FitsFusedProducts(0.0));
    EXPECT_TRUE(FitsFusedProducts(0.15));
    EXPECT_TRUE(FitsFusedProducts(0x1p-250));
    EXPECT_TRUE(FitsFusedProducts(0x1p250));
    EXPECT_FALSE(FitsFusedProducts(-0.0));
    EXPECT_FALSE(FitsFusedProducts(-0.5));
    EXPECT_FALSE(FitsFusedProducts(0x1p-251));
    EXPECT_FALSE(FitsFusedProducts(0x1p251));
    EXPECT_FALSE(FitsFusedProducts(std::nan("")));
    EXPECT_FALSE(FitsFusedProducts(HUGE_VAL));
}

} // namespace
} // namespace redumiro
