// reduction_steps FILE...: for each photo, a fingerprint of what each step of a folder run makes
// of it with the 600 x 400 box: the decoded picture (upright), the reduced picture and the
// encoded copy. tools/arm64-check runs it on both processors, so that copies that differ say
// which step made them differ.
#include "DecodeAndReduce.h"
#include "FitWithinBox.h"
#include "TBitmap.h"
#include "JpegEncoder.h"
#include "PhotoReader.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

namespace {

// FNV-1a, 64 bits: enough to tell two pictures apart.
struct TFingerprint {
    std::uint64_t value = 0xcbf29ce484222325;
    void Add(const std::uint8_t* bytes, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            value = (value ^ bytes[i]) * 0x100000001b3;
    }
};

std::uint64_t PictureFingerprint(const redumiro::TBitmap& picture)
{
    TFingerprint fingerprint;
    for (int y = 0; y < picture.Height(); ++y)
        fingerprint.Add(picture.ScanLine(y), 3 * static_cast<std::size_t>(picture.Width()));
    return fingerprint.value;
}

void PrintSteps(const char* path)
{
    const std::unique_ptr<redumiro::TPhotoReader> reader = redumiro::OpenPhotoFile(path);
    std::int32_t width = 0, height = 0;
    redumiro::FitWithinBox(width, height, reader->Info().width, reader->Info().height, 600, 400);
    std::vector<std::uint8_t> icc = reader->Info().icc;
    redumiro::TBitmap picture, reduced(width, height);
    redumiro::DecodeAndReduce(*reader, reduced, nullptr, 1, &picture);
    redumiro::TJpegEncoder output;
    output.SetIccProfile(std::move(icc));
    output.Assign(reduced);
    const std::vector<std::uint8_t> encoded = output.SaveToMemory();
    TFingerprint copy;
    copy.Add(encoded.data(), encoded.size());
    std::printf("%s decode %dx%d %016llx\n", path, picture.Width(), picture.Height(),
                static_cast<unsigned long long>(PictureFingerprint(picture)));
    std::printf("%s reduce %dx%d %016llx\n", path, width, height,
                static_cast<unsigned long long>(PictureFingerprint(reduced)));
    std::printf("%s encode %zu %016llx\n", path, encoded.size(), static_cast<unsigned long long>(copy.value));
}

} // namespace

int main(int argc, char** argv)
{
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        try {
            PrintSteps(argv[i]);
        } catch (const std::exception& e) {
            std::printf("%s error %s\n", argv[i], e.what());
            status = 1;
        }
    }
    return status;
}
