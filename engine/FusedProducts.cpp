// Built with the exact floating-point options: the fused multiply-adds are the intrinsics' and
// std::fma's own, never contractions the compiler chose.
#include "FusedProducts.h"

#include "ExtendedSteps.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace redumiro {

namespace {
// Process-wide switch read on every FusedProductsAvailable call. It is relaxed because it is set
// only between reductions.
std::atomic<bool> fusedEnabled{true};

// The suspect test's margin over the band where the 64-bit rounding reaches the midpoint.
constexpr double kProductNudge = 1 + 0x1p-10;
} // namespace

bool FusedProductsAvailable()
{
#if defined(__x86_64__) || defined(__i386__)
    // The instruction-set probe runs once per process and is cached, while the switch below is
    // still read on each call.
    static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#elif defined(__aarch64__)
    constexpr bool available = true;
#else
    constexpr bool available = false;
#endif
    return available && fusedEnabled.load(std::memory_order_relaxed);
}

void SetFusedProductsEnabled(bool enabled)
{
    fusedEnabled.store(enabled, std::memory_order_relaxed);
}

bool FitsFusedProducts(double weight)
{
    // Only +0 passes, because -0 has its sign bit set.
    if (weight == 0)
        return !std::signbit(weight);
    // NaN fails both comparisons, and negatives, subnormals and infinities fall outside the range,
    // so all of them are refused.
    return weight >= 0x1p-250 && weight <= 0x1p250;
}

void MultiplyWeightsFusedPortable(const TColumnTap* taps, std::size_t count, double wy, double* weights)
{
    for (std::size_t t = 0; t < count; ++t) {
        const double wx = taps[t].weight;
        // p is the product rounded once. Because both factors lie in the allowed range, r is
        // exactly wx * wy - p.
        const double p = wx * wy;
        const double r = std::fma(wx, wy, -p);
        // When p is even, a 64-bit result on the midpoint ties to the even neighbour, which is p
        // itself, so only odd p can differ.
        const bool odd = (std::bit_cast<std::uint64_t>(p) & 1) != 0;
        // The slightly enlarged residual moves p only when |r| is close to half a unit of p. Those
        // products are redone, and every other product keeps p.
        weights[t] = odd && std::fma(r, kProductNudge, p) != p ? RedoProduct(wx, wy) : p;
    }
}

#if defined(__x86_64__) || defined(__i386__)
namespace {

// The weights of four taps (16 bytes each, the weight in the second half) in tap order.
__attribute__((target("avx2,fma"))) inline __m256d LoadTapWeights(const TColumnTap* taps)
{
    // Each tap is 16 bytes with the weight in its second 8, so one 256-bit load covers two taps
    // and the weights sit in lanes 1 and 3.
    static_assert(sizeof(TColumnTap) == 16 && offsetof(TColumnTap, weight) == 8, "two taps fill one vector");
    // This reads four whole taps, so it is called only while t + 4 <= count.
    const __m256d first = _mm256_loadu_pd(reinterpret_cast<const double*>(taps));
    const __m256d second = _mm256_loadu_pd(reinterpret_cast<const double*>(taps + 2));
    // [w0, w2, w1, w3] put back in order.
    return _mm256_permute4x64_pd(_mm256_unpackhi_pd(first, second), 0xd8);
}

__attribute__((target("avx2,fma"))) void MultiplyWeightsAvx2(const TColumnTap* taps, std::size_t count, double wy,
                                                             double* weights)
{
    const __m256d factor = _mm256_set1_pd(wy);
    const __m256d nudge = _mm256_set1_pd(kProductNudge);
    std::size_t t = 0;
    for (; t + 4 <= count; t += 4) {
        const __m256d wx = LoadTapWeights(taps + t);
        const __m256d p = _mm256_mul_pd(wx, factor);
        const __m256d r = _mm256_fmsub_pd(wx, factor, p);
        // Flags lanes where p plus the nudged residual rounds away from p. The unordered compare
        // also flags NaN.
        const __m256d moved = _mm256_cmp_pd(_mm256_fmadd_pd(r, nudge, p), p, _CMP_NEQ_UQ);
        // Shifting left by 63 moves the lowest significand bit into the sign bit, which movemask
        // reads.
        const __m256d odd = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(p), 63));
        // All four products are stored first. A suspect group is then overwritten with all four
        // lanes redone, not only the suspect ones.
        _mm256_storeu_pd(weights + t, p);
        if (__builtin_expect(_mm256_movemask_pd(_mm256_and_pd(odd, moved)) != 0, 0))
            for (std::size_t k = t; k < t + 4; ++k)
                weights[k] = RedoProduct(taps[k].weight, wy);
    }
    // The last zero to three taps take the extended product directly.
    for (; t < count; ++t)
        weights[t] = ExtendedProduct(taps[t].weight, wy);
}

} // namespace
#endif

// Nothing is checked here. The caller must already have seen FusedProductsAvailable and
// FitsFusedProducts hold.
void MultiplyWeightsFused(const TColumnTap* taps, std::size_t count, double wy, double* weights)
{
#if defined(__x86_64__) || defined(__i386__)
    MultiplyWeightsAvx2(taps, count, wy, weights);
#else
    MultiplyWeightsFusedPortable(taps, count, wy, weights);
#endif
}

} // namespace redumiro
