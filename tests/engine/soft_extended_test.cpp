// The software extended type held against the x87 unit, operation by operation: every result
// compared whole (all 64 bits of the significand, the exponent and the sign) and as stored to a
// double. Operands come over the ranges the engine uses and at the edges where rounding decides:
// ties at 64 bits, 64-bit values next to a double midpoint, the largest and smallest weights,
// zeros, infinities and NaN. Only where both types are there (x86).
#include "extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#if REDUMIRO_HAS_SOFT_EXTENDED && defined(__x86_64__) && LDBL_MANT_DIG == 64

namespace redumiro {
namespace {

// Operand pairs per kind of operation in an optimised build; a Debug or sanitizer build, many
// times slower, checks a 256th of them.
// 13 kinds, each a test of its own (so that they can run side by side): 218,103,808 pairs in all.
#ifdef NDEBUG
constexpr long long kPairs = 1LL << 24;
#else
constexpr long long kPairs = 1LL << 16;
#endif

// Whether the software value is the x87 unit's, field by field: sign, exponent and all 64 bits of
// the significand (no denormal extended value comes up here, see soft_extended.h).
bool SameValue(const TSoftExtended& soft, long double x87)
{
    std::uint64_t significand;
    std::uint16_t signAndExponent;
    std::memcpy(&significand, &x87, 8);
    std::memcpy(&signAndExponent, reinterpret_cast<const char*>(&x87) + 8, 2);
    const bool negative = (signAndExponent & 0x8000) != 0;
    const int exponent = signAndExponent & 0x7fff;
    if (exponent == 0x7fff) {
        if (significand << 1 != 0)
            return soft.IsNaN();
        return soft.IsInfinite() && soft.Negative() == negative;
    }
    if (soft.IsNaN() || soft.IsInfinite() || soft.Negative() != negative)
        return false;
    if (significand == 0)
        return soft.IsZero();
    return soft.Significand() == significand && soft.Exponent() == exponent - 16383 - 63;
}

// The absolute value in either type, whichever the build's Extended is.
long double Magnitude(long double value)
{
    return std::fabs(value);
}
TSoftExtended Magnitude(const TSoftExtended& value)
{
    return Abs(value);
}

bool SameDouble(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// 2^exponent, for normal doubles, without a library call.
double Power(int exponent)
{
    return std::bit_cast<double>(static_cast<std::uint64_t>(1023 + exponent) << 52);
}

// A small fast generator (splitmix64): the checks spend their time on the arithmetic.
struct TRandom {
    std::uint64_t state;
    std::uint64_t operator()()
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        return z ^ (z >> 31);
    }
    // A whole number below `n`, without a division.
    std::uint64_t Below(std::uint64_t n)
    {
        return static_cast<std::uint64_t>((static_cast<unsigned __int128>((*this)()) * n) >> 64);
    }
    // A positive double with a random significand and an exponent in [low, high].
    double Positive(int low, int high)
    {
        const std::uint64_t bits = (*this)();
        const auto exponent = static_cast<std::uint64_t>(1023 + low) + Below(static_cast<std::uint64_t>(high - low + 1));
        return std::bit_cast<double>(exponent << 52 | (bits & ((std::uint64_t{1} << 52) - 1)));
    }
};

// Counts of one kind of operation; a few mismatches are shown, all are counted.
struct TTally {
    const char* what;
    long long pairs = 0;
    long long wrong = 0;
    void Check(bool same, double a, double b)
    {
        ++pairs;
        if (!same && wrong++ < 5)
            ADD_FAILURE() << what << ": " << std::hexfloat << a << ", " << b;
    }
};

// Operands of one check: two doubles and a small whole number (a byte, a cell, a choice).
struct TOperands {
    double a = 0, b = 0;
    int c = 0;
};

// `operation(T a, T b, int c)` done both ways on `kPairs` operand pairs from `operands(random)`.
template <typename Operands, typename Operation>
void Compare(const char* what, std::uint64_t seed, Operands operands, Operation operation)
{
    TRandom random{seed};
    TTally tally{what};
    for (long long n = 0; n < kPairs; ++n) {
        const TOperands o = operands(random);
        const long double x87 = operation(static_cast<long double>(o.a), static_cast<long double>(o.b), o.c);
        const TSoftExtended soft = operation(TSoftExtended(o.a), TSoftExtended(o.b), o.c);
        tally.Check(SameValue(soft, x87) && SameDouble(static_cast<double>(soft), static_cast<double>(x87)), o.a, o.b);
    }
    std::printf("[ pairs    ] %s: %lld operand pairs checked against the x87 unit\n", what, tally.pairs);
    EXPECT_EQ(tally.wrong, 0) << what << ": " << tally.wrong << " of " << tally.pairs << " operand pairs differ";
}

// Weights as footprints make them: 0 to about 2^30 (a destination far larger than its source),
// most between 2^-60 and 1.
double Weight(TRandom& random)
{
    return random.Positive(-60, 1 + static_cast<int>(random.Below(30)));
}

// Two doubles whose 105- or 106-bit product a x b ends in `low` (its lowest `bits` bits, at most
// 53): a tie at 64 bits, or a 64-bit value next to a double midpoint.
TOperands ProductEndingIn(TRandom& random, std::uint64_t low, int bits)
{
    const std::uint64_t oddA = (random() & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52) | 1;
    std::uint64_t inverse = oddA;  // a's inverse modulo 2^64, to 3 bits; each step doubles that
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - oddA * inverse;
    const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
    std::uint64_t b = (low * inverse) & mask;
    if (bits < 53)
        b |= (random() << bits | std::uint64_t{1} << 52) & ((std::uint64_t{1} << 53) - 1);
    if (b == 0)
        b = 1;
    return {static_cast<double>(oddA) * Power(-52 - static_cast<int>(random.Below(40))),
            static_cast<double>(b) * Power(-52 - static_cast<int>(random.Below(20))), 0};
}

// The colour sums' step, byte x weight + sum, and the weight sums' step, sum + weight.
TEST(SoftExtendedAgainstX87, ColourSumSteps)
{
    Compare("byte x weight + sum", 1,
            [](TRandom& r) {
                return TOperands{Weight(r), r.Below(8) == 0 ? 0.0 : r.Positive(-40, 18), static_cast<int>(r.Below(256))};
            },
            [](auto w, auto sum, int byte) { return decltype(w)(byte) * w + sum; });
}

TEST(SoftExtendedAgainstX87, WeightSumSteps)
{
    Compare("sum + weight", 2, [](TRandom& r) { return TOperands{r.Positive(-30, 20), Weight(r)}; },
            [](auto sum, auto w, int) { return sum + w; });
}

TEST(SoftExtendedAgainstX87, WeightProducts)
{
    Compare("wx x wy", 3, [](TRandom& r) { return TOperands{Weight(r), Weight(r)}; },
            [](auto a, auto b, int) { return a * b; });
}

// The footprints: index x scale, start + scale (unrounded, then truncated), and the weight
// reach - |centre - (cell + 0.5)|.
TEST(SoftExtendedAgainstX87, FootprintStarts)
{
    Compare("index x scale", 4,
            [](TRandom& r) {
                return TOperands{static_cast<double>(r.Below(std::uint64_t{1} << 31)), r.Positive(-31, 0)};
            },
            [](auto i, auto scale, int) { return i * scale; });
}

TEST(SoftExtendedAgainstX87, FootprintEnds)
{
    Compare("start + scale", 5, [](TRandom& r) { return TOperands{r.Positive(-10, 31), r.Positive(-31, 0)}; },
            [](auto start, auto scale, int) { return start + scale; });
}

TEST(SoftExtendedAgainstX87, FootprintWeights)
{
    Compare("reach - |centre - (cell + 0.5)|", 6,
            [](TRandom& r) {
                // Centres below 2^31, as a picture's sizes are: the cell is then an int.
                const double centre = r.Positive(-10, 30);
                return TOperands{centre, r.Positive(-1, 0), static_cast<int>(centre) - static_cast<int>(r.Below(2))};
            },
            [](auto centre, auto reach, int cell) {
                using T = decltype(centre);
                return reach - Magnitude(centre - (T(cell) + 0.5));
            });
}

// Divisions: the scales (whole numbers), the channels (sum / weight + 0.5), the cut's
// coordinates (v / scale + 0.5).
TEST(SoftExtendedAgainstX87, Scales)
{
    Compare("size / size", 7,
            [](TRandom& r) {
                return TOperands{static_cast<double>(r.Below(std::uint64_t{1} << 31)),
                                 static_cast<double>(1 + r.Below(std::uint64_t{1} << (1 + r.Below(31))))};
            },
            [](auto a, auto b, int) { return a / b; });
}

TEST(SoftExtendedAgainstX87, Channels)
{
    Compare("sum / weight + 0.5", 8,
            [](TRandom& r) {
                const double weight = r.Positive(-20, 18);
                return TOperands{weight * static_cast<double>(r.Below(256)) + r.Positive(-60, -1) * weight, weight};
            },
            [](auto sum, auto weight, int) { return sum / weight + 0.5; });
}

TEST(SoftExtendedAgainstX87, CutCoordinates)
{
    Compare("coordinate / scale + 0.5", 9,
            [](TRandom& r) { return TOperands{static_cast<double>(r.Below(70000)), r.Positive(-31, 0)}; },
            [](auto v, auto scale, int) { return v / scale + 0.5; });
}

// The edges: products on ties at 64 bits and next to double midpoints, sums onto them.
TEST(SoftExtendedAgainstX87, ProductsOnTies)
{
    Compare("products on 64-bit ties", 10,
            [](TRandom& r) { return ProductEndingIn(r, std::uint64_t{1} << 41, 42); },
            [](auto a, auto b, int) { return a * b; });
}

TEST(SoftExtendedAgainstX87, ProductsNextToDoubleMidpoints)
{
    Compare("products next to a double midpoint", 11,
            [](TRandom& r) {
                // 64-bit values at or a few units from the midpoint, with or without bits below.
                const std::uint64_t units = r.Below(9) - 4;
                const std::uint64_t below = r.Below(3) == 0 ? r.Below(4) : 0;
                return ProductEndingIn(r, (std::uint64_t{1} << 52) + (units << 42) + below, 53);
            },
            [](auto a, auto b, int) { return a * b; });
}

TEST(SoftExtendedAgainstX87, SumsOntoTiesAndMidpoints)
{
    Compare("sums onto 64-bit ties and double midpoints", 12,
            [](TRandom& r) {
                // 1.x + a small part placed 53 to 68 bits down: the sum ties, or lands next to a tie.
                const double small =
                    (1.0 + static_cast<double>(r.Below(8)) * 0x1p-52) * Power(-53 - static_cast<int>(r.Below(16)));
                return TOperands{r.Positive(0, 0), r() & 1 ? small : -small};
            },
            [](auto a, auto b, int) { return a + b; });
}

TEST(SoftExtendedAgainstX87, ExtremesZerosInfinitiesAndNaN)
{
    Compare("extremes, zeros, infinities and NaN", 13,
            [](TRandom& r) {
                const double extremes[] = {0.0, -0.0, 0x1p-1074, 0x1p-1022, 0x1p-60, 0x1.fffffffffffffp1023, 0x1p30,
                                           1.0, HUGE_VAL, -HUGE_VAL, std::numeric_limits<double>::quiet_NaN()};
                return TOperands{extremes[r.Below(11)], r.Below(2) ? extremes[r.Below(11)] : Weight(r), static_cast<int>(r.Below(4))};
            },
            [](auto a, auto b, int operation) {
                switch (operation) {
                case 0:
                    return a + b;
                case 1:
                    return a - b;
                case 2:
                    return a * b;
                default:
                    return a / b;
                }
            });
}

} // namespace
} // namespace redumiro

#endif
