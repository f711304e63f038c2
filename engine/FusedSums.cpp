#include "FusedSums.h"

#include <atomic>

namespace redumiro {

namespace {
std::atomic<TSumsRoad> fastestAllowed{TSumsRoad::avx512};
}

bool SumsRoadAvailable(TSumsRoad road)
{
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    // The processor's flag alone is not enough: the system must save the wide registers too,
    // which the compiler's check looks at as well.
    static const bool avx512 = avx2 && __builtin_cpu_supports("avx512f");
    switch (road) {
    case TSumsRoad::x87:
        return true;
    case TSumsRoad::avx2:
        return avx2;
    case TSumsRoad::avx512:
        return avx512;
    }
    return false;
}

TSumsRoad ChosenSumsRoad()
{
    const TSumsRoad cap = fastestAllowed.load(std::memory_order_relaxed);
    if (cap == TSumsRoad::avx512 && SumsRoadAvailable(TSumsRoad::avx512))
        return TSumsRoad::avx512;
    if (cap != TSumsRoad::x87 && SumsRoadAvailable(TSumsRoad::avx2))
        return TSumsRoad::avx2;
    return TSumsRoad::x87;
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
    case TSumsRoad::x87:
        break;
    }
    return 1;
}

namespace detail {
long long redoneSteps = 0;
}

long long SumsRedoneSteps()
{
    return __atomic_load_n(&detail::redoneSteps, __ATOMIC_RELAXED);
}

void AccumulateLanes(TSumsRoad road, const TLaneWork& work)
{
    if (road == TSumsRoad::avx512)
        AccumulateLanesAvx512(work);
    else
        AccumulateLanesAvx2(work);
}

} // namespace redumiro
