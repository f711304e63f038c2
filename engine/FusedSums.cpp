/*
 * Chooses which road the destination cells' sums take and passes one row's work to that road's
 * vector body. Each instruction set is probed once and the result cached. ChosenSumsRoad then
 * picks the fastest available road under the process-wide cap set by LimitSumsRoad.
 * AccumulateLanes dispatches to the AVX-512, AVX2 or NEON body, and the redone-step counter is
 * read only for measurements.
 */
#include "FusedSums.h"

#include <atomic>

namespace redumiro {

namespace {
std::atomic<TSumsRoad> fastestAllowed{TSumsRoad::avx512};

#if defined(__x86_64__) || defined(__i386__)
constexpr bool kX86 = true;
#else
constexpr bool kX86 = false;
#endif
} // namespace

bool SumsRoadAvailable(TSumsRoad road)
{
#if defined(__x86_64__) || defined(__i386__)
    // AVX2 without FMA counts as absent, and AVX-512 is accepted only on top of both.
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    // The processor's flag alone is not enough: the system must save the wide registers too,
    // which the compiler's check looks at as well.
    static const bool avx512 = avx2 && __builtin_cpu_supports("avx512f");
#else
    constexpr bool avx2 = false, avx512 = false;
#endif
    switch (road) {
    case TSumsRoad::scalar:
        return true;
    case TSumsRoad::avx2:
        return avx2;
    case TSumsRoad::avx512:
        return avx512;
    case TSumsRoad::neon:
        // Every arm64 processor has Advanced SIMD with its fused multiply-add.
#if defined(__aarch64__)
        return true;
#else
        return false;
#endif
    }
    // Reached only for a value outside the enumerators.
    return false;
}

TSumsRoad ChosenSumsRoad()
{
    const TSumsRoad cap = fastestAllowed.load(std::memory_order_relaxed);
    if (cap == TSumsRoad::scalar)
        return TSumsRoad::scalar;
    // Off x86, any cap other than scalar means NEON where it exists.
    if (!kX86)
        return SumsRoadAvailable(TSumsRoad::neon) ? TSumsRoad::neon : TSumsRoad::scalar;
    // Example: with the cap at avx2 on an AVX-512 machine, this test fails and the next line
    // returns avx2.
    if (cap == TSumsRoad::avx512 && SumsRoadAvailable(TSumsRoad::avx512))
        return TSumsRoad::avx512;
    if (SumsRoadAvailable(TSumsRoad::avx2))
        return TSumsRoad::avx2;
    return TSumsRoad::scalar;
}

void LimitSumsRoad(TSumsRoad fastest)
{
    fastestAllowed.store(fastest, std::memory_order_relaxed);
}

int SumsRoadLanes(TSumsRoad road)
{
    switch (road) {
    case TSumsRoad::avx2:
        return 4;
    case TSumsRoad::avx512:
        return 8;
    case TSumsRoad::neon:
        return 2;
    case TSumsRoad::scalar:
        break;
    }
    return 1;
}

namespace detail {
// Count of steps redone in extended precision, read below with a relaxed atomic load.
long long redoneSteps = 0;
}

long long SumsRedoneSteps()
{
    return __atomic_load_n(&detail::redoneSteps, __ATOMIC_RELAXED);
}

void AccumulateLanes(TSumsRoad road, const TLaneWork& work)
{
#if defined(__x86_64__) || defined(__i386__)
    // Every road but avx512 goes to the AVX2 body here, so the scalar road must not be passed.
    if (road == TSumsRoad::avx512)
        AccumulateLanesAvx512(work);
    else
        AccumulateLanesAvx2(work);
#elif defined(__aarch64__)
    (void)road;
    AccumulateLanesNeon(work);
#else
    (void)road;
    (void)work;
#endif
}

} // namespace redumiro
