// Plain doubles only, built without FMA contraction: the argument in WriteCells.h counts on one
// rounding per division and per addition.
#include "WriteCells.h"

#include <cmath>

namespace redumiro {

std::int32_t WriteCellsPortable(const double* cells, const double* weights, std::int32_t width, double redLimit,
                                std::uint8_t* scanLine, std::int32_t* again)
{
    std::int32_t count = 0;
    for (std::int32_t j = 0; j < width; ++j, cells += 4) {
        // A null `weights` makes each cell's own fourth double, its weight sum, the divisor.
        const double weight = weights ? weights[j] : cells[3];
        std::uint8_t* pixel = scanLine + 3 * static_cast<std::size_t>(j);
        // A weight at or below `redLimit`, zero included, writes pure red and skips the division.
        if (weight <= redLimit) {
            pixel[0] = 0;
            pixel[1] = 0;
            pixel[2] = 255;
            continue;
        }
        bool unsure = false;
        // Blue, green, red: the cell holds red first.
        for (int ch = 0; ch < 3; ++ch) {
            // Adding 0.5 then flooring rounds halves up: 254.6 gives 255.1, whole part 255.
            const double shifted = cells[2 - ch] / weight + 0.5;
            const double whole = std::floor(shifted);
            const double fraction = shifted - whole;
            // A fraction this close to a whole number means the quotient lies near a half, where
            // extended precision could round otherwise; the pixel is written anyway but listed in
            // `again`.
            unsure = unsure || fraction < 0x1p-30 || fraction > 1 - 0x1p-30;
            pixel[ch] = static_cast<std::uint8_t>(whole >= 255 ? 255 : whole);
        }
        if (unsure)
            again[count++] = j;
    }
    return count;
}

std::int32_t WriteCells(TSumsRoad road, const double* cells, const double* weights, std::int32_t width,
                        double redLimit, std::uint8_t* scanLine, std::int32_t* again)
{
#if defined(__x86_64__) || defined(__i386__)
    // Both x86 vector roads share the four-cell AVX2 writer; every other road falls to the
    // portable loop.
    if (road == TSumsRoad::avx2 || road == TSumsRoad::avx512)
        return WriteCellsAvx2(cells, weights, width, redLimit, scanLine, again);
#endif
    (void)road;
    return WriteCellsPortable(cells, weights, width, redLimit, scanLine, again);
}

} // namespace redumiro
