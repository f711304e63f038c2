// Which reader a file gets is decided by its first bytes; the extensions only list files.
#include "PhotoFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace redumiro {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// A literal's bytes, the zeros inside it included.
template <std::size_t N>
std::vector<std::uint8_t> Literal(const char (&text)[N])
{
    return {text, text + N - 1};
}

// An ftyp box of `size` bytes (as its header says) with a major brand and compatible brands.
std::vector<std::uint8_t> Ftyp(const std::string& major, const std::vector<std::string>& compatible, int extraSize = 0)
{
    std::string box = major + std::string(4, '\0');
    for (const std::string& brand : compatible)
        box += brand;
    const std::size_t size = box.size() + 8 + extraSize;
    std::string header = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    return Bytes(header + "ftyp" + box + std::string(16, '\0'));
}

struct DetectCase {
    const char* name;
    std::vector<std::uint8_t> data;
    TPhotoFormat expected;
};

class DetectTable : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectTable, ByContentAlone)
{
    EXPECT_EQ(DetectPhotoFormat(GetParam().data), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DetectTable,
    ::testing::Values(
        DetectCase{"Jpeg", Literal("\xFF\xD8\xFF\xE0rest"), TPhotoFormat::jpeg},
        // Cut or damaged right after its start marker: still a JPEG, which libjpeg says is damaged.
        DetectCase{"JpegCutAfterItsStartMarker", Literal("\xFF\xD8"), TPhotoFormat::jpeg},
        DetectCase{"JpegStartThenNoMarker", Literal("\xFF\xD8\x12\x34"), TPhotoFormat::jpeg},
        DetectCase{"HalfAJpegStartMarker", Literal("\xFF"), TPhotoFormat::unknown},
        DetectCase{"Png", Literal("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"), TPhotoFormat::png},
        DetectCase{"PngSignatureMangledByTextMode", Literal("\x89PNG\n\x1A\n...."), TPhotoFormat::unknown},
        DetectCase{"Webp", Literal("RIFF\x10\0\0\0WEBPVP8 "), TPhotoFormat::webp},
        DetectCase{"RiffOfAnotherKind", Literal("RIFF\x10\0\0\0WAVEfmt "), TPhotoFormat::unknown},
        DetectCase{"HeicMajorBrand", Ftyp("heic", {"mif1", "heic"}), TPhotoFormat::heif},
        DetectCase{"AvifMajorBrand", Ftyp("avif", {"mif1", "miaf"}), TPhotoFormat::heif},
        DetectCase{"AvisSequence", Ftyp("avis", {"msf1", "miaf"}), TPhotoFormat::heif},
        DetectCase{"HeifOnlyAmongCompatibleBrands", Ftyp("qt  ", {"isom", "mif1"}), TPhotoFormat::heif},
        DetectCase{"Mp4Video", Ftyp("isom", {"isom", "iso2", "mp41"}), TPhotoFormat::unknown},
        DetectCase{"CanonRaw", Ftyp("crx ", {"crx ", "isom"}), TPhotoFormat::unknown},
        // The box ends before the brand: what lies beyond it is not the box's.
        DetectCase{"BrandPastTheBoxEnd", Ftyp("isom", {"isom", "heic"}, -4), TPhotoFormat::unknown},
        DetectCase{"BoxLongerThanTheFile", Ftyp("heic", {"mif1"}, 1000), TPhotoFormat::unknown},
        DetectCase{"Empty", {}, TPhotoFormat::unknown},
        DetectCase{"Text", Literal("hola, esto no es una foto"), TPhotoFormat::unknown}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhotoExtensions, ListedInTheirOrderAnyLetterCase)
{
    EXPECT_EQ(PhotoExtensions(),
              (std::vector<std::string>{"jpg", "jpeg", "heic", "heif", "hif", "avif", "png", "webp"}));
    for (const char* name : {"a.jpg", "IMG_0001.HEIC", "x.Heif", "c.hif", "d.AVIF", "e.png", "f.WebP", "g.JPEG", "a.b.png"})
        EXPECT_TRUE(HasPhotoExtension(name)) << name;
    for (const char* name : {"a.gif", "heic", "a.heic.txt", "a.", "png", "a.jp", "a.jpgg"})
        EXPECT_FALSE(HasPhotoExtension(name)) << name;
}

} // namespace
} // namespace redumiro
