/*
 * Writes small synthetic JPEG files for tests with libjpeg and reads back a written file's size
 * and component count from its header. Each libjpeg session gets an error manager whose exit hook
 * longjmps back into the helper that started it, so a libjpeg error turns into a false return
 * instead of ending the process. The public functions open the file, call Encode or ReadHeader,
 * and close the file themselves whether the helper succeeded or not.
 */
#include "photo_fixtures.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <stdexcept>
#include <vector>

namespace redumiro::test {

namespace {

// base must stay the first member: libjpeg keeps a pointer to it, and JumpOnError casts that
// pointer back to the whole struct to reach jump.
struct TErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void JumpOnError(j_common_ptr info)
{
    // Takes the place of libjpeg's default error_exit, which would end the process; control
    // returns to the setjmp of the session that raised the error.
    std::longjmp(reinterpret_cast<TErrorManager*>(info->err)->jump, 1);
}

// Returns false when libjpeg stopped with an error.
bool Encode(std::FILE* file, int width, int height, int components, const std::vector<unsigned char>& pixels)
{
    jpeg_compress_struct info;
    TErrorManager error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = JumpOnError;
    // setjmp returns zero on the first pass and 1 after JumpOnError; on that second pass only the
    // compress object is destroyed, and the caller still owns and closes the file.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the component count and colour space must be set
    // before it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Rows are packed with no padding: row n starts at n x width x components bytes, e.g. row
        // 2 of a 10-pixel RGB picture starts at byte 60.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + static_cast<std::size_t>(info.next_scanline) * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

bool ReadHeader(std::FILE* file, TJpegInfo& result)
{
    jpeg_decompress_struct info;
    TErrorManager error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = JumpOnError;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    // Only the header is read and no decompression is started, so destroying the object straight
    // after is enough; on an error the result fields stay zero.
    jpeg_read_header(&info, TRUE);
    result.width = static_cast<int>(info.image_width);
    result.height = static_cast<int>(info.image_height);
    result.components = info.num_components;
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

void WriteTestJpeg(const std::string& path, int width, int height, int components)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * components);
    std::size_t i = 0;
    // Channel 0 is a horizontal ramp below 239 plus a 0 to 15 texture from x XOR y, so it stays at
    // most 253; channel 1 is a vertical ramp up to 254, channel 2 a diagonal one below 127.
    // Grey-scale pictures get only channel 0. For width 4, x 3, y 1: 3 x 239 / 4 = 179, plus (3 ^
    // 1) & 15 = 2, gives 181.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                pixels[i++] = static_cast<unsigned char>(c == 0 ? x * 239 / width + ((x ^ y) & 15)
                                                         : c == 1 ? y * 255 / height
                                                                  : (x + y) * 127 / (width + height));
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot create " + path);
    const bool encoded = Encode(file, width, height, components, pixels);
    // The file is closed before throwing, so a failed encode does not leave the handle open; the
    // partly written file stays on disk.
    std::fclose(file);
    if (!encoded)
        throw std::runtime_error("libjpeg could not encode " + path);
}

TJpegInfo ReadJpegInfo(const std::string& path)
{
    TJpegInfo result;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // A missing file gives valid false and all sizes zero, the same result as a rejected header.
    if (!file)
        return result;
    result.valid = ReadHeader(file, result);
    std::fclose(file);
    return result;
}

} // namespace redumiro::test
