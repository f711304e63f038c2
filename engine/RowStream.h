// Decoded rows handed to a consumer as libjpeg delivers them, with decoding on a helper thread.
#pragma once

#include "TBitmap.h"
#include "TJPEGImage.h"
#include "TProgressBar.h"

#include <cstdint>
#include <functional>

namespace redumiro {

// Receives one decoded row: SourceWidth pixels, blue-green-red, and its number from the top.
using TRowConsumer = std::function<void(const std::uint8_t* scanLine, std::int32_t row)>;

// Decodes the data loaded in `jpeg` as stored (no EXIF turn) and calls `take` for every row, top
// to bottom, always on the calling thread. Grey (palette) rows reach `take` already turned into
// blue-green-red through the palette, exactly as TBitmap::SetPixelFormat turns them.
//
// With `overlap`, libjpeg runs on a helper thread and the calling thread takes each batch of
// rows as soon as it is decoded; otherwise both run on the calling thread, batch by batch.
// Without `keep`, the rows pass through a small ring of reused buffers and the picture is never
// held whole. With `keep`, the picture is decoded into it (sized and formatted as the decoder
// writes it: 8 bits with a palette for grey data) and `take` sees its rows as they are filled.
//
// Errors of the decoder (EJPEGError, EOutOfMemory) and of `take` reach the caller once the
// helper thread has stopped; rows already taken stay taken.
void StreamRows(const TJPEGImage& jpeg, bool overlap, const TRowConsumer& take, TBitmap* keep = nullptr);

// Decodes `jpeg` into `upright`, 24 bits, turned upright as AssignTo turns it (grey through its
// palette as SetPixelFormat does): each row goes to its upright place as it is decoded, so a
// turned photo never needs a second whole picture. `overlap` as for StreamRows. Errors as
// StreamRows raises them; `upright` may then hold part of the photo.
void DecodeUpright(const TJPEGImage& jpeg, TBitmap& upright, bool overlap);

// Whether `jpeg` can be reduced to width x height while it is decoded: it is stored upright (a
// turned photo's first upright row needs the whole stored picture) and it shrinks.
bool CanReduceWhileDecoding(const TJPEGImage& jpeg, std::int32_t width, std::int32_t height);

// ReduceBitmap's steps with the rows taken as libjpeg delivers them, for a photo that
// CanReduceWhileDecoding: `destination` (size set by the caller, switched to 24 bits) gets the
// same pixels as ReduceBitmap on the decoded picture, and `progress` is driven the same way from
// the calling thread. `overlap` and `keep` as for StreamRows.
void ReduceWhileDecoding(const TJPEGImage& jpeg, TBitmap& destination, TProgressBar* progress, bool overlap,
                         TBitmap* keep = nullptr);

// Decodes `jpeg` into `working` and fills `preview`, whose size the caller has set: `working`
// ends as AssignTo gives it, switched to 24 bits, and `preview` holds exactly what
// ReduceBitmap(working, preview, progress) would give, with the bar driven the same way from
// the calling thread. An upright photo that shrinks is reduced while it is decoded (libjpeg on a
// helper thread when the machine has more than one core); a turned one is decoded first.
// Errors as StreamRows and ReduceBitmap raise them; `working` may then hold part of the photo.
void DecodeWithPreview(const TJPEGImage& jpeg, TBitmap& working, TBitmap& preview, TProgressBar* progress);

} // namespace redumiro
