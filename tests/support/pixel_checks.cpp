#include "pixel_checks.h"

#include <cstdlib>

namespace redumiro::testing {

void PrintTo(const Rgb& colour, std::ostream* out)
{
    *out << "(" << colour.r << ", " << colour.g << ", " << colour.b << ")";
}

Rgb PixelAt(const TBitmap& bitmap, int x, int y)
{
    const std::uint8_t* p = bitmap.ScanLine(y) + 3 * x;
    return {p[2], p[1], p[0]};
}

::testing::AssertionResult Near(Rgb actual, Rgb expected, int tolerance)
{
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << actual.r << ", " << actual.g << ", " << actual.b
                                         << "), expected (" << expected.r << ", " << expected.g << ", "
                                         << expected.b << ") within " << tolerance;
}

} // namespace redumiro::testing
