// The resampler's steps that are done one value at a time in extended precision (the x87 unit,
// or TSoftExtended where there is none; extended.h): the scales, the footprints, the weights,
// the sums of the one-cell-at-a-time road, and the destination pixels. Fixed to the bit; the
// vector roads (FusedSums.h, FusedProducts.h) give the same doubles and come back here for the
// rare steps they cannot vouch for.
#pragma once

#include "ReductionTypes.h"

#include <cstddef>
#include <cstdint>

namespace redumiro {

// One axis's terms, each stored as a double: scale = destination / source (divided in extended
// precision), halfScale = scale x 0.5, reach = halfScale + 0.5. A zero source size raises
// EZeroDivide (EInvalidOp for 0 / 0).
struct TAxisScales {
    double scale, halfScale, reach;
};
TAxisScales AxisScales(std::int32_t destinationSize, std::int32_t sourceSize);

// The footprint of source row or column `index`: start = index x scale (stored), cell0 =
// Trunc(start), cell1 = Trunc(start + scale) with the sum unrounded, centre = start + halfScale
// (stored), and each cell's weight reach - |centre - (cell + 0.5)| (weight1 only when cell1 is
// another cell).
TSpan Footprint(std::int32_t index, const TAxisScales& axis);

// wx x wy, the product in extended precision, stored.
double ExtendedProduct(double wx, double wy);
// weights[t] = ExtendedProduct(taps[t].weight, wy) for `count` taps.
void MultiplyWeightsExtended(const TColumnTap* taps, std::size_t count, double wy, double* weights);

// One step of a cell's colour sum, value x weight + sum, and of its weight sum, sum + weight:
// extended precision, stored.
double ExtendedMultiplyAdd(double value, double weight, double sum);
double ExtendedSum(double sum, double weight);

// How the vector roads redo the steps they cannot vouch for: with the build's extended type
// (the default) or always in software (TSoftExtended; where the software type cannot be built,
// the build's type all the same). Both give the same doubles; on x86 the switch lets tests check
// the software redo, which is the only one on other processors. Process-wide, not for use while
// a reduction runs.
void RedoStepsInSoftware(bool software);
// The redo's steps, by that switch: ExtendedProduct, ExtendedMultiplyAdd and ExtendedSum in the
// type it chooses.
double RedoProduct(double wx, double wy);
double RedoMultiplyAdd(double value, double weight, double sum);
double RedoSum(double sum, double weight);

// AddSample for every tap of one source row, one cell at a time: each tap adds its pixel
// (`scanLine` + offset, blue-green-red) times its weight to the colour sums of `sums`[cell], and
// its weight to the weight sum when `addWeights`.
void AddSamples(TCellSums* sums, const TColumnTap* taps, const double* weights, std::size_t count,
                const std::uint8_t* scanLine, bool addWeights);

// Writes one destination pixel (blue, green, red) from its cell's colour sums and weight sum:
// pure red for a weight <= 0.000001 (compared in extended precision), otherwise each channel
// Trunc(sum / weight + 0.5) with the quotient and the sum unrounded, capped at 255.
void WriteCellExtended(std::uint8_t* pixel, const TCellSums& sums, double weight);

// The largest double that is <= 0.000001 in extended precision: a weight sum is at most that
// exactly when the extended comparison finds it so.
double RedLimit();

} // namespace redumiro
