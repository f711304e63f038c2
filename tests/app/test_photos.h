// Photos made in the test itself: four flat quadrants, so that JPEG keeps the colours and a cut
// shows which part of the photo it came from.
#pragma once

#include "TBitmap.h"
#include "pixel_checks.h"

#include <array>

namespace redumiro::testing {

// The colour of each quadrant: top-left, top-right, bottom-left, bottom-right.
inline constexpr std::array<Rgb, 4> QuadrantColours{{
    {230, 200, 40}, {40, 80, 230}, {60, 220, 60}, {200, 200, 200}}};

// A width x height 24-bit picture split at (splitX, splitY) into the four quadrant colours.
TBitmap QuadrantBitmap(int width, int height, int splitX, int splitY);

} // namespace redumiro::testing
