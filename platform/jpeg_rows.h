// The one road from a loaded JPEG to decoded rows: libjpeg fills batches of rows (on a helper
// thread or on the calling one), grey data is turned into blue-green-red through its palette
// where the taker wants colours, and a turned photo's rows go straight to their upright places.
// TJPEGImage::AssignTo, the engine's reductions and the window all decode through here.
#pragma once

#include "TBitmap.h"
#include "TJPEGImage.h"

#include <cstdint>
#include <functional>

namespace redumiro {

// `threads`, as every decoding and reducing call of the program takes it: 1 keeps everything on
// the calling thread; 2 or more lets libjpeg decode on a helper thread while the calling thread
// takes the rows (and lets a reduction share its rows out between that many threads); 0 chooses:
// a helper thread when the machine has more than one core.
bool DecoderOnHelperThread(int threads);

// Receives one decoded row: SourceWidth pixels, blue-green-red, and its number from the top.
using TRowConsumer = std::function<void(const std::uint8_t* scanLine, std::int32_t row)>;

// Decodes the data loaded in `jpeg` as stored (no EXIF turn) and calls `take` for every row, top
// to bottom, always on the calling thread. Grey (palette) rows reach `take` already turned into
// blue-green-red through the palette, exactly as TBitmap::SetPixelFormat turns them.
//
// Without `picture`, the rows pass through a small ring of reused buffers and the photo is never
// held whole. With `picture`, the photo is decoded into it (sized and formatted as the decoder
// writes it: 8 bits with a palette for grey data) and `take` sees its rows as they are filled.
//
// Memory is checked once, before anything is allocated: the picture held (if any), the ring and
// the decoder's own whole-picture buffer must fit under the size cap (EPictureTooLarge) and in
// the memory available (EOutOfMemory). Errors of the decoder (EJPEGError, EOutOfMemory) and of
// `take` reach the caller once the helper thread has stopped; rows already taken stay taken.
// When no helper thread can be had (a limit on threads), the decoder runs on the calling thread:
// the same rows, never a failure. Returns whether the data held the whole picture.
TPictureData StreamRows(const TJPEGImage& jpeg, int threads, const TRowConsumer& take, TBitmap* picture = nullptr);

// How a grey photo is decoded whole: as the decoder writes it (8 bits with its grey palette), or
// in blue-green-red (each level through the palette, as SetPixelFormat does).
enum class TGreyPicture { palette, colours };

// Decodes `jpeg` whole into `upright`, turned as its EXIF orientation says: each row goes to its
// upright place as it is decoded, so a turned photo is held once, never twice. Colour photos
// give 24 bits; grey ones as `grey` says. An empty image gives an empty bitmap. Memory and
// errors as StreamRows; `upright` is left as it was after an error. Returns whether the data held
// the whole picture.
TPictureData DecodeUpright(const TJPEGImage& jpeg, TBitmap& upright, int threads, TGreyPicture grey);

// Gives back the ring memory the calling thread keeps for its next picture.
void ReleaseRowRing();

} // namespace redumiro
