// The colour and weight sums of destination cells with vector fused multiply-adds where the
// processor has them: the same doubles as the extended-precision steps, to the bit.
#pragma once

#include <cstdint>

namespace redumiro {

// How the sums are added up. Vector roads take several neighbouring cells of a destination row
// at once (one lane each); every road gives the same doubles.
enum class TSumsRoad {
    scalar,  // one cell at a time in extended precision (ExtendedSteps.h), the portable road
    avx2,    // four cells at a time (x86 with AVX2 and FMA)
    avx512,  // eight cells at a time (x86 with AVX-512 F)
    neon,    // two cells at a time (arm64's Advanced SIMD)
};

// True when this processor has the instructions of `road` (always for the scalar road).
bool SumsRoadAvailable(TSumsRoad road);

// The fastest road this processor has, no faster than the limit set below.
TSumsRoad ChosenSumsRoad();

// Caps the roads reducers choose from (TSumsRoad::avx512: no cap on x86; any vector road: none
// on arm64; TSumsRoad::scalar: the scalar road), so that the slower roads other machines take can
// be checked on any machine. Not for use while a reduction runs.
void LimitSumsRoad(TSumsRoad fastest);

// Cells of a destination row taken at once on `road`.
int SumsRoadLanes(TSumsRoad road);

// One source row spread over one destination row on a vector road. The row's cells are four
// doubles each (red, green, blue, weight), in groups of SumsRoadLanes cells; each group walks its
// own number of steps, and at step k lane l adds the k-th pixel of cell l of the group (a pixel
// of weight 0 where the cell has fewer). Steps go in pairs, whose pixels are neighbours in the
// scan line: per pair and lane, eight bytes are read at the `gather` position and shifted right
// by `shift` bits, leaving the first step's pixel in the lowest three bytes (blue first) and the
// second's in the next three. `weights` has one weight per step and lane.
struct TLaneWork {
    double* sums;
    const std::uint8_t* scanLine;
    const std::int32_t* gather;
    const std::int64_t* shift;
    const double* weights;
    const std::int32_t* groupSteps;
    std::int32_t groups;
    // Whether the weight sums are added too (not when they are known from an earlier photo).
    bool addWeights;
};

// Every step of `work` stores round_to_double(c * w + S) with the sum rounded first to a 64-bit
// significand, exactly as ExtendedMultiplyAdd gives it (ExtendedSum, S + w, for the weights).
// Requires the road to be available, every sum +0 or positive, and every weight +0 or between
// 2^-500 and 2^500.
void AccumulateLanes(TSumsRoad road, const TLaneWork& work);

// Steps redone in extended precision since the process started (for measurements).
long long SumsRedoneSteps();

// The vector roads' bodies, one per instruction set (separate files built for them, each only
// for its processor).
void AccumulateLanesAvx2(const TLaneWork& work);
void AccumulateLanesAvx512(const TLaneWork& work);
void AccumulateLanesNeon(const TLaneWork& work);

namespace detail {
extern long long redoneSteps;
}

} // namespace redumiro
