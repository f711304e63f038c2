/*
 * Makes and inspects JPEG test files through libjpeg directly. Pictures are interleaved 8-bit
 * samples; Encode writes them with the chosen options, and ReadHeader reads a file's header back
 * into JpegFacts for checks. DecodeJpeg instead goes through the program's TJPEGImage and TBitmap.
 * libjpeg errors long-jump back to the setjmp point in Encode or ReadHeader, so those frames hold
 * only plain data. The public wrappers turn such a failure into an exception or an invalid
 * JpegFacts. Byte-level helpers patch a frame's declared size and build a one-entry EXIF block.
 */
#include "jpeg_fixtures.h"

#include "TBitmap.h"
#include "TJPEGImage.h"

#include <csetjmp>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>

namespace redumiro::testing {

namespace {

void StoreTables(JQUANT_TBL* const* tables, std::array<std::array<std::uint16_t, 64>, 2>& out)
{
    // Only tables 0 and 1 are copied; a missing table leaves its row unchanged, which is zeros
    // when the caller zero-initialised it.
    for (int t = 0; t < 2; ++t) {
        if (tables[t] == nullptr)
            continue;
        for (int i = 0; i < 64; ++i)
            out[t][i] = tables[t]->quantval[i];
    }
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v, bool bigEndian)
{
    if (bigEndian) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    } else {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v, bool bigEndian)
{
    Put16(out, static_cast<std::uint16_t>(bigEndian ? v >> 16 : v), bigEndian);
    Put16(out, static_cast<std::uint16_t>(bigEndian ? v : v >> 16), bigEndian);
}

// The SOFn marker code, found by walking the marker segments from SOI; 0 when none.
int FrameMarker(const std::vector<std::uint8_t>& data)
{
    std::size_t i = 2;
    while (i + 4 <= data.size() && data[i] == 0xFF) {
        const int code = data[i + 1];
        // Frame markers are C0 to CF except C4 (Huffman tables), C8 and CC (arithmetic
        // conditioning).
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC)
            return code;
        // Other segments are skipped by their length; the walk stops at the first byte that is not
        // 0xFF.
        i += 2 + (static_cast<std::size_t>(data[i + 2]) << 8 | data[i + 3]);
    }
    return 0;
}

} // namespace

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg's own error exit ends the process; the fixtures jump back and report instead.
void JumpOnError(j_common_ptr info)
{
    // err points at the first member of ErrorManager, so the cast reaches the jump buffer stored
    // beside it.
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// No object with a destructor lives in this frame, so the long jump skips nothing. The output
// buffer is libjpeg's (malloc'd) and is handed back even on failure.
bool Encode(const FixturePicture& picture, const FixtureOptions& options, unsigned char** buffer,
            unsigned long* size)
{
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = JumpOnError;
    // setjmp returns 0 on the first pass and 1 after JumpOnError, which leads to cleanup and
    // false.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // libjpeg allocates and grows *buffer itself; the caller frees it.
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = static_cast<JDIMENSION>(picture.width);
    cinfo.image_height = static_cast<JDIMENSION>(picture.height);
    cinfo.input_components = picture.components;
    // One component is grey, four is CMYK, and any other count is treated as RGB.
    cinfo.in_color_space = picture.components == 1 ? JCS_GRAYSCALE : picture.components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // This comes after jpeg_set_defaults, which would otherwise replace the stored colour space
    // with its own choice.
    if (options.stored != JCS_UNKNOWN)
        jpeg_set_colorspace(&cinfo, options.stored);
    if (picture.components == 4)
        cinfo.write_Adobe_marker = options.adobeMarker ? TRUE : FALSE;
    // TRUE limits the scaled tables to baseline-compatible values.
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (options.progressive)
        jpeg_simple_progression(&cinfo);
    cinfo.optimize_coding = options.optimize ? TRUE : FALSE;
    cinfo.arith_code = options.arithmetic ? TRUE : FALSE;
    cinfo.restart_in_rows = options.restartRows;
    jpeg_start_compress(&cinfo, TRUE);
    // Markers must be written after jpeg_start_compress and before the first scanline;
    // options.exif is written as given, so it should already begin with the identifier that App1()
    // adds.
    if (!options.exif.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, options.exif.data(), static_cast<unsigned int>(options.exif.size()));
    if (!options.icc.empty())
        jpeg_write_icc_profile(&cinfo, options.icc.data(), static_cast<unsigned int>(options.icc.size()));
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * picture.components;
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is non-const, so the const samples need a cast to be passed.
        JSAMPROW row = const_cast<JSAMPROW>(picture.samples.data() + rowBytes * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

struct Header {
    int width, height, components;
    J_COLOR_SPACE colorSpace;
    bool progressive, arithmetic;
    std::array<std::array<std::uint16_t, 64>, 2> quant;
    JOCTET* icc;  // malloc'd by libjpeg
    unsigned int iccSize;
};

// Like Encode: nothing with a destructor in this frame.
bool ReadHeader(const std::uint8_t* data, std::size_t size, Header* header)
{
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = JumpOnError;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    // APP2 markers are kept at full length so jpeg_read_icc_profile can put the profile back
    // together.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    // TRUE requires an image, so a stream with tables only raises an error and jumps back.
    jpeg_read_header(&cinfo, TRUE);
    header->width = static_cast<int>(cinfo.image_width);
    header->height = static_cast<int>(cinfo.image_height);
    header->components = cinfo.num_components;
    // This is the colour space stored in the file, not the output colour space.
    header->colorSpace = cinfo.jpeg_color_space;
    header->progressive = cinfo.progressive_mode;
    header->arithmetic = cinfo.arith_code;
    StoreTables(cinfo.quant_tbl_ptrs, header->quant);
    // On failure the pointer is set to null so InspectJpeg frees nothing.
    if (!jpeg_read_icc_profile(&cinfo, &header->icc, &header->iccSize))
        header->icc = nullptr;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

std::uint8_t Sample(int value)
{
    return static_cast<std::uint8_t>(value);
}

FixturePicture Draw(int width, int height, const TestJpegOptions& options)
{
    // Tiles always draws three components, whatever options.components says.
    const int components = options.pattern == TestPattern::Tiles ? 3 : options.components;
    FixturePicture picture{width, height, components, {}};
    picture.samples.resize(static_cast<std::size_t>(width) * height * components);
    std::uint8_t* out = picture.samples.data();
    const int seed = static_cast<int>(options.seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (options.pattern == TestPattern::Tiles) {
                // 16x16 squares alternate, shifted sideways by seed*7 pixels, and they set the
                // third channel to 220 or 30.
                const bool edge = ((x + seed * 7) / 16 + y / 16) % 2 == 0;
                *out++ = Sample((x * 255 / width + seed * 31) % 256);
                *out++ = Sample(y * 255 / height);
                *out++ = Sample(edge ? 220 : 30);
                continue;
            }
            for (int c = 0; c < components; ++c)
                *out++ = Sample(c == 0   ? x * 239 / width + ((x ^ y) & 15)
                                : c == 1 ? y * 255 / height
                                         : (x + y) * 127 / (width + height));
        }
    return picture;
}

} // namespace

std::vector<std::uint8_t> EncodeFixture(const FixturePicture& picture, const FixtureOptions& options)
{
    // The sample count must be width x height x components, the number of bytes Encode reads row
    // by row.
    if (picture.samples.size() != static_cast<std::size_t>(picture.width) * picture.height * picture.components)
        throw std::runtime_error("fixture picture: the samples do not match its size");
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool encoded = Encode(picture, options, &buffer, &size);
    std::vector<std::uint8_t> data;
    if (encoded)
        data.assign(buffer, buffer + size);
    std::free(buffer);
    if (!encoded)
        throw std::runtime_error("libjpeg refused the fixture picture");
    return data;
}

void SaveFixture(const std::string& path, const FixturePicture& picture, const FixtureOptions& options)
{
    const std::vector<std::uint8_t> data = EncodeFixture(picture, options);
    // trunc replaces an existing file; the state is checked after close so that a failed final
    // write also throws.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

FixturePicture PictureOf(const TBitmap& bitmap)
{
    FixturePicture picture{bitmap.Width(), bitmap.Height(), 3, {}};
    picture.samples.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    std::uint8_t* out = picture.samples.data();
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* bgr = bitmap.ScanLine(y);
        for (int x = 0; x < picture.width; ++x, out += 3) {
            // TBitmap rows are in B, G, R order and are reversed here into R, G, B.
            out[0] = bgr[3 * x + 2];
            out[1] = bgr[3 * x + 1];
            out[2] = bgr[3 * x];
        }
    }
    return picture;
}

void WriteTestJpeg(const std::string& path, int width, int height, const TestJpegOptions& options)
{
    FixtureOptions encoding;
    encoding.quality = options.quality;
    SaveFixture(path, Draw(width, height, options), encoding);
}

std::vector<std::uint8_t> WithDeclaredSize(std::vector<std::uint8_t> data, int width, int height)
{
    std::size_t i = 2;
    // Nine bytes from the marker are needed: marker, length, precision, then big-endian height at
    // +5 and width at +7; the result is empty when no frame header is found.
    while (i + 9 <= data.size() && data[i] == 0xFF) {
        const int code = data[i + 1];
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
            data[i + 5] = static_cast<std::uint8_t>(height >> 8);
            data[i + 6] = static_cast<std::uint8_t>(height);
            data[i + 7] = static_cast<std::uint8_t>(width >> 8);
            data[i + 8] = static_cast<std::uint8_t>(width);
            return data;
        }
        i += 2 + (static_cast<std::size_t>(data[i + 2]) << 8 | data[i + 3]);
    }
    return {};
}

std::vector<std::uint8_t> ExifWithOrientation(int value, bool bigEndian, std::uint16_t type)
{
    std::vector<std::uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
    out.push_back(bigEndian ? 'M' : 'I');
    out.push_back(bigEndian ? 'M' : 'I');
    Put16(out, 42, bigEndian);
    // The offset 8 counts from the start of the TIFF header ("II" or "MM"), not from "Exif".
    Put32(out, 8, bigEndian);        // IFD0 right after the TIFF header
    Put16(out, 1, bigEndian);        // one entry
    Put16(out, 0x0112, bigEndian);   // Orientation
    Put16(out, type, bigEndian);
    Put32(out, 1, bigEndian);        // one value
    // Type 4 fills the whole four-byte field; any other type writes a 16-bit value followed by two
    // zero bytes, so value 6 little-endian gives 06 00 00 00.
    if (type == 4) {
        Put32(out, static_cast<std::uint32_t>(value), bigEndian);
    } else {
        Put16(out, static_cast<std::uint16_t>(value), bigEndian);
        Put16(out, 0, bigEndian);
    }
    Put32(out, 0, bigEndian);        // no next IFD
    return out;
}

JpegFacts InspectJpeg(const std::vector<std::uint8_t>& data)
{
    JpegFacts facts;
    Header header{};
    if (!ReadHeader(data.data(), data.size(), &header))
        return facts;
    facts.valid = true;
    facts.width = header.width;
    facts.height = header.height;
    facts.components = header.components;
    facts.colorSpace = header.colorSpace;
    facts.progressive = header.progressive;
    facts.arithmetic = header.arithmetic;
    // Only an SOF0 frame counts as baseline; other sequential frames do not.
    facts.baselineFrame = FrameMarker(data) == 0xC0;
    facts.quant = header.quant;
    if (header.icc) {
        facts.icc.assign(header.icc, header.icc + header.iccSize);
        // libjpeg allocated the profile with malloc, so it is freed here after being copied.
        std::free(header.icc);
    }
    return facts;
}

JpegFacts InspectJpegFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives the same invalid JpegFacts as bad data.
    if (!in)
        return {};
    const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), {}};
    return InspectJpeg(data);
}

