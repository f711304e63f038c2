/*
 * Builds the upright picture by walking its pixels and copying each one from the stored pixel it
 * maps to, so each orientation needs only its source coordinates. Orientations 5 to 8 swap width
 * and height.
 */
#include "upright_reference.h"

#include <cstring>

namespace redumiro::testing {

TBitmap ApplyOrientation(const TBitmap& stored, int orientation)
{
    if (orientation < 2 || orientation > 8)
        return stored;
    const int w = stored.Width();
    const int h = stored.Height();
    const bool quarter = orientation >= 5;
    TBitmap upright(quarter ? h : w, quarter ? w : h, stored.PixelFormat());
    upright.SetPalette(stored.Palette());
    const int bpp = stored.BytesPerPixel();
    for (int y = 0; y < upright.Height(); ++y)
        for (int x = 0; x < upright.Width(); ++x) {
            int sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x; sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y; sy = x; break;
            // Example: a stored 3 x 2 picture gives an upright 2 x 3 one, and upright (0, 0) takes
            // stored (0, 1), the bottom-left pixel.
            case 6: sx = y; sy = h - 1 - x; break;
            case 7: sx = w - 1 - y; sy = h - 1 - x; break;
            case 8: sx = w - 1 - y; sy = x; break;
            }
            std::memcpy(upright.ScanLine(y) + x * bpp, stored.ScanLine(sy) + sx * bpp, static_cast<std::size_t>(bpp));
        }
    return upright;
}

} // namespace redumiro::testing
