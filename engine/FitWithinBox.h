// The size a photo gets when it must fit within a maximum width and height.
#pragma once

#include <cstdint>

namespace redumiro {

// Fits the width first, then the height, each step scaling the other dimension by the same
// factor; never enlarges. The factor (maximum / dimension) is divided in extended precision and
// stored as a double; the product of the other dimension and that double is formed in extended
// precision and truncated toward zero. The height step works on the height the width step left,
// so 4000 x 3000 in 600 x 400 gives 534 x 400 (through 600 x 449).
//
// The photo size is taken by value before the out-values are written, so they may alias it.
// The out-values are always written (the photo size when nothing changes). Returns true when
// either step ran. Inputs are not validated: a zero dimension stays zero, negative maxima apply
// as they are, and a negative maximum over a dimension of 0 raises EZeroDivide (after the
// out-values were set to the photo size).
bool FitWithinBox(std::int32_t& targetWidth, std::int32_t& targetHeight, std::int32_t photoWidth,
                  std::int32_t photoHeight, std::int32_t maxWidth, std::int32_t maxHeight);

} // namespace redumiro
