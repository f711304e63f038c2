// Small JPEG files made in the test itself with libjpeg, and reading back their size.
#pragma once

#include <string>

namespace redumiro::testing {

// Writes a colour JPEG of the given size at quality 92, with gradients and a few hard edges that
// depend on `seed`, so that different seeds give different files.
void WriteTestJpeg(const std::string& path, int width, int height, unsigned seed = 1);

struct JpegSize {
    int width = 0;
    int height = 0;
    int components = 0;
};

// The size in the header of a JPEG file; width 0 when it cannot be read as a JPEG.
JpegSize ReadJpegSize(const std::string& path);

} // namespace redumiro::testing
