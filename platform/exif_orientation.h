// EXIF orientation: reading the tag from an APP1 block and turning decoded pixels upright.
#pragma once

#include "TBitmap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace redumiro {

// Orientation tag (IFD0, 0x0112) of an APP1 payload that starts with "Exif\0\0". Returns 1
// (as stored) when the block is missing or cannot be parsed, or the value lies outside 1..8.
int ExifOrientation(const std::uint8_t* exif, std::size_t size);

// Orientations 5 to 8 turn the picture a quarter, so its width and height trade places.
constexpr bool OrientationSwapsAxes(int orientation) { return orientation >= 5 && orientation <= 8; }

// Turns a picture stored with EXIF `orientation` upright, as a viewer shows it, one stored row
// at a time, top to bottom: 2 mirrors left to right, 3 turns half a turn, 4 mirrors top to
// bottom, 5 transposes, 6 turns a quarter clockwise, 7 transposes across the other diagonal, 8
// turns a quarter anticlockwise; any other value places rows as they are. Each row goes to its
// upright place in `upright`, which has the upright size and the stored pixel size, so the
// stored picture is never held whole. A quarter turn makes every stored row an upright column: rows are then
// held in blocks, and each upright row takes a block's pixels as one run.
class TUprightPlacer {
public:
    TUprightPlacer(TBitmap& upright, int storedWidth, int storedHeight, int orientation);
    // `row` holds storedWidth pixels; rows come in order, and the last one places what is held.
    void Add(const std::uint8_t* row, int storedRow);

    static constexpr int kBlockRows = 32;

private:
    void Place(const std::uint8_t* const* rows, int count, int firstRow);

    TBitmap& upright_;
    int storedWidth_, storedHeight_, orientation_;
    std::size_t rowBytes_;
    // Rows held for a quarter turn, and spare bytes after them so that a pixel of the last row
    // can be read as four bytes.
    std::vector<std::uint8_t> block_;
    const std::uint8_t* blockRows_[kBlockRows] = {};
    int held_ = 0;
    int first_ = 0;
};

} // namespace redumiro
