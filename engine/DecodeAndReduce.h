// The engine's one entry from a loaded photo to its reduction: the file road (ReducePhotoFile)
// and the window's load both come through here.
#pragma once

#include "TBitmap.h"
#include "TJPEGImage.h"
#include "TProgressBar.h"

namespace redumiro {

// Decodes the photo loaded in `jpeg` upright and fills `reduced`, whose size the caller has set
// (switched to 24 bits), with exactly what ReduceBitmap gives on the decoded picture, driving
// `progress` the same way from the calling thread (a photo that already fits is copied and
// leaves the bar alone). `threads` as in jpeg_rows.h. With `picture`, the decoded photo is left
// there too, upright, in 24 bits.
//
// An upright photo that shrinks is reduced while it is decoded: its rows go from the decoder
// into the resampler's sums as they come (and, with `picture`, into it), so without `picture`
// it is never held whole. A turned photo, or one that already fits, is decoded whole first (a
// turned one straight into its upright places, so it is held once), the compressed data is then
// let go, and the picture is reduced; its reduction shares its rows out between `threads` bands.
//
// Returns whether the data held the whole picture (`cutShort`: the file ended early, and the
// reduction is of what it held, the rest made up flat by the decoder). Errors as DecodeUpright
// and ReduceBitmap raise them; `reduced` and `picture` may then hold part of the photo.
TPictureData DecodeAndReduce(TJPEGImage jpeg, TBitmap& reduced, TProgressBar* progress, int threads,
                             TBitmap* picture = nullptr);

} // namespace redumiro
