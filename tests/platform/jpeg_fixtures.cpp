/*
 * Builds JPEG test data in memory with libjpeg and reads facts back from encoded bytes.
 * EncodeFixture compresses a picture's samples under the chosen options (colour space, quality,
 * progression, arithmetic coding, restarts, EXIF and ICC markers) into a byte vector.
 * WithDeclaredSize and FrameMarker walk the marker segments after SOI to reach the frame header.
 * ExifWithOrientation builds an APP1 payload whose one entry is Orientation. InspectJpeg reads
 * only the header, and ReferenceQuantTables gives the tables libjpeg picks at a quality so tests
 * can compare the two.
 */
#include "jpeg_fixtures.h"

#include <cstdlib>
#include <stdexcept>

namespace redumiro::testing {

namespace {

// Only slots 0 and 1 are copied; a null slot, as with grayscale where only table 0 exists, leaves
// that row of out as it was.
void StoreTables(JQUANT_TBL* const* tables, std::array<std::array<std::uint16_t, 64>, 2>& out)
{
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

// The halves go in file order: 8 big-endian gives 00 00 00 08, little-endian gives 08 00 00 00.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v, bool bigEndian)
{
    Put16(out, static_cast<std::uint16_t>(bigEndian ? v >> 16 : v), bigEndian);
    Put16(out, static_cast<std::uint16_t>(bigEndian ? v : v >> 16), bigEndian);
}

// The SOFn marker code, found by walking the marker segments from SOI; 0 when none.
int FrameMarker(const std::vector<std::uint8_t>& data)
{
    // Starts at 2 to skip the two SOI bytes; the walk stops at the first byte that is not 0xFF,
    // such as entropy-coded data after SOS.
    std::size_t i = 2;
    while (i + 4 <= data.size() && data[i] == 0xFF) {
        const int code = data[i + 1];
        // C4, C8 and CC fall inside C0–CF but are not frame headers, so they are passed over like
        // any other segment.
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC)
            return code;
        // The length counts its own two bytes but not the marker: a length of 0x0010 moves i
        // forward 18 bytes.
        i += 2 + (static_cast<std::size_t>(data[i + 2]) << 8 | data[i + 3]);
    }
    return 0;
}

} // namespace

std::vector<std::uint8_t> EncodeFixture(const FixturePicture& picture, const FixtureOptions& options)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows buffer; it is copied out and released with free after
    // compression ends.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(picture.width);
    cinfo.image_height = static_cast<JDIMENSION>(picture.height);
    cinfo.input_components = picture.components;
    // One component means gray, four mean CMYK, and any other count is treated as RGB.
    cinfo.in_color_space = picture.components == 1 ? JCS_GRAYSCALE : picture.components == 4 ? JCS_CMYK : JCS_RGB;
    // Defaults must come first, since they reset the colour space, tables and coding flags set
    // after them.
    jpeg_set_defaults(&cinfo);
    if (options.stored != JCS_UNKNOWN)
        jpeg_set_colorspace(&cinfo, options.stored);
    if (picture.components == 4)
        cinfo.write_Adobe_marker = options.adobeMarker ? TRUE : FALSE;
    // Forcing baseline keeps every table entry at 255 or less.
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (options.progressive)
        jpeg_simple_progression(&cinfo);
    cinfo.optimize_coding = options.optimize ? TRUE : FALSE;
    cinfo.arith_code = options.arithmetic ? TRUE : FALSE;
    cinfo.restart_in_rows = options.restartRows;
    jpeg_start_compress(&cinfo, TRUE);
    // Markers can only be written after start_compress and before the first scanline.
    if (!options.exif.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, options.exif.data(), static_cast<unsigned int>(options.exif.size()));
    if (!options.icc.empty())
        jpeg_write_icc_profile(&cinfo, options.icc.data(), static_cast<unsigned int>(options.icc.size()));
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * picture.components;
    while (cinfo.next_scanline < cinfo.image_height) {
        // Samples are row-major, width times components bytes per row; the cast is needed because
        // libjpeg's row type is non-const.
        JSAMPROW row = const_cast<JSAMPROW>(picture.samples.data() + rowBytes * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> data(buffer, buffer + size);
    std::free(buffer);
    return data;
}

std::vector<std::uint8_t> WithDeclaredSize(std::vector<std::uint8_t> data, int width, int height)
{
    std::size_t i = 2;
    // Nine bytes reach the width: marker 2, length 2, precision 1, height 2, width 2.
    while (i + 9 <= data.size() && data[i] == 0xFF) {
        const int code = data[i + 1];
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
            // The frame header holds height before width, each as big-endian 16 bits.
            data[i + 5] = static_cast<std::uint8_t>(height >> 8);
            data[i + 6] = static_cast<std::uint8_t>(height);
            data[i + 7] = static_cast<std::uint8_t>(width >> 8);
            data[i + 8] = static_cast<std::uint8_t>(width);
            return data;
        }
        i += 2 + (static_cast<std::size_t>(data[i + 2]) << 8 | data[i + 3]);
    }
    // An empty vector means no frame header was found.
    return {};
}

std::vector<std::uint8_t> ExifWithOrientation(int value, bool bigEndian, std::uint16_t type)
{
    // The Exif header with two zero bytes, then a TIFF header whose byte order is II or MM.
    std::vector<std::uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
    out.push_back(bigEndian ? 'M' : 'I');
    out.push_back(bigEndian ? 'M' : 'I');
    Put16(out, 42, bigEndian);
    Put32(out, 8, bigEndian);        // IFD0 right after the TIFF header
    Put16(out, 1, bigEndian);        // one entry
    Put16(out, 0x0112, bigEndian);   // Orientation
    Put16(out, type, bigEndian);
    Put32(out, 1, bigEndian);        // one value
    // Type 4 fills the four-byte value field; a 16-bit value is followed by two zero bytes of
    // padding.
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
    facts.baselineFrame = FrameMarker(data) == 0xC0;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    // The ICC profile travels in APP2 markers, which must be kept before reading the header for
    // jpeg_read_icc_profile to find them.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    facts.width = static_cast<int>(cinfo.image_width);
    facts.height = static_cast<int>(cinfo.image_height);
    facts.components = cinfo.num_components;
    facts.colorSpace = cinfo.jpeg_color_space;
    facts.progressive = cinfo.progressive_mode;
    facts.arithmetic = cinfo.arith_code;
    StoreTables(cinfo.quant_tbl_ptrs, facts.quant);
    JOCTET* icc = nullptr;
    unsigned int iccSize = 0;
    // The returned profile is allocated by libjpeg and freed here after copying.
    if (jpeg_read_icc_profile(&cinfo, &icc, &iccSize)) {
        facts.icc.assign(icc, icc + iccSize);
        std::free(icc);
    }
    jpeg_destroy_decompress(&cinfo);
    return facts;
}

std::array<std::array<std::uint16_t, 64>, 2> ReferenceQuantTables(int quality)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // jpeg_set_defaults needs the input colour space; three RGB components give two tables.
    cinfo.in_color_space = JCS_RGB;
    cinfo.input_components = 3;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    std::array<std::array<std::uint16_t, 64>, 2> tables{};
    StoreTables(cinfo.quant_tbl_ptrs, tables);
    jpeg_destroy_compress(&cinfo);
    return tables;
}

} // namespace redumiro::testing
