// The small records the resampler's pieces pass between them: a cell's sums, a source pixel's
// contribution to a column, and where one source row's or column's footprint falls.
#pragma once

#include <cstdint>

namespace redumiro {

// Sums of one destination cell, kept together so that one source pixel touches one place.
struct TCellSums {
    double red = 0;
    double green = 0;
    double blue = 0;
    double weight = 0;
};

// One source pixel's contribution to one destination column: which column, where the pixel
// starts in a scan line, and its horizontal weight.
struct TColumnTap {
    std::int32_t cell;
    std::int32_t offset;
    double weight;
};

// Where the footprint of one source row (or column) falls: the cell it starts in, the cell it
// ends in (the same one when it lies within a cell) and the weight of each.
struct TSpan {
    std::int32_t cell0 = 0;
    std::int32_t cell1 = 0;
    double weight0 = 0;
    double weight1 = 0;
};

} // namespace redumiro
