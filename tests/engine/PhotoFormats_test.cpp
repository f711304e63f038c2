// Every kind of photo through the file road: the copy is the very file that decoding with the
// photo's reader, ReduceBitmap and the encoder give, upright once, with the photo's colour
// profile and the EXIF the metadata choice keeps; a broken photo of each kind is refused with its
// library's code and nothing is written.
#include "FitWithinBox.h"
#include "JpegEncoder.h"
#include "PhotoReader.h"
#include "ReduceBitmap.h"
#include "ReducePhotoFile.h"
#include "TempFolder.h"
#include "clear_message.h"
#include "copy_metadata.h"
#include "exif_fixtures.h"
#include "exif_tags.h"
#include "files.h"
#include "jpeg_fixtures.h"
#include "nclx_profile.h"
#include "photo_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace redumiro::testing {
namespace {

// A phone's EXIF block as TIFF bytes: when the photo was taken, and the orientation `turn`.
std::vector<std::uint8_t> PhoneExif(int turn)
{
    TiffBuilder block;
    const int exifIfd = block.AddIfd();
    block.Text(0, kTagMake, "Phone").Short(0, 0x0112, static_cast<std::uint16_t>(turn)).Pointer(0, kTagExifIfd, exifIfd);
    block.Text(exifIfd, kTagDateTimeOriginal, "2024:05:01 10:20:30");
    return block.Tiff();
}

std::vector<std::uint8_t> WithExifHeader(const std::vector<std::uint8_t>& tiff)
{
    std::vector<std::uint8_t> app1;
    app1.reserve(6 + tiff.size());
    for (const char c : {'E', 'x', 'i', 'f', '\0', '\0'})
        app1.push_back(static_cast<std::uint8_t>(c));
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    return app1;
}

// 3 x 2 tiles of 64 pixels put together as phones tile their photos, cut to 180 x 100.
std::vector<std::uint8_t> TiledHeic()
{
    const SamplePicture whole = PhotoLikeSamples(192, 128, 3, 8, 21);
    std::vector<HeifCodedImage> tiles;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            SamplePicture piece{64, 64, 3, 8, {}};
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    for (int k = 0; k < 3; ++k)
                        piece.samples.push_back(whole.At(c * 64 + x, r * 64 + y, k));
            tiles.push_back(CodedImageOf(EncodeHeif(piece)));
        }
    return AssembleHeifGrid(tiles, {.columns = 3, .rows = 2, .width = 180, .height = 100});
}

// A sound profile (libpng refuses one that is not): Display P3's.
const std::vector<std::uint8_t> kIcc = IccProfileForNclx(12, 13);

struct TFormatCase {
    const char* name;
    const char* fileName;  // the name the photo is saved under
    std::function<std::vector<std::uint8_t>()> make;
    TPhotoFormat format;
    int maxWidth, maxHeight;
    int copyWidth, copyHeight;  // the copy's size, upright
    bool icc;                   // the copy carries a colour profile
    bool exif;                  // and an EXIF block (the default choice keeps the date)
};

