/*
 * Builds each process-wide memo once, on first use: weight sums capped at 8 MiB, terms at 24 MiB.
 */
#include "SizeMemo.h"

namespace redumiro {

TSizeMemo<TWeightSums>& WeightSumsMemo()
{
    static TSizeMemo<TWeightSums> memo(std::size_t{8} << 20);
    return memo;
}

TSizeMemo<TSizeTerms>& SizeTermsMemo()
{
    static TSizeMemo<TSizeTerms> memo(std::size_t{24} << 20);
    return memo;
}

} // namespace redumiro
