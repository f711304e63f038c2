// JPEG fixtures made in-process with libjpeg: pictures in any colour space with chosen markers,
// EXIF blocks, and a reader that reports how a JPEG stream was written.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace redumiro::testing {

// Interleaved samples, row after row: 1 (grey), 3 (red, green, blue) or 4 (C, M, Y, K as
// libjpeg receives them) per pixel.
struct FixturePicture {
    int width = 0;
    int height = 0;
    int components = 3;
    std::vector<std::uint8_t> samples;
};

struct FixtureOptions {
    int quality = 95;
    J_COLOR_SPACE stored = JCS_UNKNOWN;  // JCS_UNKNOWN: libjpeg's default for the input
    bool adobeMarker = true;             // for four-component data
    bool progressive = false;
    bool optimize = false;               // Huffman tables made for the picture
    bool arithmetic = false;
    int restartRows = 0;                 // a restart marker every so many MCU rows; 0: none
    std::vector<std::uint8_t> exif;      // APP1 payload, "Exif\0\0" included
    std::vector<std::uint8_t> icc;
};

std::vector<std::uint8_t> EncodeFixture(const FixturePicture& picture, const FixtureOptions& options = {});

// `data` with its frame header claiming `width` x `height` instead (the scans are left as they are).
std::vector<std::uint8_t> WithDeclaredSize(std::vector<std::uint8_t> data, int width, int height);

// An APP1 payload whose IFD0 holds only the orientation tag, little- or big-endian, stored as
// the given TIFF type (3 = SHORT, the right one).
std::vector<std::uint8_t> ExifWithOrientation(int value, bool bigEndian = false, std::uint16_t type = 3);

struct JpegFacts {
    int width = 0;
    int height = 0;
    int components = 0;
    J_COLOR_SPACE colorSpace = JCS_UNKNOWN;
    bool progressive = false;
    bool arithmetic = false;
    bool baselineFrame = false;  // the frame marker is SOF0
    std::array<std::array<std::uint16_t, 64>, 2> quant{};
    std::vector<std::uint8_t> icc;
};

JpegFacts InspectJpeg(const std::vector<std::uint8_t>& data);

// Luminance and chrominance tables of jpeg_set_quality(quality, TRUE).
std::array<std::array<std::uint16_t, 64>, 2> ReferenceQuantTables(int quality);

} // namespace redumiro::testing
