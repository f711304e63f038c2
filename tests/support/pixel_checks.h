// Looking at single pixels of a decoded picture: its colour, and whether it is near the one
// expected, with a message that shows both.
#pragma once

#include "TBitmap.h"

#include <gtest/gtest.h>

#include <ostream>

namespace redumiro::testing {

struct Rgb {
    int r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

void PrintTo(const Rgb& colour, std::ostream* out);

// Red, green, blue of a pixel of a 24-bit bitmap (which holds blue, green, red).
Rgb PixelAt(const TBitmap& bitmap, int x, int y);

// Whether every channel is within `tolerance` of the expected colour.
::testing::AssertionResult Near(Rgb actual, Rgb expected, int tolerance = 12);

// Whether two bitmaps have the same size, pixel format and pixel bytes; when they differ, the
// message names the first pixel that does, with both values.
::testing::AssertionResult SamePixels(const TBitmap& expected, const TBitmap& actual);

} // namespace redumiro::testing
