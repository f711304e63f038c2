// The body of the vector roads of FusedSums.h, written once over a small set of vector
// operations `V` that FusedSumsAvx2.cpp, FusedSumsAvx512.cpp and FusedSumsNeon.cpp supply (each
// includes its processor's intrinsics first). Included by those files only, each built for its
// instruction set; everything here has internal linkage, so that no function built with wide
// instructions can stand in for another file's copy.
//
// Why the fused multiply-add can be trusted, and when it cannot
// --------------------------------------------------------------
// The scalar road stores, at every step of a cell, RN53(RN64(c * w + S)): c a byte (0 to 255, or 1
// for the weight sum), w a weight and S the sum so far, both doubles, >= 0; the product c * w has
// at most 61 significant bits, so extended precision forms it exactly and rounds once, the sum, to 64
// bits, and storing rounds that to a double. RN64 and RN53 round to nearest, ties to even. One
// fused multiply-add gives s = RN53(x), x = c * w + S, rounded once.
//
// (1) Where the two can differ. Every midpoint between two neighbouring doubles has a 54-bit
// significand, so it is a 64-bit number; hence no midpoint lies strictly between x and RN64(x),
// and RN53 (constant between neighbouring midpoints) gives the same for both unless RN64(x) is
// itself a midpoint M and x != M. Then M lies between s and its neighbour on x's side, and
// RN53(M) is the even one of the two: the results differ exactly when, besides, s is odd. An odd
// s is no power of two, so with u = ulp(s) both neighbours lie u away, M = s +- u/2, and the
// 64-bit numbers next to M are u * 2^-11 away from it: RN64(x) = M needs |x - M| <= u * 2^-12. So
// a step can differ only if
//         s is odd  and  |e| >= u/2 * (1 - 2^-11),   e = x - s  (and |e| <= u/2 always).
// The band reaches its edge: x = M -+ u * 2^-12 is a 64-bit tie that goes to M (M's 64-bit
// significand is even), and the double rounding then moves the result.
//
// (2) The residual. e is worked out from exact pieces: ph = RN53(c * w) and pl = c * w - ph
// (fma(c, w, -ph): exact, the error of a product is a double); a = max(S, ph), b = min(S, ph),
// so x = a + b + pl with 0 <= b <= a and |pl| <= ulp(a)/2. Then a/2 <= s <= 2a: x >= a - ulp(a)/2
// rounds to no less than a/2, and x <= 2a + ulp(a)/2 rounds to no more than 2a (the doubles next
// to 2a are 2 ulp(a) apart). By Sterbenz's lemma d = a - s is exact, and e = d + b + pl exactly.
// |d + b| = |e - pl| <= u/2 + ulp(a)/2 <= 1.5 u (s >= a/2 makes ulp(a) <= 2u), so q = RN53(d + b)
// is off by at most u * 2^-52, and e' = RN53(q + pl) (|q + pl| < u) by at most u * 2^-54 more:
// |e' - e| < u * 2^-51. This holds wherever the sum starts: for S = 0 (a = ph, b = 0), for S far
// below the product (where S - s would not be exact, while ph - s is) and for S far above it.
// Every value stays far inside the normal range because weights are 0 or between 2^-500 and
// 2^500, so no step underflows. For the weight sum (c = 1) pl is 0 and e' = (a - s) + b is
// Fast2Sum's exact error.
//
// (3) The test. With k = 1 + 2^-11 + 2^-20, a step is suspect when s is odd and
// RN53(s + e' * k) != s, one fused multiply-add; for odd s that is |e'| * k >= u/2. Every step
// of the band of (1) is suspect: (1 - 2^-11) * k = 1 + 3 * 2^-22 - 2^-31 > 1 + 2^-21, so
//         |e'| * k >= (u/2 * (1 - 2^-11) - u * 2^-51) * k > u/2 * (1 + 2^-21) - u * 2^-50 > u/2.
// No test is missed; a suspect step is redone in extended precision (ExtendedSteps.h: the x87
// unit, or the software type where there is none) from the sums before the step,
// which is the defining computation, so it cannot need anything more. Steps that are suspect
// without differing only cost time: on photos about 3 in 10,000 lane steps have one.
#pragma once

