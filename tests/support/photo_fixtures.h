// The tests' way to make PNG, WebP, HEIC and AVIF files: pictures of known samples encoded with
// the formats' own libraries (libwebp, libheif with x265 and aom), PNG written chunk by chunk
// (zlib only, so that nothing of libpng is shared with the reader it tests), HEIF files put
// together box by box where libheif's writer cannot make them (tiled grids, hostile grids), and
// independent decoders to check pixels against (libheif's heif-convert, Python's Pillow).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace redumiro {
class TBitmap;
}

namespace redumiro::testing {

// Samples of a picture, row after row, interleaved: 1 (grey or palette index), 2 (grey, alpha),
// 3 (red, green, blue) or 4 (red, green, blue, alpha) per pixel, each of `bits` bits.
struct SamplePicture {
    int width = 0;
    int height = 0;
    int channels = 3;
    int bits = 8;
    std::vector<std::uint16_t> samples;

    std::uint16_t At(int x, int y, int channel) const
    {
        return samples[(static_cast<std::size_t>(y) * width + x) * channels + channel];
    }
};

// Photo-like samples (gradients, a hard edge, grain from `seed`) using the whole range of
// `bits`; with alpha, the alpha channel runs through every level, opaque and transparent.
SamplePicture PhotoLikeSamples(int width, int height, int channels, int bits, unsigned seed);

// --- PNG ------------------------------------------------------------------------------------

struct PngOptions {
    int colourType = 2;  // 0 grey, 2 colour, 3 palette, 4 grey + alpha, 6 colour + alpha
    int bitDepth = 8;    // 1, 2, 4, 8 or 16, as the colour type allows
    bool interlaced = false;
    std::vector<std::array<std::uint8_t, 3>> palette{};  // PLTE (colour type 3)
    std::vector<std::uint8_t> paletteAlpha{};            // tRNS for a palette
    std::optional<std::array<std::uint16_t, 3>> transparentColour{};  // tRNS for grey (first) or colour
    std::vector<std::uint8_t> icc{};                     // iCCP
    std::vector<std::uint8_t> exif{};                    // eXIf, as given
    bool exifAfterImageData = false;
    int imageDataChunks = 1;  // the compressed data split over this many IDAT chunks
    int filter = -1;          // the filter of every row, 0 to 4; -1: each of the five in turn
};

// A PNG whose samples are `picture`'s (palette indexes for colour type 3), its rows filtered as
// the options say.
std::vector<std::uint8_t> EncodePng(const SamplePicture& picture, const PngOptions& options);

// A chunk: length, type, data and CRC.
std::vector<std::uint8_t> PngChunk(const char* type, const std::vector<std::uint8_t>& data);

// `raw` as a zlib stream, compressed as far as zlib goes.
std::vector<std::uint8_t> ZlibStream(const std::vector<std::uint8_t>& raw);

// A zlib stream of `size` zero bytes, made a megabyte at a time: what a decompression bomb
// holds.
std::vector<std::uint8_t> DeflatedZeros(std::size_t size);

// A PNG signature, a header of width x height, `bitDepth` and `colourType`, then the chunks in
// `middle` as they are and the end chunk: for files whose header claims what their data is not.
std::vector<std::uint8_t> PngWithChunks(int width, int height, int bitDepth, int colourType,
                                        const std::vector<std::uint8_t>& middle);

// --- WebP -----------------------------------------------------------------------------------

struct WebpOptions {
    bool lossless = false;
    int quality = 90;
    std::vector<std::uint8_t> icc{};   // ICCP chunk
    std::vector<std::uint8_t> exif{};  // EXIF chunk, as given
};

// A still WebP of an 8-bit picture with 3 or 4 channels.
std::vector<std::uint8_t> EncodeWebp(const SamplePicture& picture, const WebpOptions& options = {});

struct WebpFrame {
    SamplePicture picture;  // 8-bit, 3 or 4 channels
    int x = 0, y = 0;       // even offsets on the canvas
};

// An animation on a canvas of `width` x `height`, frames lossless, shown in turn.
std::vector<std::uint8_t> EncodeAnimatedWebp(int width, int height, const std::vector<WebpFrame>& frames);

// --- HEIF -----------------------------------------------------------------------------------

struct HeifOptions {
    bool av1 = false;  // AVIF (aom) instead of HEIC (x265)
    int quality = 90;
    int orientation = 1;             // written as irot / imir by libheif
    std::vector<std::uint8_t> exif{};  // TIFF bytes, stored as an Exif item after "Exif\0\0"
    std::vector<std::uint8_t> icc{};   // colr prof
    int nclxPrimaries = 0;           // colr nclx when not 0 (with transfer, BT.601 matrix, full range)
    int nclxTransfer = 13;
};

// A HEIC or AVIF of `picture`: 1 channel (monochrome), 3 or 4 (alpha), 8, 10 or 12 bits. AVIF
// of more than 8 bits comes from libavif's avifenc (libheif 1.15 with aom 3.6 fails on them),
// without orientation, EXIF or colour boxes.
std::vector<std::uint8_t> EncodeHeif(const SamplePicture& picture, const HeifOptions& options = {});

// An AVIF image sequence (avifenc, 4:4:4) whose frames are flat colours given as Y, U, V.
std::vector<std::uint8_t> EncodeAvifSequence(int width, int height, const std::vector<std::array<std::uint8_t, 3>>& frames);

// A box of the ISO base media file format: its size, `type` and `content`.
std::vector<std::uint8_t> IsoBox(const char (&type)[5], const std::vector<std::uint8_t>& content);

// The coded pieces of a one-image HEIC made by libheif: its decoder configuration (the whole
// hvcC box) and the coded data of its image.
struct HeifCodedImage {
    std::vector<std::uint8_t> hvcC;
    std::vector<std::uint8_t> data;
    int width = 0, height = 0;
};
HeifCodedImage CodedImageOf(const std::vector<std::uint8_t>& heic);

// What a HEIC put together box by box holds, for what libheif's writer does not make.
struct HeifGridOptions {
    int columns = 1, rows = 1;
    int width = 0, height = 0;     // of the whole picture, at most columns x rows tiles
    int rotation = 0;              // irot, in quarter turns anticlockwise
    int mirror = -1;               // imir axis: 0 vertical axis (left and right swap), 1 horizontal; -1 none
    std::array<int, 4> cleanAperture{};  // clap: width, height, horizontal and vertical offset of its
                                         // centre from the picture's centre; all 0 for none
    std::vector<std::uint8_t> exif{};      // TIFF bytes for an Exif item
    std::vector<std::string> brands = {"mif1", "heic"};  // compatible brands of ftyp ("heic" major)
    bool tilesShareData = false;   // every tile item points at the first tile's coded data
    bool oneTileItem = false;      // one tile item, referenced by the grid for every tile
};

// A grid of `tiles` (row by row; with tilesShareData, one tile serves all), each tile an item
// of its own, the grid the primary item.
std::vector<std::uint8_t> AssembleHeifGrid(const std::vector<HeifCodedImage>& tiles, const HeifGridOptions& options);

// --- Independent decoders and files ---------------------------------------------------------

// Writes `bytes` to `path`; throws std::runtime_error when it cannot.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadBytes(const std::string& path);

// A non-interlaced PNG of 8- or 16-bit samples decoded with zlib alone (what heif-convert
// writes): the samples as stored. Throws std::runtime_error on anything else.
SamplePicture ReadPlainPng(const std::string& path);

// libheif's own heif-convert, run on `heif`: its primary image, turned and cropped, as samples
// (bits as heif-convert writes them: 8, or 16 with the true bits repeated below). Throws
// std::runtime_error when the tool fails or is missing.
SamplePicture HeifConvert(const std::string& heif, const std::string& scratchFolder);

// Python's Pillow on `path`: its first frame as 8-bit red, green, blue, alpha. Throws
// std::runtime_error when Pillow fails or is missing.
SamplePicture PillowRgba(const std::string& path);

// The picture the readers must give for `picture` by the rules: samples of `bits` bits rounded
// to 8 (round(v x 255 / max)) and alpha laid over white (round(255 (c a + max (max - a)) /
// max^2)), computed here in floating point, independently of the program's integer code.
redumiro::TBitmap ExpectedBgr(const SamplePicture& picture, int bits);

} // namespace redumiro::testing