const TFormatCase kCases[] = {
    {"png", "captura.png", [] { return EncodePng(PhotoLikeSamples(150, 100, 3, 8, 1), {}); },
     TPhotoFormat::png, 60, 60, 60, 40, false, false},
    // Read by its content: a grey, interlaced, 16-bit PNG under a JPEG's name.
    {"png_named_jpg", "x.jpg",
     [] { return EncodePng(PhotoLikeSamples(150, 100, 1, 16, 2), {.colourType = 0, .bitDepth = 16, .interlaced = true}); },
     TPhotoFormat::png, 60, 60, 60, 40, false, false},
    {"png_palette_profile", "paleta.png",
     [] {
         SamplePicture indexes = PhotoLikeSamples(97, 61, 1, 8, 3);
         std::vector<std::array<std::uint8_t, 3>> palette;
         for (int i = 0; i < 256; ++i)
             palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i / 2)});
         return EncodePng(indexes, {.colourType = 3, .palette = palette, .icc = kIcc});
     },
     TPhotoFormat::png, 50, 50, 50, 31, true, false},
    // Alpha over white, 16 bits, turned by its eXIf chunk: decoded whole, then reduced.
    {"png_alpha_turned", "alfa.png",
     [] { return EncodePng(PhotoLikeSamples(150, 100, 4, 16, 4), {.colourType = 6, .bitDepth = 16, .exif = PhoneExif(6)}); },
     TPhotoFormat::png, 60, 60, 40, 60, false, true},
    {"webp_lossless_alpha_profile", "sin_perdida.webp",
     [] { return EncodeWebp(PhotoLikeSamples(150, 100, 4, 8, 5), {.lossless = true, .icc = kIcc}); },
     TPhotoFormat::webp, 60, 60, 60, 40, true, false},
    {"webp_lossy_turned", "con_perdida.webp",
     [] { return EncodeWebp(PhotoLikeSamples(150, 100, 3, 8, 6), {.exif = WithExifHeader(PhoneExif(8))}); },
     TPhotoFormat::webp, 60, 60, 40, 60, false, true},
    {"heic", "IMG_0001.HEIC", [] { return EncodeHeif(PhotoLikeSamples(150, 100, 3, 8, 7)); },
     TPhotoFormat::heif, 60, 60, 60, 40, false, false},
    {"heic_10_bit", "diez.heic", [] { return EncodeHeif(PhotoLikeSamples(150, 100, 3, 10, 8)); },
     TPhotoFormat::heif, 60, 60, 60, 40, false, false},
    // As phones write a portrait: the picture on its side, irot turning it, and an EXIF block
    // saying the same turn, which must not turn it a second time.
    {"heic_portrait_irot_exif", "retrato.heic",
     [] { return EncodeHeif(PhotoLikeSamples(160, 120, 3, 8, 9), {.orientation = 6, .exif = PhoneExif(6)}); },
     TPhotoFormat::heif, 60, 60, 45, 60, false, true},
    {"heic_grid", "teselas.heic", TiledHeic, TPhotoFormat::heif, 90, 90, 90, 50, false, false},
    // Display P3 described by nclx only: a profile is made for it.
    {"heic_display_p3", "p3.heic",
     [] { return EncodeHeif(PhotoLikeSamples(150, 100, 3, 8, 10), {.nclxPrimaries = 12, .nclxTransfer = 13}); },
     TPhotoFormat::heif, 60, 60, 60, 40, true, false},
    {"heic_profile", "perfil.heic", [] { return EncodeHeif(PhotoLikeSamples(150, 100, 3, 8, 11), {.icc = kIcc}); },
     TPhotoFormat::heif, 60, 60, 60, 40, true, false},
    {"heic_alpha", "alfa.heic", [] { return EncodeHeif(PhotoLikeSamples(150, 100, 4, 8, 12)); },
     TPhotoFormat::heif, 60, 60, 60, 40, false, false},
    {"heic_fits_already", "pequena.heic", [] { return EncodeHeif(PhotoLikeSamples(50, 30, 3, 8, 13)); },
     TPhotoFormat::heif, 60, 60, 50, 30, false, false},
    {"avif", "foto.avif", [] { return EncodeHeif(PhotoLikeSamples(150, 100, 3, 8, 14), {.av1 = true, .exif = PhoneExif(1)}); },
     TPhotoFormat::heif, 60, 60, 60, 40, false, true},
    {"avif_10_bit", "diez.avif", [] { return EncodeHeif(PhotoLikeSamples(150, 100, 3, 10, 15), {.av1 = true}); },
     TPhotoFormat::heif, 60, 60, 60, 40, false, false},
};

// The copy made step by step: the reader's upright picture, ReduceBitmap, the encoder with the
// photo's profile and the EXIF block the default choice keeps.
std::vector<std::uint8_t> StepByStep(const std::vector<std::uint8_t>& bytes, int maxWidth, int maxHeight,
                                     TPhotoInfo& info, std::int32_t& width, std::int32_t& height)
{
    const std::unique_ptr<TPhotoReader> reader = OpenPhoto(TPhotoSource(bytes));
    info = reader->Info();
    TBitmap picture;
    reader->Decode(picture, 1);
    FitWithinBox(width, height, picture.Width(), picture.Height(), maxWidth, maxHeight);
    TBitmap reduced(width, height);
    ReduceBitmap(picture, reduced, nullptr, 1);
    TJpegEncoder encoder;
    encoder.SetIccProfile(info.icc);
    encoder.SetExifPayload(CopyExifPayload(info.exif, kDefaultMetadataChoice, width, height));
    encoder.Assign(reduced);
    return encoder.SaveToMemory();
}