#include "ExtendedSteps.h"
#include "FusedSums.h"

#include <cstdint>

namespace redumiro {
namespace {

// k above: the suspect test's margin over the edge of the band.
constexpr double kBandNudge = 1 + 0x1p-11 + 0x1p-20;

// One step of one colour channel for every lane: the fused sum s, with the residual worked out
// the short way, d = S - s and e' = fma(c, w, d) = RN53(x - s). That is (2)'s accuracy and more
// (off by at most u * 2^-54) whenever d is exact, which Sterbenz's lemma gives for S <= s <= 2S,
// that is s <= 2S (s >= S always, c * w being >= 0). Lanes outside that (a sum still small next
// to the product: the first pixels of a cell) are marked `unsure`, and their step is checked
// again with FullyCheckedStep.
template <class V>
inline typename V::D FusedStep(typename V::D sum, typename V::D value, typename V::D weight, typename V::D nudge,
                               typename V::M& unsure, typename V::M& suspect)
{
    using D = typename V::D;
    const D s = V::FusedMultiplyAdd(value, weight, sum);
    const D residual = V::FusedMultiplyAdd(value, weight, V::Subtract(sum, s));
    unsure = V::Or(unsure, V::Greater(s, V::Add(sum, sum)));
    suspect = V::Or(suspect, V::Suspect(s, residual, nudge));
    return s;
}

// The residual of (2), good wherever the sum starts.
template <class V>
inline typename V::M FullyCheckedStep(typename V::D sum, typename V::D s, typename V::D value, typename V::D weight,
                                      typename V::D nudge)
{
    using D = typename V::D;
    const D high = V::Multiply(value, weight);
    const D low = V::FusedMultiplySubtract(value, weight, high);
    const D larger = V::Max(sum, high);
    const D smaller = V::Min(sum, high);
    const D residual = V::Add(V::Add(V::Subtract(larger, s), smaller), low);
    return V::Suspect(s, residual, nudge);
}

// The weight sum: S + w, whose residual Fast2Sum gives exactly.
template <class V>
inline typename V::D WeightStep(typename V::D sum, typename V::D weight, typename V::D nudge, typename V::M& suspect)
{
    using D = typename V::D;
    const D s = V::Add(sum, weight);
    const D residual = V::Add(V::Subtract(V::Max(sum, weight), s), V::Min(sum, weight));
    suspect = V::Or(suspect, V::Suspect(s, residual, nudge));
    return s;
}

// The four sums of every lane of a group: red, green, blue, weight.
template <class V>
struct TGroupSums {
    typename V::D red, green, blue, weight;
};

// A step with a suspect lane, done again for every lane in extended precision, as the scalar road
// does it. Everything comes and goes by value, so that the sums of the hot loop never need a
// place in memory.
template <class V>
__attribute__((noinline, cold)) TGroupSums<V> RedoStep(TGroupSums<V> sums, typename V::D red, typename V::D green,
                                                      typename V::D blue, typename V::D weight, bool addWeights)
{
    constexpr int L = V::kLanes;
    __atomic_fetch_add(&detail::redoneSteps, 1, __ATOMIC_RELAXED);
    alignas(64) double before[4][L];
    alignas(64) double value[3][L];
    alignas(64) double w[L];
    V::Store(before[0], sums.red);
    V::Store(before[1], sums.green);
    V::Store(before[2], sums.blue);
    V::Store(before[3], sums.weight);
    V::Store(value[0], red);
    V::Store(value[1], green);
    V::Store(value[2], blue);
    V::Store(w, weight);
    for (int ch = 0; ch < 3; ++ch)
        for (int l = 0; l < L; ++l)
            before[ch][l] = RedoMultiplyAdd(value[ch][l], w[l], before[ch][l]);
    if (addWeights)
        for (int l = 0; l < L; ++l)
            before[3][l] = RedoSum(before[3][l], w[l]);
    return {V::Load(before[0]), V::Load(before[1]), V::Load(before[2]), V::Load(before[3])};
}

// One step of every lane of a group, from its pixel (blue in the lowest byte).
template <class V, bool AddWeights>
inline void GroupStep(TGroupSums<V>& sums, typename V::I pixel, const double* weights, typename V::D nudge)
{
    using D = typename V::D;
    using M = typename V::M;
    const D red = V::template Byte<16>(pixel);
    const D green = V::template Byte<8>(pixel);
    const D blue = V::template Byte<0>(pixel);
    const D weight = V::Load(weights);
    M unsure = V::NoLane();
    M suspect = V::NoLane();
    TGroupSums<V> next;
    next.red = FusedStep<V>(sums.red, red, weight, nudge, unsure, suspect);
    next.green = FusedStep<V>(sums.green, green, weight, nudge, unsure, suspect);
    next.blue = FusedStep<V>(sums.blue, blue, weight, nudge, unsure, suspect);
    next.weight = AddWeights ? WeightStep<V>(sums.weight, weight, nudge, suspect) : sums.weight;
    if (__builtin_expect(V::Any(V::Or(unsure, suspect)), 0)) {
        // Short residuals that cannot be trusted: all three again the long way (the weight
        // sum's is exact either way).
        if (V::Any(unsure)) {
            M checked = V::Or(FullyCheckedStep<V>(sums.red, next.red, red, weight, nudge),
                              FullyCheckedStep<V>(sums.green, next.green, green, weight, nudge));
            checked = V::Or(checked, FullyCheckedStep<V>(sums.blue, next.blue, blue, weight, nudge));
            if (AddWeights)
                WeightStep<V>(sums.weight, weight, nudge, checked);
            suspect = checked;
        }
        if (V::Any(suspect))
            next = RedoStep<V>(sums, red, green, blue, weight, AddWeights);
    }
    sums = next;
}

// Steps go in pairs: one read of eight bytes per lane brings both steps' pixels, which are
// neighbours in the scan line (a cell's pixels are).
template <class V, bool AddWeights>
inline void AccumulateGroups(const TLaneWork& work)
{
    constexpr int L = V::kLanes;
    const typename V::D nudge = V::Broadcast(kBandNudge);
    double* cells = work.sums;
    const std::int32_t* gather = work.gather;
    const std::int64_t* shift = work.shift;
    const double* weights = work.weights;
    for (std::int32_t g = 0; g < work.groups; ++g, cells += 4 * L) {
        // The sums stay in registers while the group's steps run.
        TGroupSums<V> sums;
        V::LoadCells(cells, sums.red, sums.green, sums.blue, sums.weight);
        const std::int32_t steps = work.groupSteps[g];
        for (std::int32_t k = 0; k < steps; k += 2, gather += L, shift += L) {
            const typename V::P pixels = V::ShiftRight(V::Gather(work.scanLine, V::LoadPositions(gather)), V::LoadShifts(shift));
            GroupStep<V, AddWeights>(sums, V::First(pixels), weights, nudge);
            weights += L;
            if (k + 1 < steps) {
                GroupStep<V, AddWeights>(sums, V::Second(pixels), weights, nudge);
                weights += L;
            }
        }
        V::StoreCells(cells, sums.red, sums.green, sums.blue, sums.weight);
    }
}

template <class V>
inline void AccumulateGroups(const TLaneWork& work)
{
    if (work.addWeights)
        AccumulateGroups<V, true>(work);
    else
        AccumulateGroups<V, false>(work);
}

} // namespace
} // namespace redumiro
