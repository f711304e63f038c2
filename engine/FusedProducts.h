// The per-tap weights wx * wy of one destination row with fused multiply-adds where the processor
// has them: the same doubles as the extended-precision product (ExtendedProduct), to the bit.
#pragma once

#include "ReductionTypes.h"

#include <cstddef>

namespace redumiro {

// True when this processor runs MultiplyWeightsFused (x86 with AVX2 and FMA, or arm64) and the
// fused road has not been switched off.
bool FusedProductsAvailable();

// Switches the fused road off (or back on) for the whole process, so that the extended-precision
// road that machines without a fused multiply-add take can be checked on any machine. Not for use
// while a reduction runs.
void SetFusedProductsEnabled(bool enabled);

// True for the weights MultiplyWeightsFused takes as either factor: +0, or finite between 2^-250
// and 2^250 (real footprints always are), so that no product or residual leaves the normal range.
bool FitsFusedProducts(double weight);

// weights[t] = round_to_double(taps[t].weight * wy) with the product rounded first to a 64-bit
// significand, exactly as ExtendedProduct gives it. Requires FusedProductsAvailable() and
// FitsFusedProducts for wy and every tap's weight.
//
// How: the product rounded once (p) and its error (r = fma(wx, wy, -p)) are both exact doubles.
// Rounding first to 64 bits changes the result only when it lands on the midpoint p +- h (h: half
// a unit of p) and that midpoint then goes to the even neighbour: p must be odd and |r| within
// half a 64-bit unit (h * 2^-11) of h. Such products, found with a margin (|r| * (1 + 2^-10)
// moves p to a neighbour only from |r| > h / (1 + 2^-10), about h * 2^-11 below that band), are
// redone in extended precision (RedoProduct).
void MultiplyWeightsFused(const TColumnTap* taps, std::size_t count, double wy, double* weights);

// The same steps one product at a time with the standard library's fma: what arm64 runs (its fma
// is one instruction). Any processor computes it right, slowly where fma is a library routine.
void MultiplyWeightsFusedPortable(const TColumnTap* taps, std::size_t count, double wy, double* weights);

} // namespace redumiro
