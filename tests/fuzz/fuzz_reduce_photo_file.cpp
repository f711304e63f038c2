// Fuzzes the reduction of one file, as the folder run does it: the input is the source photo,
// the box is 600 x 400. A reduction either writes a JPEG that fits the box or fails with a clear
// message and writes nothing.
#include "ReducePhotoFile.h"
#include "TJPEGImage.h"
#include "TempFolder.h"
#include "clear_message.h"
#include "fuzz_support.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

using namespace redumiro;

namespace {

std::string g_folder;

void WriteSource(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out)
        fuzz::Fail("cannot write the source file " + path);
}

// Entries of the working folder: the source, and the destination when one was written. A
// temporary file left behind by a write would show up here.
void CheckNothingElseIn(bool written)
{
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(g_folder))
        ++entries;
    if (entries != (written ? 2u : 1u))
        fuzz::Fail("the working folder holds " + std::to_string(entries) + " entries");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    try {
        // Removed with the process's other statics when the fuzzer exits.
        static const testing::TempFolder folder;
        g_folder = folder.Path();
    } catch (const std::exception& e) {
        fuzz::Fail(std::string("cannot make a working folder: ") + e.what());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    int width = 0, height = 0;
    if (fuzz::ReadHeader(data, size, width, height) &&
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > fuzz::kMaxPixels)
        return 0;
    const std::string source = g_folder + "/foto.jpg";
    const std::string destination = g_folder + "/redumiro_600x400.jpg";
    std::remove(destination.c_str());
    WriteSource(source, data, size);

    std::string error;
    const bool written = ReducePhotoFile(source, destination, 600, 400, nullptr, &error);
    CheckNothingElseIn(written);
    if (!written) {
        if (!redumiro::testing::IsClearMessage(error))
            fuzz::Fail("unclear message: \"" + error + "\"");
        return 0;
    }
    TJPEGImage result;
    result.LoadFromFile(destination);
    if (result.Width() < 1 || result.Height() < 1 || result.Width() > 600 || result.Height() > 400)
        fuzz::Fail("the written photo does not fit the box: " + std::to_string(result.Width()) + " x " +
                   std::to_string(result.Height()));
    return 0;
}
