// Files made to cost a decoder far more than their size suggests (decompression bombs), for the
// tests of the bounds on decoding work: each claims a picture that would take seconds of
// decoding, or gigabytes, in a few kilobytes or a few megabytes of mostly empty data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace redumiro::testing {

// Offset of the first scan's coded data in a whole JPEG (just after its scan header); 0 when
// there is no scan.
std::size_t FirstScanData(const std::vector<std::uint8_t>& data);

// `data` (a whole JPEG ending with its end marker) with its last scan repeated until it has
// `scans` scans; libjpeg only warns about the repeated progression and decodes every copy.
std::vector<std::uint8_t> WithLastScanRepeated(const std::vector<std::uint8_t>& data, int scans);

// A flat one-component picture of width x height (multiples of 8) in the smallest Huffman coding
// there is. Sequential: two bits a block (a zero DC difference and an end of block, a bit each).
// Progressive: a DC scan of one bit a block followed by `emptyScans` scans of nothing but runs
// of empty blocks, each a few hundred bytes at most and each a pass over every block.
std::vector<std::uint8_t> FlatInSmallestCoding(int width, int height, bool progressive, int emptyScans = 0);

struct Bomb {
    std::string name;
    std::vector<std::uint8_t> data;
};

// The files the bounds were set against: minutes of decoding or gigabytes of memory before the
// bounds, each refused at once after them.
std::vector<Bomb> DecodingBombs();

} // namespace redumiro::testing
