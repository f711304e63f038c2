// The resampler's arithmetic, one source row at a time: the per-axis footprints, the four sums of
// every destination cell, and the destination rows written from them.
#pragma once

#include "FusedSums.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace redumiro {

// Sums of one destination cell, kept together so that one source pixel touches one place.
struct TCellSums {
    double red = 0;
    double green = 0;
    double blue = 0;
    double weight = 0;
};

// One source pixel's contribution to one destination column: which column, where the pixel
// starts in a scan line, and its horizontal weight.
struct TColumnTap {
    std::int32_t cell;
    std::int32_t offset;
    double weight;
};

// Where the footprint of one source row (or column) falls: the cell it starts in, the cell it
// ends in (the same one when it lies within a cell) and the weight of each.
struct TSpan {
    std::int32_t cell0 = 0;
    std::int32_t cell1 = 0;
    double weight0 = 0;
    double weight1 = 0;
};

// ReduceBitmap's arithmetic, fixed to the bit (see ReduceBitmap.h), split so that rows can come
// from a decoder as they are decoded and destination rows can be shared out between threads.
//
// Every destination cell receives its additions in the order of the plain algorithm: source rows
// top to bottom, and within a row source pixels left to right. The cells of one destination row
// are independent of each other, so several cells' chains of additions are kept in flight at
// once without changing any cell's order: on the x87 road the columns are walked in four
// interleaved stretches, on a vector road (FusedSums.h) neighbouring cells share a vector.
//
// The weight sums of the cells depend on the sizes alone, not on the pixels: once one reducer
// has accumulated every source row, they are kept (a few sizes per process, shared between
// threads), and a later reducer of the same sizes adds only the three colour sums.
class TRowReducer {
public:
    // Works out the scales and per-column terms and allocates zeroed sums. A source with a zero
    // dimension raises EZeroDivide (EInvalidOp for 0 / 0) before anything is allocated; sums
    // that cannot be allocated raise EOutOfMemory. Sums of earlier reducers on the same thread
    // are reused when they are small enough to have been kept.
    TRowReducer(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t destinationWidth,
                std::int32_t destinationHeight);
    // Keeps the weight sums for later reducers of the same sizes when every source row has
    // reached every destination row it reaches.
    ~TRowReducer();
    TRowReducer(const TRowReducer&) = delete;
    TRowReducer& operator=(const TRowReducer&) = delete;

    std::int32_t SourceWidth() const { return SourceWidth_; }
    std::int32_t SourceHeight() const { return SourceHeight_; }
    std::int32_t DestinationWidth() const { return DestinationWidth_; }
    std::int32_t DestinationHeight() const { return DestinationHeight_; }

    // Source rows [first, second) whose footprints reach destination rows [firstRow, endRow).
    std::pair<std::int32_t, std::int32_t> SourceRowsReaching(std::int32_t firstRow, std::int32_t endRow) const;

    // Spreads source row `row` (SourceWidth() pixels, blue-green-red) over the destination rows
    // in [firstRow, endRow) that its footprint reaches. Within one band of destination rows the
    // source rows must come top to bottom; bands that do not overlap may run on separate threads.
    void AccumulateSourceRow(const std::uint8_t* scanLine, std::int32_t row, std::int32_t firstRow,
                             std::int32_t endRow);
    void AccumulateSourceRow(const std::uint8_t* scanLine, std::int32_t row)
    {
        AccumulateSourceRow(scanLine, row, 0, DestinationHeight_);
    }

    // True when the weight sums came from an earlier reducer of the same sizes.
    bool ReusesWeightSums() const { return KnownWeights != nullptr; }

    // The road the sums take (ChosenSumsRoad(), or x87 where the footprints do not suit a
    // vector road).
    TSumsRoad SumsRoad() const { return Road_; }

    // True when the weights wx x wy were worked out once per distinct vertical weight, before
    // the rows came (the usual case: few distinct ones), rather than row by row.
    bool TabulatesRowWeights() const { return !TableRows.empty(); }

    // Writes destination row `row` (DestinationWidth() pixels, blue-green-red) from its sums.
    void WriteDestinationRow(std::uint8_t* scanLine, std::int32_t row) const;

private:
    void SpreadOverDestinationRow(const std::uint8_t* scanLine, std::int32_t row, double wy,
                                  std::int32_t tableRow);
    void MultiplyWeights(double wy, double* weights) const;
    const double* RowWeights(double wy, std::int32_t tableRow) const;
    void TabulateRowWeights();
    bool AllRowsSpread() const;
    void KeepWeightSums() const;
    void LayOutTaps(const std::vector<TSpan>& columns);
    void LayOutLanes(const std::vector<TColumnTap>& byColumn, const std::vector<std::size_t>& firstTap);

    std::int32_t SourceWidth_, SourceHeight_, DestinationWidth_, DestinationHeight_;
    double ScaleX = 0, ScaleY = 0, HalfScaleX = 0, HalfScaleY = 0, ReachX = 0, ReachY = 0;
    // Footprint of every source row.
    std::vector<TSpan> Rows;
    // Every source pixel's contributions to destination columns. On the x87 road stretch by
    // stretch interleaved, padding taps adding nothing to a spare cell past the end of each row;
    // on a vector road group by group of lanes, step by step, padding taps adding nothing to
    // their own lane's cell.
    std::vector<TColumnTap> Taps;
    TSumsRoad Road_ = TSumsRoad::x87;
    // A vector road's steps: where each tap's pixel is read and how far it is shifted, and how
    // many steps each group of lanes takes (see TLaneWork).
    std::vector<std::int32_t> LaneGather, LaneShift, GroupSteps;
    // Cells per destination row in Sums: DestinationWidth() + 1 (the last one is the spare),
    // rounded up to whole groups of lanes on a vector road.
    std::size_t RowCells_ = 1;
    std::vector<TCellSums> Sums;
    // Whether this processor and these footprints let the weights come from MultiplyWeightsFused.
    bool FusedWeights = false;
    // The weights wx x wy of every tap for each distinct wy, one row of Taps.size() per wy, and
    // for each source row the table rows of its two wy (-1: not tabulated, worked out per row).
    std::vector<double> TabulatedWeights;
    std::vector<std::array<std::int32_t, 2>> TableRows;
    // Weight sums of earlier reducers of the same sizes (DestinationWidth() + 1 per row), or
    // none: the sums then gather them as the rows come.
    std::shared_ptr<const std::vector<double>> KnownWeights;
    // Source rows spread over each destination row so far, and how many reach it in all.
    std::vector<std::int32_t> Spread, Reaching;
};

} // namespace redumiro