class PhotoFormats : public ::testing::TestWithParam<TFormatCase> {
protected:
    const TempFolder temp_;
};

TEST_P(PhotoFormats, TheFileRoadWritesWhatTheReaderReduceBitmapAndTheEncoderGive)
{
    const TFormatCase& c = GetParam();
    const std::vector<std::uint8_t> bytes = c.make();
    const std::string source = temp_.File(c.fileName);
    WriteBytes(source, bytes);

    TPhotoInfo info;
    std::int32_t width = 0, height = 0;
    const std::vector<std::uint8_t> expected = StepByStep(bytes, c.maxWidth, c.maxHeight, info, width, height);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(width, c.copyWidth);
    EXPECT_EQ(height, c.copyHeight);

    for (const int threads : {1, 2}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const std::string destination = temp_.File("copia" + std::to_string(threads) + ".jpg");
        std::string error;
        TCopySizes sizes;
        ASSERT_TRUE(ReducePhotoFile(source, destination, c.maxWidth, c.maxHeight, nullptr, &error, threads, nullptr,
                                    nullptr, {}, {}, &sizes))
            << error;
        const std::vector<std::uint8_t> written = ReadWholeFile(destination);
        EXPECT_TRUE(written == expected);
        EXPECT_EQ(sizes.photoBytes, bytes.size());
        const JpegFacts facts = InspectJpeg(written);
        EXPECT_EQ(facts.width, c.copyWidth);
        EXPECT_EQ(facts.height, c.copyHeight);
        EXPECT_EQ(!facts.icc.empty(), c.icc);
        if (c.icc) {
            EXPECT_EQ(facts.icc, info.icc);
        }
        const std::vector<std::uint8_t> payload = CopyExifPayload(info.exif, kDefaultMetadataChoice, width, height);
        EXPECT_EQ(!payload.empty(), c.exif);
        const std::string taken = "2024:05:01 10:20:30";
        EXPECT_EQ(std::search(written.begin(), written.end(), taken.begin(), taken.end()) != written.end(), c.exif);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PhotoFormats, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TFormatCase>& info) { return info.param.name; });

// A damaged photo of each kind: refused with a clear sentence that ends with its library's own
// code, and no copy left behind, not even a partial one.
TEST(PhotoFormats, ABrokenPhotoOfEachKindIsRefusedWithItsLibrarysCodeAndNothingIsWritten)
{
    const SamplePicture picture = PhotoLikeSamples(150, 100, 3, 8, 30);
    const auto cut = [](std::vector<std::uint8_t> bytes, double kept) {
        bytes.resize(static_cast<std::size_t>(bytes.size() * kept));
        return bytes;
    };
    const auto spoilt = [](std::vector<std::uint8_t> bytes, std::size_t from) {
        for (std::size_t i = from; i < bytes.size(); i += 3)
            bytes[i] ^= 0x5A;
        return bytes;
    };
    struct TBroken {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reference;
    };
    const std::vector<TBroken> broken = {
        {"cortada.png", cut(EncodePng(picture, {}), 0.6), "PNG error: "},
        {"dañada.png", spoilt(EncodePng(picture, {}), 100), "PNG error: "},
        {"cortada.webp", cut(EncodeWebp(picture), 0.6), "WebP error "},
        {"dañada.webp", spoilt(EncodeWebp(picture, {.lossless = true}), 60), "WebP error "},
        {"cortada.heic", cut(EncodeHeif(picture), 0.6), "HEIF error "},
        {"cortada.avif", cut(EncodeHeif(picture, {.av1 = true}), 0.6), "HEIF error "},
    };
    const TempFolder folder;
    for (const TBroken& b : broken) {
        SCOPED_TRACE(b.name);
        const std::string source = folder.File(b.name);
        WriteBytes(source, b.bytes);
        const std::string destination = folder.File("copia.jpg");
        std::string error;
        EXPECT_FALSE(ReducePhotoFile(source, destination, 60, 60, nullptr, &error, 2));
        EXPECT_TRUE(IsClearMessage(error)) << error;
        const std::size_t at = error.rfind(" (");
        ASSERT_NE(at, std::string::npos) << error;
        EXPECT_EQ(error.compare(at + 2, std::string(b.reference).size(), b.reference), 0) << error;
        EXPECT_EQ(error.back(), ')') << error;
        EXPECT_FALSE(FileExists(destination));
    }
}

} // namespace
} // namespace redumiro::testing
