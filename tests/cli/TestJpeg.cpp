/*
 * Writes colour test JPEGs with libjpeg and reads back a JPEG header's width, height and component
 * count. Reading replaces libjpeg's error exit with a long jump back into ReadHeader, so a file
 * that is not a JPEG gives an all-zero JpegSize and the test goes on.
 */
#include "TestJpeg.h"

#include <csetjmp>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace redumiro::testing {

namespace {

// The libjpeg error manager must stay the first member: only then can the jpeg_error_mgr pointer
// libjpeg passes back be cast to the whole ErrorManager to reach the jump buffer.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void ErrorExit(j_common_ptr info)
{
    // libjpeg's error_exit must not return, so control goes back to the setjmp in ReadHeader.
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// No C++ object with a destructor lives in this frame, so the long jump is safe.
bool ReadHeader(std::FILE* file, JpegSize* size)
{
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = ErrorExit;
    // Zero when first set; a libjpeg error comes back here with 1, and the decompressor is
    // destroyed before failure is reported.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    size->width = static_cast<int>(info.image_width);
    size->height = static_cast<int>(info.image_height);
    size->components = info.num_components;
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

void WriteTestJpeg(const std::string& path, int width, int height, unsigned seed)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot create " + path);
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // 16-pixel checkerboard shifted 7 pixels per seed: with seed 1 on row 0, x 0 to 8 get
            // blue 220 and x 9 starts a tile of 30.
            const bool edge = ((x + static_cast<int>(seed) * 7) / 16 + y / 16) % 2 == 0;
            // Seed 1 starts red at 31, seed 2 at 62.
            row[x * 3 + 0] = static_cast<JSAMPLE>((x * 255 / width + seed * 31) % 256);
            row[x * 3 + 1] = static_cast<JSAMPLE>(y * 255 / height);
            row[x * 3 + 2] = static_cast<JSAMPLE>(edge ? 220 : 30);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

JpegSize ReadJpegSize(const std::string& path)
{
    JpegSize size;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return size;
    // Any failure leaves every field 0.
    if (!ReadHeader(file, &size))
        size = JpegSize{};
    std::fclose(file);
    return size;
}

} // namespace redumiro::testing
