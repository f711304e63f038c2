// Photos made in the test itself: four flat quadrants, so that JPEG keeps the colours and a cut
// shows which part of the photo it came from.
#pragma once

#include "TBitmap.h"

#include <array>
#include <cstdint>
#include <string>

namespace redumiro::testing {

// Blue, green, red of each quadrant: top-left, top-right, bottom-left, bottom-right.
inline constexpr std::array<std::array<std::uint8_t, 3>, 4> QuadrantColours{{
    {40, 200, 230}, {230, 80, 40}, {60, 220, 60}, {200, 200, 200}}};

// A width x height 24-bit picture split at (splitX, splitY) into the four quadrant colours.
TBitmap QuadrantBitmap(int width, int height, int splitX, int splitY);

// Blue, green, red of a pixel.
std::array<int, 3> PixelAt(const TBitmap& bitmap, int x, int y);

// True when every channel is within `tolerance` of the expected colour.
bool Near(std::array<int, 3> pixel, std::array<std::uint8_t, 3> expected, int tolerance = 12);

} // namespace redumiro::testing
