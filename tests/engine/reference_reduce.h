// The resampler written out step by step, pixel by pixel, as a yardstick for the engine's loops.
#pragma once

#include "TBitmap.h"
#include "extended.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace redumiro::reference {

// Same contract as ReduceBitmap without the progress bar. Deliberately naive: every footprint
// is recomputed for every pixel, the four cells are visited in their plain order and every
// truncation goes through TruncToInt32.
inline void ReduceBitmap(TBitmap& source, TBitmap& destination)
{
    // Both bitmaps are switched to 24 bits per pixel first, so every scan line holds blue, green,
    // red bytes per pixel as the loops below index them.
    source.SetPixelFormat(TPixelFormat::pf24bit);
    destination.SetPixelFormat(TPixelFormat::pf24bit);
    // Equal sizes are a plain copy, so no resampling rounding shows up there.
    if (source.Width() == destination.Width() && source.Height() == destination.Height()) {
        destination = source;
        return;
    }
    const std::int32_t dw = destination.Width();
    const std::int32_t dh = destination.Height();
    // Scale is destination over source size, e.g. 4 over 10 gives 0.4; reach is half the scale
    // plus one half, 0.7 here, the distance from a footprint's centre at which a cell's weight
    // falls to zero.
    const double ScaleX = static_cast<double>(DivideExtended(dw, source.Width()));
    const double HalfScaleX = static_cast<double>(static_cast<Extended>(ScaleX) * 0.5);
    const double ReachX = static_cast<double>(static_cast<Extended>(HalfScaleX) + 0.5);
    const double ScaleY = static_cast<double>(DivideExtended(dh, source.Height()));
    const double HalfScaleY = static_cast<double>(static_cast<Extended>(ScaleY) * 0.5);
    const double ReachY = static_cast<double>(static_cast<Extended>(HalfScaleY) + 0.5);

    using Matrix = std::vector<std::vector<double>>;
    // One accumulator per channel plus one for weights, dh rows of dw cells, all starting at zero.
    Matrix SumRed(dh, std::vector<double>(dw, 0.0));
    Matrix SumGreen = SumRed, SumBlue = SumRed, SumWeight = SumRed;

    auto AddSample = [&](std::int32_t col, std::int32_t row, double weight, std::uint8_t blue,
                         std::uint8_t green, std::uint8_t red) {
        // A footprint can end exactly at the far edge, making col1 equal to dw or row1 equal to
        // dh; such samples are dropped.
        if (row >= dh || col >= dw)
            return;
        // Each product and sum is formed in Extended and rounded to double once per step.
        SumRed[row][col] = static_cast<double>(static_cast<Extended>(red) * weight + SumRed[row][col]);
        SumGreen[row][col] = static_cast<double>(static_cast<Extended>(green) * weight + SumGreen[row][col]);
        SumBlue[row][col] = static_cast<double>(static_cast<Extended>(blue) * weight + SumBlue[row][col]);
        SumWeight[row][col] = static_cast<double>(static_cast<Extended>(SumWeight[row][col]) + weight);
    };

    for (std::int32_t r = 0; r < source.Height(); ++r) {
        const std::uint8_t* line = source.ScanLine(r);
        // Source row r covers y0 to y0 + ScaleY in destination units and touches row0 and, across
        // a cell border, row1. With ScaleY 0.4 and r 2: y0 0.8, row0 0, row1 1, centre 1.0, so wy0
        // = 0.7 - |1.0 - 0.5| = 0.2 and wy1 = 0.7 - |1.0 - 1.5| = 0.2.
        const double y0 = static_cast<double>(static_cast<Extended>(r) * ScaleY);
        const std::int32_t row0 = TruncToInt32(y0);
        const std::int32_t row1 = TruncToInt32(static_cast<Extended>(y0) + ScaleY);
        const double centreY = static_cast<double>(static_cast<Extended>(y0) + HalfScaleY);
        const double wy0 = static_cast<double>(ReachY - Abs(centreY - (static_cast<Extended>(row0) + 0.5)));
        // wy1 stays zero when the footprint lies within one row, and the samples for row1 are then
        // skipped rather than added with weight zero.
        double wy1 = 0;
        if (row1 != row0)
            wy1 = static_cast<double>(ReachY - Abs(centreY - (static_cast<Extended>(row1) + 0.5)));
        for (std::int32_t i = 0; i < source.Width(); ++i) {
            const std::uint8_t blue = line[3 * i], green = line[3 * i + 1], red = line[3 * i + 2];
            const double x0 = static_cast<double>(static_cast<Extended>(i) * ScaleX);
            const std::int32_t col0 = TruncToInt32(x0);
            const std::int32_t col1 = TruncToInt32(static_cast<Extended>(x0) + ScaleX);
            const double centreX = static_cast<double>(static_cast<Extended>(x0) + HalfScaleX);
            const double wx0 = static_cast<double>(ReachX - Abs(centreX - (static_cast<Extended>(col0) + 0.5)));
            double wx1 = 0;
            if (col1 != col0)
                wx1 = static_cast<double>(ReachX - Abs(centreX - (static_cast<Extended>(col1) + 0.5)));
            // Each cell's weight is the product of its x and y weights, rounded to double before
            // it is added.
            AddSample(col0, row0, static_cast<double>(static_cast<Extended>(wx0) * wy0), blue, green, red);
            if (col1 != col0)
                AddSample(col1, row0, static_cast<double>(static_cast<Extended>(wx1) * wy0), blue, green, red);
            if (row1 != row0)
                AddSample(col0, row1, static_cast<double>(static_cast<Extended>(wx0) * wy1), blue, green, red);
            if (row1 != row0 && col1 != col0)
                AddSample(col1, row1, static_cast<double>(static_cast<Extended>(wx1) * wy1), blue, green, red);
        }
    }

    auto channel = [](double sum, double weight) {
        // Rounds the weighted mean to the nearest byte by adding 0.5 and truncating, so 254.6
        // becomes 255; anything at or above 255 is held at 255.
        std::int32_t value = TruncToInt32(static_cast<Extended>(sum) / weight + 0.5);
        if (value >= 255)
            value = 255;
        return static_cast<std::uint8_t>(value);
    };
    for (std::int32_t d = 0; d < dh; ++d) {
        std::uint8_t* line = destination.ScanLine(d);
        for (std::int32_t j = 0; j < dw; ++j) {
            const double weight = SumWeight[d][j];
            // A cell that gathered at most kOneMillionth of weight is painted pure red (blue 0,
            // green 0, red 255) instead of dividing by a near-zero weight.
            if (static_cast<Extended>(weight) <= kOneMillionth) {
                line[3 * j] = 0;
                line[3 * j + 1] = 0;
                line[3 * j + 2] = 255;
                continue;
            }
            line[3 * j] = channel(SumBlue[d][j], weight);
            line[3 * j + 1] = channel(SumGreen[d][j], weight);
            line[3 * j + 2] = channel(SumRed[d][j], weight);
        }
    }
}

// A source picture of pseudo-random bytes, the same for the same seed: every channel value turns
// up, so the sums meet products of every size.
inline TBitmap NoiseBitmap(int width, int height, std::uint32_t seed)
{
    TBitmap bitmap(width, height);
    std::uint32_t state = seed;
    // Fills 3 x width bytes per row, every byte of a 24-bit row, so the same seed and size always
    // give the same picture.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 3 * width; ++x) {
            // Linear congruential step wrapping modulo 2^32; the top 8 bits are taken because the
            // low bits of such a generator repeat with short periods.
            state = state * 1664525u + 1013904223u;
            bitmap.ScanLine(y)[x] = static_cast<std::uint8_t>(state >> 24);
        }
    return bitmap;
}

} // namespace redumiro::reference
