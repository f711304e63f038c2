// What the engine keeps from one call to the next, and the switches that choose its roads.
// Nothing else in the engine outlives a call; everything here changes only how fast a result
// comes, never a single bit of it.
//
// Memoised per size (process-wide, shared by every thread under a lock, at most four sizes each,
// the sizes met last first), keyed by source and destination sizes and the roads asked for:
//   - the resampler's per-size terms (footprints, taps, tabulated weights), at most 24 MB;
//   - the destination cells' weight sums, once one reduction of those sizes has spread every
//     source row, at most 8 MB.
//   A folder of photos from one camera works them out once.
// Recycled per thread (each thread's own, grown to its largest use, kept until the thread ends or
// lets go of them):
//   - the decoder's ring of rows (jpeg_rows.h), about 64 rows of the widest photo decoded;
//   - the weights of one row of taps worked out outside the table, and the list of cells a vector
//     road leaves to be written in extended precision.
// Road switches (process-wide, for tests and measurements, never while a reduction runs):
//   SetFusedProductsEnabled (FusedProducts.h), LimitSumsRoad (FusedSums.h) and
//   RedoStepsInSoftware (ExtendedSteps.h).
#pragma once

namespace redumiro {

// Lets go of the memoised results and of the calling thread's recycled buffers; other threads'
// buffers stay theirs. The window calls it after each preview, where nothing comes after that
// would reuse them.
void ReleaseCachedMemory();

// A fresh process's state, for tests: ReleaseCachedMemory, the fastest roads the processor has,
// and the redo in the build's extended type.
void ResetEngineState();

} // namespace redumiro
