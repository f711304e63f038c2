/*
 * Makes picture files for the tests and reads them back through decoders other than the program's.
 * PNG is written by hand, from sample rows through PNG filters and zlib into chunks; WebP goes
 * through libwebp and its mux; HEIF and AVIF go through libheif, or through the avifenc and
 * heif-convert tools run by the shell. A HEIC from libheif can be taken apart into its coded
 * image, and grid HEIFs are put together box by box from such tiles. Pillow, ReadPlainPng and
 * ExpectedBgr give the pixels that decoded results are compared with.
 */
#include "photo_fixtures.h"

#include "TBitmap.h"
#include "TempFolder.h"

#include <libheif/heif.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>

// x265, which libheif encodes HEVC with, keeps a few of its allocations until the process ends:
// not the program's to free, and not to be reported as the program's leaks by the sanitizers.
extern "C" const char* __lsan_default_suppressions()
{
    // Each line is "leak:" and a pattern; a leak is left unreported when a frame of its stack lies
    // in a library whose name matches the pattern.
    return "leak:libx265.so\n";
}

namespace redumiro::testing {

namespace {

// Big-endian, the low 16 bits of v only: 0x1234 gives 0x12 then 0x34, and anything above bit 15 is
// dropped.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// Big-endian as two halves: 0x11223344 gives 11 22 33 44.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v >> 16);
    Put16(out, v & 0xFFFF);
}

void PutText(std::vector<std::uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

void Append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

// Big-endian read of four bytes; the caller must make sure that four bytes are there.
std::uint32_t Get32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

} // namespace

// Samples lie in 0 .. 2^bits - 1 and are stored pixel after pixel, channel after channel. The same
// seed always gives the same picture, because the edge stripes and every grain draw depend only on
// the seed and on the order of the loops.
SamplePicture PhotoLikeSamples(int width, int height, int channels, int bits, unsigned seed)
{
    SamplePicture picture{width, height, channels, bits, {}};
    // bits = 8 gives 255 and bits = 16 gives 65535; larger depths would not fit the 16-bit
    // samples.
    const std::uint32_t max = (1u << bits) - 1;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grain(-3, 3);
    picture.samples.reserve(static_cast<std::size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Cells of 7 x 5 pixels on diagonals; one third of them is lifted by 0.15, and which
            // third that is changes with the seed.
            const bool edge = (x / 7 + y / 5 + static_cast<int>(seed)) % 3 == 0;
            for (int c = 0; c < channels; ++c) {
                // The last channel is alpha for grey with alpha (2) and for RGBA (4); three
                // channels have no alpha.
                const bool alpha = (channels == 2 && c == 1) || (channels == 4 && c == 3);
                double v;
                // Colour channel 0 ramps along x, channel 1 along y and any further one along the
                // diagonal, each scaled to 0.8, then the edge lift and a grain of -3 .. 3 in
                // 255ths are added. Only these samples draw from the generator.
                if (alpha)
                    v = static_cast<double>((x * 37 + y * 11) % (width + 1)) / width;  // every level, 0 and 1 included
                else
                    v = (c == 0 ? static_cast<double>(x) / std::max(1, width - 1)
                         : c == 1 ? static_cast<double>(y) / std::max(1, height - 1)
                                  : static_cast<double>(x + y) / std::max(1, width + height - 2)) *
                            0.8 +
                        (edge ? 0.15 : 0.0) + grain(random) / 255.0;
                // The edge lift and the grain can push v below 0 or above 1: grain -3 at x = 0
                // gives -3/255, which becomes 0.
                const double clamped = std::min(1.0, std::max(0.0, v));
                // Rounded to the nearest level: 0.5 at 8 bits is 127.5 and becomes 128.
                picture.samples.push_back(static_cast<std::uint16_t>(std::lround(clamped * max)));
            }
        }
    return picture;
}

// --- PNG ------------------------------------------------------------------------------------

std::vector<std::uint8_t> PngChunk(const char* type, const std::vector<std::uint8_t>& data)
{
    // A PNG chunk is its data length, its 4-byte type, the data and a CRC.
    std::vector<std::uint8_t> chunk;
    Put32(chunk, static_cast<std::uint32_t>(data.size()));
    // Only the first four characters of type are used, so it must have at least four.
    PutText(chunk, std::string(type, 4));
    Append(chunk, data);
    // The CRC covers the type and the data but not the length, hence the 4 skipped bytes; crc32(0,
    // nullptr, 0) gives zlib's starting value.
    const uLong crc = crc32(crc32(0, nullptr, 0), chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    Put32(chunk, static_cast<std::uint32_t>(crc));
    return chunk;
}

// Puts a PNG together around caller-made chunks: the signature, an IHDR from the arguments with
// compression, filter and interlace all 0, `middle` unchanged, then IEND. Nothing is checked, so
// `middle` must already be whole chunks, such as those from PngChunk.
std::vector<std::uint8_t> PngWithChunks(int width, int height, int bitDepth, int colourType,
                                        const std::vector<std::uint8_t>& middle)
{
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    Put32(header, static_cast<std::uint32_t>(width));
    Put32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {static_cast<std::uint8_t>(bitDepth), static_cast<std::uint8_t>(colourType), 0, 0, 0});
    Append(png, PngChunk("IHDR", header));
    Append(png, middle);
    Append(png, PngChunk("IEND", {}));
    return png;
}

// A zlib stream with its header and Adler-32 check, at level 9, as IDAT and iCCP hold.
// compressBound sizes the buffer for the worst case and compress2 sets size to the real length.
std::vector<std::uint8_t> ZlibStream(const std::vector<std::uint8_t>& raw)
{
    uLongf size = compressBound(raw.size());
    std::vector<std::uint8_t> packed(size);
    if (compress2(packed.data(), &size, raw.data(), raw.size(), 9) != Z_OK)
        throw std::runtime_error("zlib could not compress");
    packed.resize(size);
    return packed;
}

// A zlib stream that inflates to `size` zero bytes, fed from one 1 MiB buffer so that no buffer of
// `size` bytes is ever made. size 0 gives a complete stream of no data.
std::vector<std::uint8_t> DeflatedZeros(std::size_t size)
{
    z_stream stream{};
    if (deflateInit(&stream, 9) != Z_OK)
        throw std::runtime_error("zlib could not start");
    const std::vector<std::uint8_t> zeros(std::size_t{1} << 20, 0);
    std::vector<std::uint8_t> out(std::size_t{1} << 20);
    std::vector<std::uint8_t> packed;
    // One piece per turn: 2.5 MiB goes in as 1 MiB, 1 MiB and 0.5 MiB, and only the last is sent
    // with Z_FINISH.
    for (std::size_t left = size;;) {
        const std::size_t piece = std::min(left, zeros.size());
        left -= piece;
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = static_cast<uInt>(piece);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int status;
        // A full output buffer may mean that deflate has more to give, so it is called again until
        // some room is left over.
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            status = deflate(&stream, flush);
            packed.insert(packed.end(), out.data(), out.data() + (out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
        // Z_STREAM_END comes only after Z_FINISH has written everything; until then the next piece
        // follows.
        if (status == Z_STREAM_END)
            break;
    }
    deflateEnd(&stream);
    return packed;
}

namespace {

// Colour type 4 (grey with alpha) has 2 channels, 2 (RGB) 3 and 6 (RGBA) 4; grey (0), palette (3)
// and any other value count as 1.
int PngChannels(int colourType)
{
    switch (colourType) {
    case 4: return 2;
    case 2: return 3;
    case 6: return 4;
    default: return 1;
    }
}

// The samples of pixels x0, x0 + dx, ... of row y, packed as PNG stores them.
std::vector<std::uint8_t> PackRow(const SamplePicture& picture, int depth, int y, int x0, int dx)
{
    // 16-bit samples go big-endian, 8-bit ones as single bytes, and lower depths are packed from
    // the high bit down; samples must fit in `depth` bits. At depth 2, samples 3, 1, 2 give the
    // one byte 0xD8.
    std::vector<std::uint8_t> row;
    int bitsUsed = 0;
    // dx picks every dx-th pixel for an Adam7 pass; a whole row has dx = 1.
    for (int x = x0; x < picture.width; x += dx)
        for (int c = 0; c < picture.channels; ++c) {
            const std::uint16_t v = picture.At(x, y, c);
            if (depth == 16) {
                Put16(row, v);
            } else if (depth == 8) {
                row.push_back(static_cast<std::uint8_t>(v));
            } else {
                // A new byte starts on each byte boundary, so the last byte of a row is padded
                // with zero bits and every row starts on a byte of its own.
                if (bitsUsed % 8 == 0)
                    row.push_back(0);
                row.back() |= static_cast<std::uint8_t>(v << (8 - depth - bitsUsed % 8));
                bitsUsed += depth;
            }
        }
    return row;
}

// Of a (left), b (above) and c (above left), the one nearest to a + b - c, with ties going to a,
// then b. a = 10, b = 20, c = 15: p = 15, pa = 5, pb = 5, pc = 0, so c.
int Paeth(int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Filter `filter` applied to `row` given the row above (empty for the first).
std::vector<std::uint8_t> Filter(const std::vector<std::uint8_t>& row, const std::vector<std::uint8_t>& above,
                                 int filter, int bytesPerPixel)
{
    // Every filtered row starts with its filter byte.
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(filter)};
    for (std::size_t i = 0; i < row.size(); ++i) {
        // The neighbours are taken from the unfiltered bytes: a is the same byte of the pixel to
        // the left, c the one above it, and both are 0 in the first pixel, as is b on the first
        // row.
        const int a = i >= static_cast<std::size_t>(bytesPerPixel) ? row[i - bytesPerPixel] : 0;
        const int b = above.empty() ? 0 : above[i];
        const int c = !above.empty() && i >= static_cast<std::size_t>(bytesPerPixel) ? above[i - bytesPerPixel] : 0;
        // 0 none, 1 Sub, 2 Up, 3 Average (rounded down), 4 Paeth; any other number predicts 0 but
        // is still written as the filter byte.
        const int predictor = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? Paeth(a, b, c) : 0;
        // The difference wraps modulo 256 through the byte cast, which the decoder's addition
        // undoes.
        out.push_back(static_cast<std::uint8_t>(row[i] - predictor));
    }
    return out;
}

} // namespace

// The picture's channels must match the colour type. Rows are packed and filtered pass by pass
// into one buffer, then the chunks go out as IHDR, iCCP, PLTE, tRNS, eXIf before or after the
// data, IDAT and IEND.
std::vector<std::uint8_t> EncodePng(const SamplePicture& picture, const PngOptions& options)
{
    if (picture.channels != PngChannels(options.colourType))
        throw std::invalid_argument("the picture's channels do not match the PNG colour type");
    const int bitsPerPixel = picture.channels * options.bitDepth;
    // Filters compare with the byte one pixel back, and pixels smaller than a byte count as 1:
    // 1-bit grey gives 1, 16-bit RGB gives 6.
    const int bytesPerPixel = std::max(1, bitsPerPixel / 8);

    // Adam7 passes, or the whole picture as one pass.
    struct Pass {
        int x0, y0, dx, dy;
    };
    // Each pass is its start column and row, then its column and row steps.
    const std::vector<Pass> passes = options.interlaced
                                         ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                         : std::vector<Pass>{{0, 0, 1, 1}};
    std::vector<std::uint8_t> raw;
    int rowNumber = 0;
    for (const Pass& pass : passes) {
        // A pass whose first column lies beyond the picture has no rows at all: at width 1, passes
        // starting at x = 1, 2 or 4 are skipped.
        if (pass.x0 >= picture.width)
            continue;
        // Every pass is filtered as a picture of its own, so its first row has no row above.
        std::vector<std::uint8_t> above;
        for (int y = pass.y0; y < picture.height; y += pass.dy) {
            const std::vector<std::uint8_t> row = PackRow(picture, options.bitDepth, y, pass.x0, pass.dx);
            // A negative filter cycles 0 to 4 by row count across all passes, so that every filter
            // type shows up in one file.
            Append(raw, Filter(row, above, options.filter >= 0 ? options.filter : rowNumber++ % 5, bytesPerPixel));
            above = row;
        }
    }

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    Put32(header, static_cast<std::uint32_t>(picture.width));
    Put32(header, static_cast<std::uint32_t>(picture.height));
    header.insert(header.end(), {static_cast<std::uint8_t>(options.bitDepth), static_cast<std::uint8_t>(options.colourType),
                                 0, 0, static_cast<std::uint8_t>(options.interlaced ? 1 : 0)});
    Append(png, PngChunk("IHDR", header));
    if (!options.icc.empty()) {
        // iCCP holds the profile name "ICC", its NUL end, compression method 0 and then the zlib
        // stream.
        std::vector<std::uint8_t> iccp = {'I', 'C', 'C', 0, 0};
        Append(iccp, ZlibStream(options.icc));
        Append(png, PngChunk("iCCP", iccp));
    }
    if (!options.palette.empty()) {
        std::vector<std::uint8_t> plte;
        for (const auto& entry : options.palette)
            plte.insert(plte.end(), entry.begin(), entry.end());
        Append(png, PngChunk("PLTE", plte));
    }
    if (!options.paletteAlpha.empty())
        Append(png, PngChunk("tRNS", options.paletteAlpha));
    // One 16-bit value for grey (type 0), three for the others, such as RGB.
    if (options.transparentColour) {
        std::vector<std::uint8_t> trns;
        for (int c = 0; c < (options.colourType == 0 ? 1 : 3); ++c)
            Put16(trns, (*options.transparentColour)[c]);
        Append(png, PngChunk("tRNS", trns));
    }
    // eXIf goes before the image data unless exifAfterImageData puts it after.
    if (!options.exif.empty() && !options.exifAfterImageData)
        Append(png, PngChunk("eXIf", options.exif));
    const std::vector<std::uint8_t> packed = ZlibStream(raw);
    // imageDataChunks of 0 or less means one. 10 bytes in 3 pieces split at 3 and 6: bytes 0-3,
    // 3-6 and 6-10.
    const std::size_t pieces = static_cast<std::size_t>(std::max(1, options.imageDataChunks));
    for (std::size_t i = 0; i < pieces; ++i) {
        const std::size_t from = packed.size() * i / pieces, to = packed.size() * (i + 1) / pieces;
        Append(png, PngChunk("IDAT", std::vector<std::uint8_t>(packed.begin() + from, packed.begin() + to)));
    }
    if (!options.exif.empty() && options.exifAfterImageData)
        Append(png, PngChunk("eXIf", options.exif));
    Append(png, PngChunk("IEND", {}));
    return png;
}

// --- WebP -----------------------------------------------------------------------------------

namespace {

// One WebP picture from 8-bit RGB or RGBA samples; anything else throws std::invalid_argument.
std::vector<std::uint8_t> EncodeWebpStill(const SamplePicture& picture, bool lossless, int quality)
{
    if (picture.bits != 8 || (picture.channels != 3 && picture.channels != 4))
        throw std::invalid_argument("WebP takes 8-bit colour, with or without alpha");
    // libwebp imports bytes, so the 16-bit samples are narrowed one by one.
    std::vector<std::uint8_t> bytes(picture.samples.begin(), picture.samples.end());
    WebPConfig config;
    WebPPicture pic;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&pic))
        throw std::runtime_error("libwebp version mismatch");
    config.lossless = lossless ? 1 : 0;
    config.quality = static_cast<float>(quality);
    config.exact = 1;  // colours under transparent pixels kept as they are
    // Lossless encoding works on ARGB, lossy encoding on YUV.
    pic.use_argb = lossless ? 1 : 0;
    pic.width = picture.width;
    pic.height = picture.height;
    const int stride = picture.width * picture.channels;
    // The stride is a packed row of width x channels bytes, with no padding.
    const int imported = picture.channels == 4 ? WebPPictureImportRGBA(&pic, bytes.data(), stride)
                                               : WebPPictureImportRGB(&pic, bytes.data(), stride);
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    pic.writer = WebPMemoryWrite;
    pic.custom_ptr = &writer;
    // WebPEncode runs only after a successful import; the picture and the writer's memory are
    // released before any throw, so a failure leaves no allocation behind.
    const int encoded = imported && WebPEncode(&config, &pic);
    WebPPictureFree(&pic);
    std::vector<std::uint8_t> out(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
    if (!encoded)
        throw std::runtime_error("libwebp could not encode the picture");
    return out;
}

// Lets a unique_ptr hand the mux back to libwebpmux.
struct MuxDeleter {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

// Copies the assembled file into a vector and frees libwebp's own buffer.
std::vector<std::uint8_t> Assemble(WebPMux* mux)
{
    WebPData assembled;
    WebPDataInit(&assembled);
    if (WebPMuxAssemble(mux, &assembled) != WEBP_MUX_OK)
        throw std::runtime_error("libwebpmux could not assemble the file");
    std::vector<std::uint8_t> out(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    return out;
}

} // namespace

// Without ICC or EXIF the still file is returned as it is; otherwise it goes into a mux made with
// copy_data 1, so the mux holds its own copies and the chunks are added to it.
std::vector<std::uint8_t> EncodeWebp(const SamplePicture& picture, const WebpOptions& options)
{
    std::vector<std::uint8_t> still = EncodeWebpStill(picture, options.lossless, options.quality);
    if (options.icc.empty() && options.exif.empty())
        return still;
    const WebPData data{still.data(), still.size()};
    const std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxCreate(&data, 1));
    const WebPData icc{options.icc.data(), options.icc.size()};
    const WebPData exif{options.exif.data(), options.exif.size()};
    if (!mux || (!options.icc.empty() && WebPMuxSetChunk(mux.get(), "ICCP", &icc, 1) != WEBP_MUX_OK) ||
        (!options.exif.empty() && WebPMuxSetChunk(mux.get(), "EXIF", &exif, 1) != WEBP_MUX_OK))
        throw std::runtime_error("libwebpmux could not add the chunks");
    return Assemble(mux.get());
}

// A looping animation (loop count 0) of lossless frames at quality 90, 100 ms each, placed at each
// frame's x and y, neither disposed nor blended, so each frame only paints over its own rectangle.
std::vector<std::uint8_t> EncodeAnimatedWebp(int width, int height, const std::vector<WebpFrame>& frames)
{
    const std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxNew());
    const WebPMuxAnimParams params{0xFF000000u, 0};
    if (!mux || WebPMuxSetCanvasSize(mux.get(), width, height) != WEBP_MUX_OK ||
        WebPMuxSetAnimationParams(mux.get(), &params) != WEBP_MUX_OK)
        throw std::runtime_error("libwebpmux could not start the animation");
    for (const WebpFrame& frame : frames) {
        const std::vector<std::uint8_t> still = EncodeWebpStill(frame.picture, true, 90);
        WebPMuxFrameInfo info{};
        info.bitstream = {still.data(), still.size()};
        info.x_offset = frame.x;
        info.y_offset = frame.y;
        info.duration = 100;
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method = WEBP_MUX_DISPOSE_NONE;
        info.blend_method = WEBP_MUX_NO_BLEND;
        if (WebPMuxPushFrame(mux.get(), &info, 1) != WEBP_MUX_OK)
            throw std::runtime_error("libwebpmux could not add a frame");
    }
    return Assemble(mux.get());
}

// --- HEIF -----------------------------------------------------------------------------------

namespace {

// unique_ptr deleters that give each libheif object back through its own release function.
struct HeifContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HeifImageDeleter {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct HeifEncoderDeleter {
    void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
struct HeifHandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct HeifOptionsDeleter {
    void operator()(heif_encoding_options* o) const { heif_encoding_options_free(o); }
};
struct HeifNclxDeleter {
    void operator()(heif_color_profile_nclx* n) const { heif_nclx_color_profile_free(n); }
};

// Turns a libheif error into std::runtime_error, labelled with `what` and libheif's message when
// it has one.
void Check(const heif_error& error, const char* what)
{
    if (error.code != heif_error_Ok)
        throw std::runtime_error(std::string(what) + ": " + (error.message ? error.message : ""));
}

// libheif's write callback: appends every block to the vector passed as `user` and always reports
// success.
heif_error WriteToVector(heif_context*, const void* data, std::size_t size, void* user)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(user);
    out->insert(out->end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// Picks the libheif layout from the picture: one Y plane for grey, interleaved 16-bit
// little-endian for more than 8 bits, interleaved bytes otherwise, with alpha when there are 4
// channels.
std::unique_ptr<heif_image, HeifImageDeleter> HeifImageOf(const SamplePicture& picture)
{
    const bool grey = picture.channels == 1;
    const bool deep = picture.bits > 8;
    const heif_chroma chroma = grey ? heif_chroma_monochrome
                               : deep ? (picture.channels == 4 ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                      : (picture.channels == 4 ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* raw = nullptr;
    Check(heif_image_create(picture.width, picture.height, grey ? heif_colorspace_monochrome : heif_colorspace_RGB, chroma,
                            &raw),
          "heif_image_create");
    std::unique_ptr<heif_image, HeifImageDeleter> image(raw);
    const heif_channel channel = grey ? heif_channel_Y : heif_channel_interleaved;
    // The plane's bit depth is the picture's, so 10-bit samples go in as 10-bit data in 16-bit
    // slots.
    Check(heif_image_add_plane(image.get(), channel, picture.width, picture.height, picture.bits), "heif_image_add_plane");
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image.get(), channel, &stride);
    const std::size_t perRow = static_cast<std::size_t>(picture.width) * picture.channels;
    // Rows are copied one at a time, because libheif's stride may be larger than a packed row.
    for (int y = 0; y < picture.height; ++y)
        for (std::size_t i = 0; i < perRow; ++i) {
            const std::uint16_t v = picture.samples[y * perRow + i];
            if (deep) {
                // Deep samples are written low byte first: 0x03FF becomes FF, 03.
                plane[y * stride + 2 * i] = static_cast<std::uint8_t>(v);
                plane[y * stride + 2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
            } else {
                plane[y * stride + i] = static_cast<std::uint8_t>(v);
            }
        }
    return image;
}

} // namespace

namespace {

// Declared here because they are defined further down, in a later block of the same unnamed
// namespace.
std::string Quoted(const std::string& text);
void Run(const std::string& command);

// libavif's avifenc with `options` on `input`, written as `inputName` (its extension tells
// avifenc the format) in a scratch folder that goes with everything in it, failure or not.
std::vector<std::uint8_t> Avifenc(const std::string& options, const std::string& inputName,
                                  const std::vector<std::uint8_t>& input)
{
    const TempFolder scratch;
    const std::string in = scratch.File(inputName), avif = scratch.File("out.avif");
    WriteBytes(in, input);
    // One thread (-j 1) and speed 8; `options` is pasted straight in, so it must end with a space,
    // as "--depth 10 " does.
    Run("avifenc -j 1 -s 8 " + options + Quoted(in) + " " + Quoted(avif) + " > /dev/null");
    return ReadBytes(avif);
}

// For AVIF of more than 8 bits: libheif 1.15 with aom 3.6 cannot make them.
std::vector<std::uint8_t> EncodeWithAvifenc(const SamplePicture& picture, const HeifOptions& options)
{
    // Only the plain picture can go this way; anything else asked for throws
    // std::invalid_argument.
    if (options.orientation != 1 || !options.exif.empty() || !options.icc.empty() || options.nclxPrimaries != 0)
        throw std::invalid_argument("avifenc fixtures take no orientation, EXIF, ICC or nclx here");
    // The samples are stretched to 16 bits for the PNG input: at 10 bits, 1023 becomes 65535 and
    // 512 becomes 32800.
    SamplePicture wide = picture;
    const double max = std::ldexp(1.0, picture.bits) - 1;
    for (std::uint16_t& v : wide.samples)
        v = static_cast<std::uint16_t>(std::lround(v * 65535.0 / max));
    wide.bits = 16;
    // Colour type 6 for RGBA and 2 otherwise, so only 3- or 4-channel pictures pass EncodePng's
    // channel check.
    return Avifenc("--depth " + std::to_string(picture.bits) + " ", "in.png",
                   EncodePng(wide, {.colourType = picture.channels == 4 ? 6 : 2, .bitDepth = 16}));
}

} // namespace

// AV1 pictures of more than 8 bits go to avifenc; everything else is made by libheif in this
// order: image, profiles, encoder, encode, EXIF, write.
std::vector<std::uint8_t> EncodeHeif(const SamplePicture& picture, const HeifOptions& options)
{
    if (options.av1 && picture.bits > 8)
        return EncodeWithAvifenc(picture, options);
    const std::unique_ptr<heif_context, HeifContextDeleter> context(heif_context_alloc());
    const auto image = HeifImageOf(picture);
    if (!options.icc.empty())
        Check(heif_image_set_raw_color_profile(image.get(), "prof", options.icc.data(), options.icc.size()), "ICC profile");
    std::unique_ptr<heif_color_profile_nclx, HeifNclxDeleter> nclx;
    // nclxPrimaries 0 means no nclx profile is set or written.
    if (options.nclxPrimaries != 0) {
        nclx.reset(heif_nclx_color_profile_alloc());
        Check(heif_nclx_color_profile_set_color_primaries(nclx.get(), static_cast<std::uint16_t>(options.nclxPrimaries)), "nclx");
        Check(heif_nclx_color_profile_set_transfer_characteristics(nclx.get(), static_cast<std::uint16_t>(options.nclxTransfer)),
              "nclx");
        Check(heif_nclx_color_profile_set_matrix_coefficients(nclx.get(), 6), "nclx");
        nclx->full_range_flag = 1;
        Check(heif_image_set_nclx_color_profile(image.get(), nclx.get()), "nclx");
    }
    heif_encoder* rawEncoder = nullptr;
    Check(heif_context_get_encoder_for_format(context.get(), options.av1 ? heif_compression_AV1 : heif_compression_HEVC,
                                              &rawEncoder),
          "encoder");
    const std::unique_ptr<heif_encoder, HeifEncoderDeleter> encoder(rawEncoder);
    Check(heif_encoder_set_lossy_quality(encoder.get(), options.quality), "quality");
    // Only the AV1 encoder is given a speed.
    if (options.av1)
        heif_encoder_set_parameter_integer(encoder.get(), "speed", 8);
    const std::unique_ptr<heif_encoding_options, HeifOptionsDeleter> encoding(heif_encoding_options_alloc());
    encoding->image_orientation = static_cast<heif_orientation>(options.orientation);
    // Stays null when no nclx was asked for.
    encoding->output_nclx_profile = nclx.get();
    // One image item, cropped by clap where the coded size is larger, and the nclx box written.
    encoding->macOS_compatibility_workaround = 0;
    encoding->macOS_compatibility_workaround_no_nclx_profile = 0;
    heif_image_handle* rawHandle = nullptr;
    Check(heif_context_encode_image(context.get(), image.get(), encoder.get(), encoding.get(), &rawHandle), "encode");
    const std::unique_ptr<heif_image_handle, HeifHandleDeleter> handle(rawHandle);
    if (!options.exif.empty()) {
        // The EXIF item gets "Exif\0\0" in front, so options.exif is the block without that
        // prefix.
        std::vector<std::uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0};
        Append(exif, options.exif);
        Check(heif_context_add_exif_metadata(context.get(), handle.get(), exif.data(), static_cast<int>(exif.size())), "Exif");
    }
    std::vector<std::uint8_t> out;
    // heif_writer version 1, whose one callback is WriteToVector.
    heif_writer writer{1, WriteToVector};
    Check(heif_context_write(context.get(), &writer, &out), "write");
    return out;
}

// Feeds avifenc a Y4M stream at 25 frames a second with full-size chroma: each frame is flat, its
// Y, U and V planes each filled with one of the frame's three values. 2 x 2 gives "FRAME\n" and
// then 4 bytes each of Y, U and V.
std::vector<std::uint8_t> EncodeAvifSequence(int width, int height, const std::vector<std::array<std::uint8_t, 3>>& frames)
{
    std::string y4m = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F25:1 Ip A1:1 C444\n";
    for (const auto& yuv : frames) {
        y4m += "FRAME\n";
        for (const std::uint8_t v : yuv)
            y4m += std::string(static_cast<std::size_t>(width) * height, static_cast<char>(v));
    }
    return Avifenc("", "in.y4m", std::vector<std::uint8_t>(y4m.begin(), y4m.end()));
}

// The 32-bit size counts the 8-byte header: 10 bytes of content give a size of 18.
std::vector<std::uint8_t> IsoBox(const char (&type)[5], const std::vector<std::uint8_t>& content)
{
    std::vector<std::uint8_t> box;
    Put32(box, static_cast<std::uint32_t>(content.size() + 8));
    PutText(box, std::string(type, 4));
    Append(box, content);
    return box;
}

namespace {

// A full box is a box whose content starts with a version byte and 24 bits of flags.
std::vector<std::uint8_t> FullBox(const char (&type)[5], std::uint8_t version, std::uint32_t flags,
                                  const std::vector<std::uint8_t>& content)
{
    std::vector<std::uint8_t> body{version, static_cast<std::uint8_t>(flags >> 16), static_cast<std::uint8_t>(flags >> 8),
                                   static_cast<std::uint8_t>(flags)};
    Append(body, content);
    return IsoBox(type, body);
}

// The boxes directly inside [from, to): type and where the content lies.
struct BoxSpan {
    std::string type;
    std::size_t content, end;
};

// Walks the boxes side by side in [from, to) without going into them. A size below 8, which
// includes the 64-bit and to-the-end forms, or one running past `to` throws; fewer than 8 bytes
// left at the end are ignored.
std::vector<BoxSpan> BoxesIn(const std::vector<std::uint8_t>& file, std::size_t from, std::size_t to)
{
    std::vector<BoxSpan> boxes;
    while (from + 8 <= to) {
        const std::size_t size = Get32(file.data() + from);
        if (size < 8 || from + size > to)
            throw std::runtime_error("not a box structure libheif wrote");
        boxes.push_back({std::string(reinterpret_cast<const char*>(file.data() + from + 4), 4), from + 8, from + size});
        from += size;
    }
    return boxes;
}

// The first box of that type; none at all throws.
BoxSpan Find(const std::vector<BoxSpan>& boxes, const std::string& type)
{
    for (const BoxSpan& box : boxes)
        if (box.type == type)
            return box;
    throw std::runtime_error("no " + type + " box");
}

// Big-endian of `size` bytes; size 0 gives 0, which is how iloc's sizes of 0 read.
std::uint64_t GetSized(const std::uint8_t* p, int size)
{
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i)
        v = v << 8 | p[i];
    return v;
}

} // namespace

// Follows meta, iprp and ipco to the hvcC and ispe properties, then reads iloc to find where the
// single image's coded data lies in the file.
HeifCodedImage CodedImageOf(const std::vector<std::uint8_t>& heic)
{
    const std::vector<BoxSpan> top = BoxesIn(heic, 0, heic.size());
    const BoxSpan meta = Find(top, "meta");
    // meta is a full box, so its 4 bytes of version and flags come before the boxes inside.
    const std::vector<BoxSpan> inMeta = BoxesIn(heic, meta.content + 4, meta.end);
    const BoxSpan iprp = Find(inMeta, "iprp");
    const std::vector<BoxSpan> inIprp = BoxesIn(heic, iprp.content, iprp.end);
    const BoxSpan ipco = Find(inIprp, "ipco");
    const std::vector<BoxSpan> properties = BoxesIn(heic, ipco.content, ipco.end);
    const BoxSpan hvcC = Find(properties, "hvcC");
    const BoxSpan ispe = Find(properties, "ispe");

    // iloc of version 0 or 1 with one item of one extent, as libheif writes a single image.
    const BoxSpan iloc = Find(inMeta, "iloc");
    const std::uint8_t* p = heic.data() + iloc.content;
    const int version = p[0];
    // Each size is a nibble in bytes, 0, 4 or 8; the fourth nibble is not used here.
    const int offsetSize = p[4] >> 4, lengthSize = p[4] & 15, baseSize = p[5] >> 4;
    std::size_t at = 6;
    // Item counts and item ids are 16 bits before version 2 and 32 bits from version 2 on.
    const std::size_t items = version < 2 ? GetSized(p + at, 2) : GetSized(p + at, 4);
    at += version < 2 ? 2 : 4;
    if (items != 1)
        throw std::runtime_error("more than one item in the HEIC");
    at += version < 2 ? 2 : 4;          // item id
    at += version >= 1 ? 2 : 0;         // construction method
    at += 2;                            // data reference index
    const std::uint64_t base = GetSized(p + at, baseSize);
    at += baseSize;
    // Exactly one extent is taken; two or more throw.
    if (GetSized(p + at, 2) != 1)
        throw std::runtime_error("more than one extent");
    at += 2;
    const std::uint64_t offset = base + GetSized(p + at, offsetSize);
    const std::uint64_t length = GetSized(p + at + offsetSize, lengthSize);

    HeifCodedImage coded;
    // hvcC keeps its 8-byte header, so that AssembleHeifGrid can drop it whole into an ipco.
    coded.hvcC.assign(heic.begin() + static_cast<std::ptrdiff_t>(hvcC.content) - 8, heic.begin() + static_cast<std::ptrdiff_t>(hvcC.end));
    coded.data.assign(heic.begin() + static_cast<std::ptrdiff_t>(offset), heic.begin() + static_cast<std::ptrdiff_t>(offset + length));
    // ispe holds 4 bytes of version and flags, then the width and the height.
    coded.width = static_cast<int>(Get32(heic.data() + ispe.content + 4));
    coded.height = static_cast<int>(Get32(heic.data() + ispe.content + 8));
    return coded;
}

// Item ids are the tiles from 1, then the grid, then EXIF. A 2 x 2 grid gives tiles 1 to 4, grid 5
// and EXIF 6; with oneTileItem there is tile 1, grid 2 and EXIF 3, and dimg lists tile 1 four
// times.
std::vector<std::uint8_t> AssembleHeifGrid(const std::vector<HeifCodedImage>& tiles, const HeifGridOptions& options)
{
    const int tileCount = options.columns * options.rows;
    const int tileItems = options.oneTileItem ? 1 : tileCount;
    const std::uint32_t gridId = static_cast<std::uint32_t>(tileItems) + 1;
    const std::uint32_t exifId = gridId + 1;
    const bool exif = !options.exif.empty();

    // The data: tiles (one, or one each), the grid's description, the EXIF block.
    std::vector<std::uint8_t> mdatContent;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> extents;  // offset within mdat, length
    // With tilesShareData only tiles[0] is stored, and every tile item points at that one extent;
    // otherwise tiles needs an entry for each tile item.
    for (int i = 0; i < (options.tilesShareData ? 1 : tileItems); ++i) {
        const HeifCodedImage& tile = tiles[options.tilesShareData ? 0 : i];
        extents.push_back({static_cast<std::uint32_t>(mdatContent.size()), static_cast<std::uint32_t>(tile.data.size())});
        Append(mdatContent, tile.data);
    }
    // Grid version 0 and flags 0, which means 16-bit output sizes; then rows - 1, columns - 1,
    // width and height.
    std::vector<std::uint8_t> grid = {0, 0, static_cast<std::uint8_t>(options.rows - 1),
                                      static_cast<std::uint8_t>(options.columns - 1)};
    Put16(grid, static_cast<std::uint32_t>(options.width));
    Put16(grid, static_cast<std::uint32_t>(options.height));
    const std::uint32_t gridAt = static_cast<std::uint32_t>(mdatContent.size());
    Append(mdatContent, grid);
    // An EXIF item starts with the 4-byte offset of the TIFF header, here 6, which skips the
    // "Exif\0\0" prefix.
    std::vector<std::uint8_t> exifItem = {0, 0, 0, 6, 'E', 'x', 'i', 'f', 0, 0};
    Append(exifItem, options.exif);
    const std::uint32_t exifAt = static_cast<std::uint32_t>(mdatContent.size());
    if (exif)
        Append(mdatContent, exifItem);

    std::vector<std::uint8_t> ftypContent;
    // Major brand heic, minor version 0, then the brands from options, each of which must be 4
    // characters long.
    PutText(ftypContent, "heic");
    Put32(ftypContent, 0);
    for (const std::string& brand : options.brands)
        PutText(ftypContent, brand);
    const std::vector<std::uint8_t> ftyp = IsoBox("ftyp", ftypContent);

    // Only the offsets in iloc depend on mdatStart, so the meta box is the same size whatever
    // start it is given.
    const auto metaFor = [&](std::uint32_t mdatStart) {
        std::vector<std::uint8_t> hdlr(4, 0);
        PutText(hdlr, "pict");
        // hdlr holds pre_defined 0, handler "pict", 12 reserved zero bytes and an empty name, 13
        // zeros in all.
        hdlr.insert(hdlr.end(), 13, 0);
        std::vector<std::uint8_t> pitm;
        Put16(pitm, gridId);

        std::vector<std::uint8_t> iloc = {0x44, 0x00};  // offsets and lengths of 4 bytes, no base offset
        Put16(iloc, static_cast<std::uint32_t>(tileItems + 1 + (exif ? 1 : 0)));
        // Each entry is the item id, data reference index 0, one extent, then the offset in the
        // file and the length.
        const auto location = [&](std::uint32_t id, std::uint32_t offset, std::uint32_t length) {
            Put16(iloc, id);
            Put16(iloc, 0);
            Put16(iloc, 1);
            Put32(iloc, mdatStart + offset);
            Put32(iloc, length);
        };
        for (int i = 0; i < tileItems; ++i) {
            const auto& extent = extents[options.tilesShareData ? 0 : i];
            location(static_cast<std::uint32_t>(i + 1), extent.first, extent.second);
        }
        location(gridId, gridAt, static_cast<std::uint32_t>(grid.size()));
        if (exif)
            location(exifId, exifAt, static_cast<std::uint32_t>(exifItem.size()));

        std::vector<std::uint8_t> iinf;
        Put16(iinf, static_cast<std::uint32_t>(tileItems + 1 + (exif ? 1 : 0)));
        // infe version 2: id, protection index 0, the 4-character type and an empty name. Tiles
        // and EXIF are flagged hidden, so only the grid is an image of its own.
        const auto entry = [&](std::uint32_t id, const char* type, bool hidden) {
            std::vector<std::uint8_t> infe;
            Put16(infe, id);
            Put16(infe, 0);
            PutText(infe, std::string(type, 4));
            infe.push_back(0);
            Append(iinf, FullBox("infe", 2, hidden ? 1 : 0, infe));
        };
        for (int i = 0; i < tileItems; ++i)
            entry(static_cast<std::uint32_t>(i + 1), "hvc1", true);
        entry(gridId, "grid", false);
        if (exif)
            entry(exifId, "Exif", true);

        // The grid refers to its tiles in order, row after row.
        std::vector<std::uint8_t> dimg;
        Put16(dimg, gridId);
        Put16(dimg, static_cast<std::uint32_t>(tileCount));
        for (int i = 0; i < tileCount; ++i)
            Put16(dimg, static_cast<std::uint32_t>(options.oneTileItem ? 1 : i + 1));
        std::vector<std::uint8_t> iref = IsoBox("dimg", dimg);
        // cdsc ties the EXIF item to the grid it describes.
        if (exif) {
            std::vector<std::uint8_t> cdsc;
            Put16(cdsc, exifId);
            Put16(cdsc, 1);
            Put16(cdsc, gridId);
            Append(iref, IsoBox("cdsc", cdsc));
        }

        // Properties: 1 hvcC, 2 the tiles' ispe, 3 the grid's ispe, then the grid's transforms.
        std::vector<std::uint8_t> ipco = tiles[0].hvcC;
        std::vector<std::uint8_t> tileSize, gridSize;
        Put32(tileSize, static_cast<std::uint32_t>(tiles[0].width));
        Put32(tileSize, static_cast<std::uint32_t>(tiles[0].height));
        Put32(gridSize, static_cast<std::uint32_t>(options.width));
        Put32(gridSize, static_cast<std::uint32_t>(options.height));
        Append(ipco, FullBox("ispe", 0, 0, tileSize));
        Append(ipco, FullBox("ispe", 0, 0, gridSize));
        // Property indexes start at 1. The grid's ispe (3) is not flagged, while each transform
        // after it is marked essential with 0x80 and numbered from 4.
        std::vector<std::uint8_t> gridProperties = {3};
        int next = 4;
        // An all-zero cleanAperture means no clap; otherwise each of the four values is written as
        // the fraction v/1.
        if (options.cleanAperture != std::array<int, 4>{}) {
            std::vector<std::uint8_t> clap;
            for (const int v : options.cleanAperture) {
                Put32(clap, static_cast<std::uint32_t>(v));
                Put32(clap, 1);
            }
            Append(ipco, IsoBox("clap", clap));
            gridProperties.push_back(static_cast<std::uint8_t>(0x80 | next++));
        }
        if (options.rotation != 0) {
            // irot keeps only the low two bits, the rotation in quarter turns.
            Append(ipco, IsoBox("irot", {static_cast<std::uint8_t>(options.rotation & 3)}));
            gridProperties.push_back(static_cast<std::uint8_t>(0x80 | next++));
        }
        // A negative mirror means no imir; otherwise the value is the axis byte.
        if (options.mirror >= 0) {
            Append(ipco, IsoBox("imir", {static_cast<std::uint8_t>(options.mirror)}));
            gridProperties.push_back(static_cast<std::uint8_t>(0x80 | next++));
        }
        std::vector<std::uint8_t> ipma;
        // A 32-bit entry count for the tiles and the grid; each tile entry lists 2 properties,
        // hvcC as essential (0x81) and the tiles' ispe (2).
        Put32(ipma, static_cast<std::uint32_t>(tileItems + 1));
        for (int i = 0; i < tileItems; ++i) {
            Put16(ipma, static_cast<std::uint32_t>(i + 1));
            ipma.insert(ipma.end(), {2, 0x81, 2});
        }
        Put16(ipma, gridId);
        ipma.push_back(static_cast<std::uint8_t>(gridProperties.size()));
        Append(ipma, gridProperties);
        std::vector<std::uint8_t> iprp = IsoBox("ipco", ipco);
        Append(iprp, FullBox("ipma", 0, 0, ipma));

        std::vector<std::uint8_t> meta = FullBox("hdlr", 0, 0, hdlr);
        Append(meta, FullBox("pitm", 0, 0, pitm));
        Append(meta, FullBox("iloc", 0, 0, iloc));
        Append(meta, FullBox("iinf", 0, 0, iinf));
        Append(meta, FullBox("iref", 0, 0, iref));
        Append(meta, IsoBox("iprp", iprp));
        return FullBox("meta", 0, 0, meta);
    };
    // The offsets are the file's: the meta box's size decides where the data starts.
    const std::size_t metaSize = metaFor(0).size();
    // The data start after ftyp, meta and mdat's own 8-byte header: with ftyp 24 and meta 400
    // bytes, at 432.
    const auto mdatStart = static_cast<std::uint32_t>(ftyp.size() + metaSize + 8);
    std::vector<std::uint8_t> file = ftyp;
    Append(file, metaFor(mdatStart));
    Append(file, IsoBox("mdat", mdatContent));
    return file;
}

// --- Independent decoders and files ---------------------------------------------------------

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // Throws when the file could not be opened or not all bytes were written.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// Throws only when the file cannot be opened; the whole file comes back.
std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads only non-interlaced 8- or 16-bit RGB and RGBA whose first chunk is IHDR, joins every IDAT,
// inflates them and undoes the filters row by row.
SamplePicture ReadPlainPng(const std::string& path)
{
    const std::vector<std::uint8_t> png = ReadBytes(path);
    // 33 bytes are the signature (8) plus a whole IHDR chunk (25).
    if (png.size() < 33 || std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        throw std::runtime_error(path + " is not a PNG");
    SamplePicture picture;
    picture.width = static_cast<int>(Get32(png.data() + 16));
    picture.height = static_cast<int>(Get32(png.data() + 20));
    picture.bits = png[24];
    const int colourType = png[25];
    // png[28] is the interlace method; only 0 is read.
    if ((picture.bits != 8 && picture.bits != 16) || (colourType != 2 && colourType != 6) || png[28] != 0)
        throw std::runtime_error(path + ": only plain 8- and 16-bit colour PNGs are read here");
    picture.channels = colourType == 6 ? 4 : 3;
    std::vector<std::uint8_t> packed;
    // Each chunk is 12 bytes of length, type and CRC around its data.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = Get32(png.data() + at);
        if (std::memcmp(png.data() + at + 4, "IDAT", 4) == 0)
            packed.insert(packed.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                          png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        at += 12 + length;
    }
    const int bytesPerPixel = picture.channels * picture.bits / 8;
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * bytesPerPixel;
    // One filter byte per row: 4 x 2 RGB at 8 bits needs (12 + 1) x 2 = 26 bytes, and any other
    // inflated size throws.
    uLongf size = static_cast<uLongf>((rowBytes + 1) * picture.height);
    std::vector<std::uint8_t> raw(size);
    if (uncompress(raw.data(), &size, packed.data(), packed.size()) != Z_OK || size != raw.size())
        throw std::runtime_error(path + ": broken image data");
    // A row of zeros stands above the first row, as PNG defines.
    std::vector<std::uint8_t> above(rowBytes, 0), row(rowBytes);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* line = raw.data() + y * (rowBytes + 1);
        const int filter = line[0];
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const int a = i >= static_cast<std::size_t>(bytesPerPixel) ? row[i - bytesPerPixel] : 0;
            const int b = above[i];
            const int c = i >= static_cast<std::size_t>(bytesPerPixel) ? above[i - bytesPerPixel] : 0;
            const int predictor = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? Paeth(a, b, c) : 0;
            row[i] = static_cast<std::uint8_t>(line[1 + i] + predictor);
        }
        for (std::size_t i = 0; i < rowBytes; i += picture.bits / 8)
            picture.samples.push_back(picture.bits == 16 ? static_cast<std::uint16_t>(row[i] << 8 | row[i + 1]) : row[i]);
        above = row;
    }
    return picture;
}

namespace {

// Runs `command` through the shell; throws with its output when it fails.
void Run(const std::string& command)
{
    // Standard error goes with standard output; failing to start, ending by signal or a non-zero
    // exit all throw.
    const int status = std::system((command + " 2>&1").c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + command);
}

// Wraps in single quotes for the shell, and a quote inside becomes '\'' : it's gives 'it'\''s'.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

// The output goes to the caller's folder and is read by ReadPlainPng, so it must be a plain 8- or
// 16-bit colour PNG.
SamplePicture HeifConvert(const std::string& heif, const std::string& scratchFolder)
{
    const std::string png = scratchFolder + "/heif-convert-output.png";
    Run("heif-convert " + Quoted(heif) + " " + Quoted(png) + " > /dev/null");
    return ReadPlainPng(png);
}

// Pillow opens the first frame as RGBA and writes "width height\n" and then the raw bytes, which
// are parsed back here.
SamplePicture PillowRgba(const std::string& path)
{
    // Debian's python3-pil belongs to Debian's interpreter, which may not be the first on PATH.
    const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const std::string raw = path + ".pillow-rgba";
    Run(std::string(python) + " -c " +
        Quoted("import sys\n"
               "from PIL import Image\n"
               "im = Image.open(sys.argv[1])\n"
               "im.seek(0)\n"
               "rgba = im.convert('RGBA')\n"
               "open(sys.argv[2], 'wb').write(b'%d %d\\n' % rgba.size + rgba.tobytes())\n") +
        " " + Quoted(path) + " " + Quoted(raw));
    const std::vector<std::uint8_t> bytes = ReadBytes(raw);
    // The raw file is only a hand-over and is removed once read.
    std::remove(raw.c_str());
    const auto newline = std::find(bytes.begin(), bytes.end(), '\n');
    SamplePicture picture;
    picture.channels = 4;
    if (std::sscanf(std::string(bytes.begin(), newline).c_str(), "%d %d", &picture.width, &picture.height) != 2)
        throw std::runtime_error("Pillow gave no size for " + path);
    picture.samples.assign(newline + 1, bytes.end());
    // Width x height x 4 bytes are required; a shorter or longer result throws.
    if (picture.samples.size() != static_cast<std::size_t>(picture.width) * picture.height * 4)
        throw std::runtime_error("Pillow gave a short picture for " + path);
    return picture;
}

// The 8-bit BGR that a correct decode should give: samples of `bits` bits scaled to 255, and alpha
// laid over white. At 8 bits, v = 0 with a = 128 gives 255 x 255 x 127 / 65025 = 127. Grey is
// copied into all three bytes.
TBitmap ExpectedBgr(const SamplePicture& picture, int bits)
{
    const double max = std::ldexp(1.0, bits) - 1;
    const bool alpha = picture.channels == 2 || picture.channels == 4;
    const auto over = [&](int x, int y, int c) {
        const double v = picture.At(x, y, c);
        if (!alpha)
            return static_cast<std::uint8_t>(std::lround(v * 255 / max));
        const double a = picture.At(x, y, picture.channels - 1);
        return static_cast<std::uint8_t>(std::lround(255 * (v * a + max * (max - a)) / (max * max)));
    };
    TBitmap bitmap(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            std::uint8_t* p = bitmap.ScanLine(y) + 3 * x;
            if (picture.channels <= 2) {
                p[0] = p[1] = p[2] = over(x, y, 0);
            } else {
                p[0] = over(x, y, 2);
                p[1] = over(x, y, 1);
                p[2] = over(x, y, 0);
            }
        }
    return bitmap;
}

} // namespace redumiro::testing
