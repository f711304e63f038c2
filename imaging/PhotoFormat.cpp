#include "PhotoFormat.h"

#include <algorithm>
#include <cstring>

namespace redumiro {

namespace {

std::uint32_t BigEndian32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

bool IsHeifBrand(const std::uint8_t* brand)
{
    const std::string_view name(reinterpret_cast<const char*>(brand), 4);
    return std::find(kHeifBrands.begin(), kHeifBrands.end(), name) != kHeifBrands.end();
}

// The first box must be "ftyp": size, "ftyp", major brand, minor version, compatible brands.
// Only the brands inside the box and inside the data count; a box size of 0 or 1 (to the end of
// the file, 64-bit size) is not what a photo's ftyp has.
bool IsHeif(std::span<const std::uint8_t> data)
{
    if (data.size() < 16 || std::memcmp(data.data() + 4, "ftyp", 4) != 0)
        return false;
    const std::size_t boxSize = BigEndian32(data.data());
    if (boxSize < 16 || boxSize > data.size())
        return false;
    if (IsHeifBrand(data.data() + 8))
        return true;
    for (std::size_t at = 16; at + 4 <= boxSize; at += 4)
        if (IsHeifBrand(data.data() + at))
            return true;
    return false;
}

bool StartsWith(std::span<const std::uint8_t> data, const char* bytes, std::size_t count, std::size_t offset = 0)
{
    return data.size() >= offset + count && std::memcmp(data.data() + offset, bytes, count) == 0;
}

} // namespace

const std::vector<std::string_view> kHeifBrands = {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm",
                                                   "hevs", "mif1", "mif2", "msf1", "avif", "avis", "avio"};

TPhotoFormat DetectPhotoFormat(std::span<const std::uint8_t> data)
{
    // JPEG's start marker alone, as libjpeg takes it: a file that starts as a JPEG and is then cut
    // or damaged is a damaged JPEG, and libjpeg says what is wrong with it.
    if (StartsWith(data, "\xFF\xD8", 2))
        return TPhotoFormat::jpeg;
    if (StartsWith(data, "\x89PNG\r\n\x1A\n", 8))
        return TPhotoFormat::png;
    if (StartsWith(data, "RIFF", 4) && StartsWith(data, "WEBP", 4, 8))
        return TPhotoFormat::webp;
    if (IsHeif(data))
        return TPhotoFormat::heif;
    return TPhotoFormat::unknown;
}

std::string_view PhotoFormatName(TPhotoFormat format)
{
    switch (format) {
    case TPhotoFormat::jpeg: return "JPEG";
    case TPhotoFormat::png: return "PNG";
    case TPhotoFormat::webp: return "WebP";
    case TPhotoFormat::heif: return "HEIF";
    case TPhotoFormat::unknown: break;
    }
    return "";
}

const std::vector<std::string>& PhotoExtensions()
{
    static const std::vector<std::string> extensions = {"jpg", "jpeg", "heic", "heif", "hif", "avif", "png", "webp"};
    return extensions;
}

bool HasPhotoExtension(std::string_view fileName)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view extension = fileName.substr(dot + 1);
    return std::any_of(PhotoExtensions().begin(), PhotoExtensions().end(), [&](const std::string& known) {
        return std::equal(known.begin(), known.end(), extension.begin(), extension.end(),
                          [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
    });
}

} // namespace redumiro
