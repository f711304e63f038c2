// The tests' one way to make JPEG files: pictures encoded in-process with libjpeg in any colour
// space, with chosen markers and EXIF blocks, a few drawn test pictures, and a reader that
// reports how a JPEG stream was written.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace redumiro {
class TBitmap;
}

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

// Throws std::runtime_error when libjpeg refuses the picture or the options.
std::vector<std::uint8_t> EncodeFixture(const FixturePicture& picture, const FixtureOptions& options = {});

// EncodeFixture written to a file; throws std::runtime_error when it cannot be written.
void SaveFixture(const std::string& path, const FixturePicture& picture, const FixtureOptions& options = {});

// The picture of a 24-bit bitmap (blue, green, red in memory) as red, green, blue samples.
FixturePicture PictureOf(const TBitmap& bitmap);

// Photo-like samples: gradients, a hard edge and grain that depend on `seed`, so that every
// channel and row differs.
FixturePicture PhotoLikePicture(int width, int height, int components, unsigned seed);

// What WriteTestJpeg draws. Neither is flat, so that reducing the photo has work to do.
enum class TestPattern {
    Gradient,  // ramps with a fine texture; grey or colour
    Tiles,     // colour ramps and 16-pixel tiles placed by the seed: other seeds, other files
};

struct TestJpegOptions {
    int components = 3;  // 1 (grey) or 3; Tiles is always colour
    int quality = 95;
    TestPattern pattern = TestPattern::Gradient;
    unsigned seed = 1;   // Tiles only
};

// A baseline JPEG file of width x height drawn with the chosen pattern.
void WriteTestJpeg(const std::string& path, int width, int height, const TestJpegOptions& options = {});

// `data` with its frame header claiming `width` x `height` instead (the scans are left as they are).
std::vector<std::uint8_t> WithDeclaredSize(std::vector<std::uint8_t> data, int width, int height);

// An APP1 payload whose IFD0 holds only the orientation tag, little- or big-endian, stored as
// the given TIFF type (3 = SHORT, the right one).
std::vector<std::uint8_t> ExifWithOrientation(int value, bool bigEndian = false, std::uint16_t type = 3);

struct JpegFacts {
    bool valid = false;  // false when there is no file or libjpeg rejects the header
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
JpegFacts InspectJpegFile(const std::string& path);

// `data` decoded by the program's own reader (TJPEGImage::AssignTo: upright, 24 or 8 bits).
TBitmap DecodeJpeg(const std::vector<std::uint8_t>& data);

// Luminance and chrominance tables of jpeg_set_quality(quality, TRUE).
std::array<std::array<std::uint16_t, 64>, 2> ReferenceQuantTables(int quality);

} // namespace redumiro::testing
