// Photo-like pictures for the screenshots: a landscape of sky, sun and hills, so that a preview,
// a cut and a reduced copy read as what a user would see with a real photograph.
#pragma once

#include <string>

namespace redumiro::screenshots {

// Writes a width x height landscape as a JPEG file at `path`; `seed` varies colours and hills.
void WriteLandscape(const std::string& path, int width, int height, int seed);

} // namespace redumiro::screenshots
