// The tests' whole-picture reference for turning a stored picture upright: pixel by pixel, with
// nothing shared with the program's row-by-row placer, so the two can be compared.
#pragma once

#include "TBitmap.h"

namespace redumiro::testing {

// The picture as a viewer shows it, for a bitmap stored with EXIF `orientation`: 2 mirrors left
// to right, 3 turns half a turn, 4 mirrors top to bottom, 5 transposes, 6 turns a quarter
// clockwise, 7 transposes across the other diagonal, 8 turns a quarter anticlockwise. 8-bit
// bitmaps keep their palette and have their indexes moved. Any other value returns a copy.
TBitmap ApplyOrientation(const TBitmap& stored, int orientation);

} // namespace redumiro::testing
