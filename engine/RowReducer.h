// The resampler's arithmetic, one source row at a time: the per-axis footprints, the four sums of
// every destination cell, and the destination rows written from them.
#pragma once

#include "FusedSums.h"
#include "ReductionTypes.h"
#include "TBitmap.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace redumiro {

struct TSizeTerms;
struct TWeightSums;

// ReduceBitmap's arithmetic, fixed to the bit (see ReduceBitmap.h), split so that rows can come
// from a decoder as they are decoded and destination rows can be shared out between threads.
//
// Every destination cell receives its additions in the order of the plain algorithm: source rows
// top to bottom, and within a row source pixels left to right. The cells of one destination row
// are independent of each other, so several cells' chains of additions are kept in flight at
// once without changing any cell's order: on the scalar road the columns are walked in four
// interleaved stretches, on a vector road (FusedSums.h) neighbouring cells share a vector.
//
// Only the destination rows that source rows are still reaching have sums: two at a time (per
// band), each zeroed when its first source row comes and written out as soon as its last one has
// been spread. Nothing of the size of the whole destination is allocated or touched.
//
// What depends on the sizes alone - the footprints, the taps, the tabulated weights and, once one
// reducer has accumulated every source row, the weight sums of the cells - is memoised for later
// reducers of the same sizes (EngineState.h): a folder of photos from one camera works it out
// once, and later photos add only the three colour sums.
//
// Rows are named by what they belong to: a source row (a scan line of the picture being
// reduced), a destination row (a row of cells, and of the destination bitmap), and a weight-table
// row (the tabulated weights of one vertical weight).
class TRowReducer {
public:
    // Works out the scales and the per-size terms (or takes them from the memo). Finished destination rows are written into `destination` (sized by the caller
    // and 24 bits; null drops them). A source with a zero dimension raises EZeroDivide (EInvalidOp
    // for 0 / 0) before anything is allocated; memory that cannot be had raises EOutOfMemory.
    TRowReducer(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t destinationWidth,
                std::int32_t destinationHeight, TBitmap* destination = nullptr);
    // Memoises the weight sums for later reducers of the same sizes when every source row has
    // reached every destination row it reaches.
    ~TRowReducer();
    TRowReducer(const TRowReducer&) = delete;
    TRowReducer& operator=(const TRowReducer&) = delete;

    std::int32_t SourceWidth() const { return SourceWidth_; }
    std::int32_t SourceHeight() const { return SourceHeight_; }
    std::int32_t DestinationWidth() const { return DestinationWidth_; }
    std::int32_t DestinationHeight() const { return DestinationHeight_; }

    // Source rows [first, second) whose footprints reach destination rows [bandBegin, bandEnd).
    std::pair<std::int32_t, std::int32_t> SourceRowsReaching(std::int32_t bandBegin, std::int32_t bandEnd) const;

    // Spreads `sourceRow` (SourceWidth() pixels, blue-green-red) over the destination rows in
    // the band [bandBegin, bandEnd) that its footprint reaches, and writes those of them it
    // finishes. Within one band the source rows must come top to bottom; bands that do not
    // overlap may run on separate threads.
    void AccumulateSourceRow(const std::uint8_t* scanLine, std::int32_t sourceRow, std::int32_t bandBegin,
                             std::int32_t bandEnd);
    void AccumulateSourceRow(const std::uint8_t* scanLine, std::int32_t sourceRow)
    {
        AccumulateSourceRow(scanLine, sourceRow, 0, DestinationHeight_);
    }

    // Writes the destination rows that no source row reaches (only when the destination is taller
    // than the source): their cells come out pure red. Call once, after the source rows.
    void WriteUnreachedRows();

    // True when the weight sums came from the memo (an earlier reducer of the same sizes).
    bool ReusesWeightSums() const { return KnownWeights != nullptr; }

    // True when the per-size terms came from the memo.
    bool ReusesSizeTerms() const { return ReusedTerms; }

    // The process-wide memos and the calling thread's recycled scratch (EngineState.h).
    static void ForgetMemos();
    static void ReleaseRecycledBuffers();

    // The road the sums take (ChosenSumsRoad(), or the scalar road where the footprints do not
    // suit a vector road).
    TSumsRoad SumsRoad() const;

    // Vector steps (each for SumsRoadLanes cells) a whole reduction takes: one per group of lanes
    // and step, for every source row's spread over a destination row (0 on the scalar road). For
    // measurements: SumsRedoneSteps against it is the share of steps redone.
    std::int64_t VectorSteps() const;

    // True when the weights wx x wy were worked out once per distinct vertical weight, before
    // the rows came (the usual case: few distinct ones), rather than row by row.
    bool TabulatesRowWeights() const;

private:
    TCellSums* TakeRowSums(std::int32_t destinationRow);
    void FinishDestinationRow(std::int32_t destinationRow);
    void SpreadOverDestinationRow(const std::uint8_t* scanLine, TCellSums* sums, double wy,
                                  std::int32_t weightTableRow);
    const double* RowWeights(double wy, std::int32_t weightTableRow) const;
    void WriteDestinationRow(std::uint8_t* scanLine, std::int32_t destinationRow, const TCellSums* sums) const;
    bool AllRowsSpread() const;
    void MemoiseWeightSums() const;

    std::int32_t SourceWidth_, SourceHeight_, DestinationWidth_, DestinationHeight_;
    TBitmap* Destination;
    std::shared_ptr<const TSizeTerms> Terms;
    bool ReusedTerms = false;
    // The roads asked for when the terms were looked up: the key the weight sums are memoised under.
    bool FusedAsked;
    TSumsRoad RoadAsked;
    // Weight sums from the memo (TSizeTerms::rowCells per destination row), or none: they are
    // then gathered here, row by row as destination rows finish (when small enough to memoise).
    std::shared_ptr<const TWeightSums> KnownWeights;
    std::shared_ptr<TWeightSums> GatheredWeights;
    // Sums of the destination rows in progress; finished rows give theirs back for the next.
    std::vector<TCellSums*> DestinationRowSums;
    std::vector<std::unique_ptr<TCellSums[]>> SumsStore;
    std::vector<TCellSums*> FreeSums;
    std::mutex SumsMutex;
    // Source rows spread over each destination row so far.
    std::vector<std::int32_t> SourceRowsSpread;
};

} // namespace redumiro
