// The reduction's plan: everything that depends on the sizes (and the roads) alone, worked out
// before any source row comes and shared, read only, by the bands of every reducer of those
// sizes (SizeMemo.h keeps it for later photos).
#pragma once

#include "FusedSums.h"
#include "HugePages.h"
#include "ReductionTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace redumiro {

// Everything that depends on the sizes (and the roads) alone.
struct TSizeTerms {
    // Footprint of every source row.
    std::vector<TSpan> rows;
    // Every source pixel's contributions to destination columns. On the scalar road stretch by
    // stretch interleaved, padding taps adding nothing to a spare cell past the end of each row;
    // on a vector road group by group of lanes, step by step, padding taps adding nothing to
    // their own lane's cell.
    std::vector<TColumnTap> taps;
    TSumsRoad road = TSumsRoad::scalar;
    // A vector road's steps: where each pair of steps' pixels is read and how far the read is
    // shifted, and how many steps each group of lanes takes (see TLaneWork).
    std::vector<std::int32_t> laneGather, groupSteps;
    std::vector<std::int64_t> laneShift;
    // Cells per destination row: the destination width + 1 (the last one is the spare), rounded
    // up to whole groups of lanes on a vector road.
    std::size_t rowCells = 1;
    // Whether this processor and these footprints let the weights come from MultiplyWeightsFused.
    bool fusedWeights = false;
    // The weights wx x wy of every tap for each distinct wy, one row of taps.size() per wy, and
    // for each source row the table rows of its two wy (-1: not tabulated, worked out per row).
    std::vector<double, THugePages<double>> tabulatedWeights;
    std::vector<std::array<std::int32_t, 2>> tableRows;
    // How many source rows reach each destination row.
    std::vector<std::int32_t> reaching;

    std::size_t Bytes() const
    {
        return rows.capacity() * sizeof(TSpan) + taps.capacity() * sizeof(TColumnTap) +
               (laneGather.capacity() + groupSteps.capacity() + reaching.capacity()) * sizeof(std::int32_t) +
               laneShift.capacity() * sizeof(std::int64_t) +
               tabulatedWeights.capacity() * sizeof(double) + tableRows.capacity() * sizeof(tableRows[0]);
    }
};

// Works out the plan of reducing sourceWidth x sourceHeight to destinationWidth x
// destinationHeight with the sums on `road` (or the scalar road, where the footprints do not suit
// it). A zero source size raises EZeroDivide or EInvalidOp; memory raises std::bad_alloc.
std::shared_ptr<TSizeTerms> WorkOutSizeTerms(std::int32_t sourceWidth, std::int32_t sourceHeight,
                                             std::int32_t destinationWidth, std::int32_t destinationHeight,
                                             TSumsRoad road);

// The weights wx x wy of every tap of `terms` for one wy, into `weights` (terms.taps.size()).
void MultiplyWeights(const TSizeTerms& terms, double wy, double* weights);

// True when `cell` is one of `count` cells (0 to count - 1).
inline bool Inside(std::int32_t cell, std::int32_t count)
{
    return static_cast<std::uint32_t>(cell) < static_cast<std::uint32_t>(count);
}

} // namespace redumiro