TBitmap DecodeJpeg(const std::vector<std::uint8_t>& data)
{
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(data);
    TBitmap bitmap;
    jpeg.AssignTo(bitmap);
    return bitmap;
}

std::array<std::array<std::uint16_t, 64>, 2> ReferenceQuantTables(int quality)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // The colour space and component count must be set before jpeg_set_defaults, which reads them;
    // the tables then come from jpeg_set_quality with baseline forced, as in Encode.
    cinfo.in_color_space = JCS_RGB;
    cinfo.input_components = 3;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    std::array<std::array<std::uint16_t, 64>, 2> tables{};
    StoreTables(cinfo.quant_tbl_ptrs, tables);
    jpeg_destroy_compress(&cinfo);
    return tables;
}

FixturePicture PhotoLikePicture(int width, int height, int components, unsigned seed)
{
    FixturePicture picture{width, height, components, {}};
    picture.samples.resize(static_cast<std::size_t>(width) * height * components);
    unsigned state = seed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                // A linear congruential step; only its top four bits (0 to 15) are added as noise.
                state = state * 1664525u + 1013904223u;
                // Past the first third of the width, 60 is added, which makes a hard vertical
                // edge.
                const int edge = x > width / 3 ? 60 : 0;
                const int value = (x * (c + 1) * 255 / width + y * 128 / height + edge + (state >> 28)) % 256;
                picture.samples[(static_cast<std::size_t>(y) * width + x) * components + c] =
                    static_cast<std::uint8_t>(value);
            }
    return picture;
}


} // namespace redumiro::testing
