/*
 * Reads, compares and prints pixels for gtest checks. PixelAt turns a 24-bit scan line's blue,
 * green, red bytes into an Rgb. Near compares two Rgb values channel by channel. SamePixels
 * compares two bitmaps row by row and, on a difference, names the first differing pixel. Near and
 * SamePixels return AssertionResult, so a failure carries both values in its message.
 */
#include "pixel_checks.h"

#include <cstdlib>
#include <cstring>

namespace redumiro::testing {

void PrintTo(const Rgb& colour, std::ostream* out)
{
    *out << "(" << colour.r << ", " << colour.g << ", " << colour.b << ")";
}

Rgb PixelAt(const TBitmap& bitmap, int x, int y)
{
    // Three bytes per pixel with blue first: bytes 10, 20, 30 give Rgb{30, 20, 10}.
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

::testing::AssertionResult SamePixels(const TBitmap& expected, const TBitmap& actual)
{
    if (expected.Width() != actual.Width() || expected.Height() != actual.Height() ||
        expected.PixelFormat() != actual.PixelFormat())
        return ::testing::AssertionFailure() << "got a " << actual.Width() << " x " << actual.Height() << " picture of "
                                             << actual.BytesPerPixel() << " bytes a pixel, expected "
                                             << expected.Width() << " x " << expected.Height() << " of "
                                             << expected.BytesPerPixel();
    const int bpp = expected.BytesPerPixel();
    const std::size_t rowBytes = static_cast<std::size_t>(expected.Width()) * bpp;
    // A zero-width bitmap gives rowBytes 0 and passes without reading any scan line.
    for (int y = 0; y < expected.Height() && rowBytes > 0; ++y) {
        const std::uint8_t* want = expected.ScanLine(y);
        const std::uint8_t* got = actual.ScanLine(y);
        if (std::memcmp(want, got, rowBytes) == 0)
            continue;
        int x = 0;
        // The row is already known to differ, so this stops inside it. Example: with row bytes 20
        // + i and byte 5 set to 77, it stops at x = 1, giving "pixel (1, 2) is 23 24 77, expected
        // 23 24 25".
        while (std::memcmp(want + x * bpp, got + x * bpp, static_cast<std::size_t>(bpp)) == 0)
            ++x;
        auto failure = ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is";
        for (int i = 0; i < bpp; ++i)
            failure << " " << int(got[x * bpp + i]);
        failure << ", expected";
        for (int i = 0; i < bpp; ++i)
            failure << " " << int(want[x * bpp + i]);
        return failure << " (bytes in memory order)";
    }
    return ::testing::AssertionSuccess();
}

} // namespace redumiro::testing
