// EXIF orientation: reading the tag from an APP1 block and turning decoded pixels upright.
#pragma once

#include "TBitmap.h"

#include <cstddef>
#include <cstdint>

namespace redumiro {

// Orientation tag (IFD0, 0x0112) of an APP1 payload that starts with "Exif\0\0". Returns 1
// (as stored) when the block is missing or cannot be parsed, or the value lies outside 1..8.
int ExifOrientation(const std::uint8_t* exif, std::size_t size);

// Orientations 5 to 8 turn the picture a quarter, so its width and height trade places.
constexpr bool OrientationSwapsAxes(int orientation) { return orientation >= 5 && orientation <= 8; }

// The picture as a viewer shows it, for a bitmap stored with `orientation`: 2 mirrors left to
// right, 3 turns half a turn, 4 mirrors top to bottom, 5 transposes, 6 turns a quarter
// clockwise, 7 transposes across the other diagonal, 8 turns a quarter anticlockwise. 8-bit
// bitmaps keep their palette and have their indexes moved. Any other value returns a copy.
TBitmap ApplyOrientation(const TBitmap& stored, int orientation);

// That turn a few rows at a time: copies rows `firstRow` to `firstRow + count - 1` of a picture
// stored with `orientation` (`storedWidth` x `storedHeight` pixels of `upright`'s pixel size;
// `rows[k]` is row firstRow + k) to where ApplyOrientation puts them in `upright`, which has the
// upright size. Placing every row gives ApplyOrientation's pixels without holding the stored
// picture whole. A quarter turn makes each stored row an upright column: handing over several
// rows at once lets each upright row take them as one run instead of a pixel per row.
void PlaceStoredRows(const std::uint8_t* const* rows, int count, int firstRow, int storedWidth, int storedHeight,
                     int orientation, TBitmap& upright);

} // namespace redumiro
