// Area-averaging resampler: fills a smaller bitmap with weighted averages of a larger one.
#pragma once

#include "TBitmap.h"
#include "TProgressBar.h"

#include <vector>

// The accumulation matrices live in TRowReducer (RowReducer.h), one cell's four sums together,
// and only for the destination rows that source rows are still reaching.

namespace redumiro {

// Fills `destination`, whose size the caller has set (it is not changed), from `source`. Both
// bitmaps are switched to 24 bits per pixel first, so the source stays converted.
//
// Equal sizes: the destination becomes a copy of the source and `progress` is not touched.
// Otherwise every destination pixel is the weighted average of the source pixels whose
// footprint (one source pixel scaled to destination units) reaches it; a source pixel reaches at
// most two columns and two rows. Weights are ReachX - |footprint centre - cell centre| per axis,
// so pixels near a cell's centre weigh more than those near its edges; channels round half up.
// The arithmetic is fixed to the bit: extended-precision intermediates, every named value rounded
// to double when stored, truncation toward zero. A cell no source pixel reaches (only when the
// destination is larger than the source) comes out pure red.
//
// `progress` (may be null): Min 0, Position 0, Max the source height, Step 1, then one StepIt per
// source row, always on the calling thread. Memory: the four sums of the destination rows in
// progress (two at a time per band), and per-size tables memoised for later photos of the same
// size (EngineState.h).
//
// The destination rows may be shared out in bands between `threads` threads (0: one per core,
// one only for small pictures); every cell gets the same additions in the same order whatever
// the number, so the result does not depend on it.
//
// Errors reach the caller: a source with a zero dimension and a different size raises
// EZeroDivide (or EInvalidOp for 0 / 0) before any allocation; memory that cannot be
// had raises EOutOfMemory. The destination may then be partly written.
void ReduceBitmap(TBitmap& source, TBitmap& destination, TProgressBar* progress);
void ReduceBitmap(TBitmap& source, TBitmap& destination, TProgressBar* progress, int threads);

// The bar as ReduceBitmap sets it up before its first source row (nothing when `progress` is
// null): Min 0, Position 0, Max `sourceHeight`, Step 1, in that order.
void StartReductionBar(TProgressBar* progress, std::int32_t sourceHeight);

} // namespace redumiro
