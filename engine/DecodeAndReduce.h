// The engine's one entry from an open photo to its reduction: the file road (ReducePhotoFile)
// and the window's load both come through here, for every kind of photo the readers take.
#pragma once

#include "PhotoReader.h"
#include "TBitmap.h"
#include "TProgressBar.h"

namespace redumiro {

// Decodes the photo open in `reader` upright and fills `reduced`, whose size the caller has set
// (switched to 24 bits), with exactly what ReduceBitmap gives on the decoded picture, driving
// `progress` the same way from the calling thread (a photo that already fits is copied and
// leaves the bar alone). `threads` as in jpeg_rows.h. With `picture`, the decoded photo is left
// there too, upright, in 24 bits. The reader is spent afterwards: its data is let go
// (ReleaseData), whatever the road.
//
// A photo stored upright (Info().orientation 1, which every HEIF is once libheif has applied its
// own turn) that shrinks is reduced while it is decoded: its rows go from the reader into the
// resampler's sums as they come (and, with `picture`, into it), so without `picture` the
// program never holds it whole (a JPEG decodes on a helper thread meanwhile; the other formats
// hand over the rows of the picture their library decoded). A turned photo, or one that already
// fits, is decoded whole first (a turned one straight into its upright places, so it is held
// once), the compressed data is then let go, and the picture is reduced; its reduction shares
// its rows out between `threads` bands.
//
// Returns whether the data held the whole picture (`cutShort`: a JPEG file that ended early,
// reduced as far as it held, the rest made up flat by the decoder). Errors as the reader's
// ReadStoredRows and Decode and ReduceBitmap raise them; `reduced` and `picture` may then hold
// part of the photo.
TPictureData DecodeAndReduce(TPhotoReader& reader, TBitmap& reduced, TProgressBar* progress, int threads,
                             TBitmap* picture = nullptr);

} // namespace redumiro
