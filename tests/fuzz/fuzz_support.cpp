/*
 * Reads a fuzz input's picture size through the real JPEG loader, and ends a run by printing a
 * broken promise and aborting.
 */
#include "fuzz_support.h"

#include "TJPEGImage.h"
#include "errors.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace redumiro::fuzz {

bool ReadHeader(const std::uint8_t* data, std::size_t size, int& width, int& height)
{
    try {
        TJPEGImage jpeg;
        jpeg.LoadFromMemory(std::vector<std::uint8_t>(data, data + size));
        width = jpeg.Width();
        height = jpeg.Height();
        return true;
    } catch (const Exception&) {
        // Any Exception thrown while loading counts as no header.
        return false;
    }
}

void Fail(const std::string& what)
{
    std::fprintf(stderr, "broken promise: %s\n", what.c_str());
    std::abort();
}

} // namespace redumiro::fuzz
