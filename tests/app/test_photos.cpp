#include "test_photos.h"

#include <cstdlib>

namespace redumiro::testing {

TBitmap QuadrantBitmap(int width, int height, int splitX, int splitY)
{
    TBitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            const auto& colour = QuadrantColours[(y >= splitY ? 2 : 0) + (x >= splitX ? 1 : 0)];
            row[3 * x] = colour[0];
            row[3 * x + 1] = colour[1];
            row[3 * x + 2] = colour[2];
        }
    }
    return bitmap;
}

std::array<int, 3> PixelAt(const TBitmap& bitmap, int x, int y)
{
    const std::uint8_t* p = bitmap.ScanLine(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

bool Near(std::array<int, 3> pixel, std::array<std::uint8_t, 3> expected, int tolerance)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(pixel[i] - expected[i]) > tolerance)
            return false;
    return true;
}

} // namespace redumiro::testing
