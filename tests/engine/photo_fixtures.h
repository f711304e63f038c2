// JPEG files made inside the tests with libjpeg, and a look at the header of a written one.
#pragma once

#include <string>

namespace redumiro::test {

// Writes a baseline JPEG (quality 95) of a smooth gradient with some texture; `components` is
// 1 for a grey-scale photo or 3 for a colour one.
void WriteTestJpeg(const std::string& path, int width, int height, int components);

struct TJpegInfo {
    bool valid = false;  // false when the file is missing or libjpeg rejects its header
    int width = 0;
    int height = 0;
    int components = 0;
};

TJpegInfo ReadJpegInfo(const std::string& path);

} // namespace redumiro::test
