/*
 * Paints a picture of the given size in four flat colours, taken from QuadrantColours, according
 * to which side of splitX and splitY each pixel falls.
 */
#include "test_photos.h"

namespace redumiro::testing {

TBitmap QuadrantBitmap(int width, int height, int splitX, int splitY)
{
    TBitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            // The index adds 2 for rows at or below splitY and 1 for columns at or right of
            // splitX, so pixel (splitX, splitY) is bottom-right.
            const auto& colour = QuadrantColours[(y >= splitY ? 2 : 0) + (x >= splitX ? 1 : 0)];
            // Each 3-byte pixel is stored as blue, green, red.
            row[3 * x] = static_cast<std::uint8_t>(colour.b);
            row[3 * x + 1] = static_cast<std::uint8_t>(colour.g);
            row[3 * x + 2] = static_cast<std::uint8_t>(colour.r);
        }
    }
    return bitmap;
}

} // namespace redumiro::testing
