/*
 * Computes a photo's fitted size by clamping the width first and then the height. Each step scales
 * the other side by an extended-precision factor that is stored as a double, and truncates the
 * product.
 */
#include "FitWithinBox.h"

#include "extended.h"

namespace redumiro {

namespace {

// Scales `other` by maximum / dimension; the factor is rounded to double on purpose, the
// product is not.
std::int32_t ScaleOther(std::int32_t other, std::int32_t maximum, std::int32_t dimension)
{
    // The quotient is rounded to double here and widened again, so the product sees the stored
    // factor. Example: 600 / 4000 is stored just under 0.15, so 3000 times it falls just under 450
    // and truncates to 449.
    const double factor = static_cast<double>(DivideExtended(maximum, dimension));
    return TruncToInt32(static_cast<Extended>(other) * static_cast<Extended>(factor));
}

} // namespace

bool FitWithinBox(std::int32_t& targetWidth, std::int32_t& targetHeight, std::int32_t photoWidth,
                  std::int32_t photoHeight, std::int32_t maxWidth, std::int32_t maxHeight)
{
    targetWidth = photoWidth;
    targetHeight = photoHeight;
    bool changed = false;
    if (targetWidth > maxWidth) {
        const std::int32_t height = ScaleOther(targetHeight, maxWidth, targetWidth);
        targetWidth = maxWidth;
        targetHeight = height;
        changed = true;
    }
    // This step takes the width the first step left. Example: 600 x 449 against 400 scales 600 by
    // 400 / 449, giving 534.5, which truncates to 534.
    if (targetHeight > maxHeight) {
        const std::int32_t width = ScaleOther(targetWidth, maxHeight, targetHeight);
        targetHeight = maxHeight;
        targetWidth = width;
        changed = true;
    }
    return changed;
}

} // namespace redumiro
