// PNG: every colour type and depth, interlaced or not, with transparency, checked against the
// samples the file was made from (by the stated rules) and against Pillow; the eXIf
// orientation; the ICC profile; and what damaged and hostile files give.
#include "jpeg_fixtures.h"
#include "nclx_profile.h"
#include "photo_fixtures.h"
#include "pixel_checks.h"
#include "reader_checks.h"
#include "TempFolder.h"
#include "upright_reference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace redumiro::testing {
namespace {

// One parameter set, with colourType and bitDepth as PNG's IHDR gives them. name becomes the
// suffix of the instantiated test.
struct PngCase {
    const char* name;
    int colourType;
    int bitDepth;
    bool interlaced = false;
    bool transparency = false;  // tRNS: palette alphas, or one transparent grey or colour
};

// Samples per pixel as stored: 4 (grey and alpha) gives 2, 2 (colour) gives 3, 6 (colour and
// alpha) gives 4, and grey 0 and palette 3 give 1. For a palette, that one sample is the index.
int ChannelsOf(int colourType)
{
    return colourType == 4 ? 2 : colourType == 2 ? 3 : colourType == 6 ? 4 : 1;
}

// A file of the case's kind and the picture that holds, per pixel, the colour and opacity the
// file means (palette looked up, tRNS turned into alpha), for ExpectedBgr.
struct PngFixture {
    std::vector<std::uint8_t> file;
    SamplePicture meant;
    // meantBits is the depth of meant's samples. It is 8 for a palette, whose entries are 8-bit,
    // and the file's depth for everything else.
    int meantBits;
};

// The odd default size of 37 by 23 keeps rows from filling whole bytes at depths below 8. The
// image data is asked for in three chunks.
PngFixture MakePng(const PngCase& c, int width = 37, int height = 23)
{
    PngOptions options;
    options.colourType = c.colourType;
    options.bitDepth = c.bitDepth;
    options.interlaced = c.interlaced;
    options.imageDataChunks = 3;
    SamplePicture stored = PhotoLikeSamples(width, height, ChannelsOf(c.colourType), c.bitDepth, 11);
    SamplePicture meant = stored;
    if (c.colourType == 3) {
        // Indexes spread over the palette, which has an entry for every index the depth allows.
        std::mt19937 random(5);
        // With depth 4 there are 16 entries, so every index that 4 bits can hold has a colour.
        const int entries = 1 << c.bitDepth;
        for (int i = 0; i < entries; ++i)
            options.palette.push_back({static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                                       static_cast<std::uint8_t>(random())});
        if (c.transparency)
            for (int i = 0; i < entries; i += 2)  // every other entry gets an alpha, the rest stay opaque
                options.paletteAlpha.push_back(static_cast<std::uint8_t>(i * 255 / std::max(1, entries - 1)));
        meant = SamplePicture{width, height, c.transparency ? 4 : 3, 8, {}};
        // Each stored sample is one index, and it is replaced by that palette colour, plus its
        // alpha when there is transparency.
        for (const std::uint16_t index : stored.samples) {
            const auto& rgb = options.palette[index];
            meant.samples.insert(meant.samples.end(), rgb.begin(), rgb.end());
            if (c.transparency)
                meant.samples.push_back(index < options.paletteAlpha.size() ? options.paletteAlpha[index] : 255);
        }
        return {EncodePng(stored, options), meant, 8};
    }
    if (c.transparency) {
        // The first pixel's colour is the transparent one; it appears elsewhere too.
        std::array<std::uint16_t, 3> key{};
        for (int k = 0; k < stored.channels; ++k)
            key[k] = stored.samples[k];
        for (int x = 0; x < width; x += 5)
            for (int k = 0; k < stored.channels; ++k)
                stored.samples[(static_cast<std::size_t>(height / 2) * width + x) * stored.channels + k] = key[k];
        options.transparentColour = key;
        // max is 255 at depth 8 and 65535 at depth 16.
        const std::uint16_t max = static_cast<std::uint16_t>((1u << c.bitDepth) - 1);
        meant = SamplePicture{width, height, stored.channels + 1, c.bitDepth, {}};
        for (std::size_t p = 0; p < stored.samples.size(); p += stored.channels) {
            bool isKey = true;
            for (int k = 0; k < stored.channels; ++k) {
                meant.samples.push_back(stored.samples[p + k]);
                isKey = isKey && stored.samples[p + k] == key[k];
            }
            // A pixel is transparent (alpha 0) only when all of its samples equal the key,
            // including any pixel that matched the key by chance. Every other pixel gets max.
            meant.samples.push_back(isKey ? 0 : max);
        }
    }
    // Without tRNS, meant stays equal to the stored samples at the file's depth.
    return {EncodePng(stored, options), meant, c.bitDepth};
}

class PngVariants : public ::testing::TestWithParam<PngCase> {
protected:
    TempFolder folder;
};

TEST_P(PngVariants, GivesTheFilesSamplesByTheRulesAndAgreesWithPillow)
{
    // Each case is checked twice: against meant, which is built by hand from the PNG rules, and
    // against Pillow.
    const PngCase& c = GetParam();
    const PngFixture png = MakePng(c);
    const Decoded decoded = DecodePhoto(png.file);
    EXPECT_EQ(decoded.info.format, TPhotoFormat::png);
    EXPECT_EQ(decoded.info.width, 37);
    EXPECT_EQ(decoded.info.height, 23);
    EXPECT_EQ(decoded.info.orientation, 1);
    EXPECT_TRUE(SamePixels(ExpectedBgr(png.meant, png.meantBits), decoded.picture));

    // Pillow keeps 8 bits of 16-bit colour by cutting the rest off: compared where no rounding
    // is involved.
    if (c.bitDepth <= 8) {
        // PillowRgba reads a path, so the bytes go to a file in the fixture's temporary folder
        // first.
        const std::string path = folder.File("photo.png");
        WriteBytes(path, png.file);
        EXPECT_TRUE(SamePixels(ExpectedBgr(PillowRgba(path), 8), decoded.picture));
    }
}

// The list covers every depth each colour type allows, transparency for grey, colour and palette,
// and four interlaced files.
INSTANTIATE_TEST_SUITE_P(
    Png, PngVariants,
    ::testing::Values(PngCase{"Grey1", 0, 1}, PngCase{"Grey2", 0, 2}, PngCase{"Grey4", 0, 4}, PngCase{"Grey8", 0, 8},
                      PngCase{"Grey16", 0, 16}, PngCase{"GreyWithTransparentLevel", 0, 8, false, true},
                      PngCase{"Grey16WithTransparentLevel", 0, 16, false, true}, PngCase{"Palette1", 3, 1},
                      PngCase{"Palette2", 3, 2}, PngCase{"Palette4", 3, 4}, PngCase{"Palette8", 3, 8},
                      PngCase{"PaletteWithAlphas", 3, 8, false, true}, PngCase{"Palette4WithAlphas", 3, 4, false, true},
                      PngCase{"Colour8", 2, 8}, PngCase{"Colour16", 2, 16},
                      PngCase{"ColourWithTransparentColour", 2, 8, false, true}, PngCase{"GreyAlpha8", 4, 8},
                      PngCase{"GreyAlpha16", 4, 16}, PngCase{"ColourAlpha8", 6, 8}, PngCase{"ColourAlpha16", 6, 16},
                      PngCase{"InterlacedColour8", 2, 8, true}, PngCase{"InterlacedGrey2", 0, 2, true},
                      PngCase{"InterlacedPalette4", 3, 4, true, true}, PngCase{"InterlacedColourAlpha16", 6, 16, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PngReader, GreyKeepsItsExactLevels)
{
    // Every level once: no palette, no reduced set of greys on this road.
    SamplePicture grey{256, 1, 1, 8, {}};
    // The 256 by 1 row holds the levels 0 to 255 in order, so pixel x must come out as grey x.
    for (int v = 0; v < 256; ++v)
        grey.samples.push_back(static_cast<std::uint16_t>(v));
    const Decoded decoded = DecodePhoto(EncodePng(grey, {.colourType = 0}));
    ASSERT_EQ(decoded.picture.PixelFormat(), TPixelFormat::pf24bit);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(PixelAt(decoded.picture, v, 0), (Rgb{v, v, v}));
}

// Drops the 6-byte header in front of the APP1 payload, leaving the TIFF bytes that PNG's eXIf
// chunk holds.
std::vector<std::uint8_t> TiffOf(const std::vector<std::uint8_t>& app1)
{
    return {app1.begin() + 6, app1.end()};
}

TEST(PngReader, TurnsUprightByItsExifOrientationWhereverTheChunkLies)
{
    const SamplePicture picture = PhotoLikeSamples(13, 7, 3, 8, 3);
    const TBitmap stored = ExpectedBgr(picture, 8);
    // All eight orientations are tried, each with the eXIf chunk placed before the image data and
    // after it.
    for (int orientation = 1; orientation <= 8; ++orientation)
        for (const bool afterImageData : {false, true}) {
            SCOPED_TRACE("orientation " + std::to_string(orientation) + (afterImageData ? ", after IDAT" : ""));
            const std::vector<std::uint8_t> tiff = TiffOf(ExifWithOrientation(orientation));
            const Decoded decoded =
                DecodePhoto(EncodePng(picture, {.exif = tiff, .exifAfterImageData = afterImageData}));
            EXPECT_EQ(decoded.info.orientation, orientation);
            EXPECT_EQ(decoded.info.exif, tiff);
            EXPECT_EQ(decoded.info.storedWidth, 13);
            // The stored 13 by 7 picture stays 13 wide as stored. The upright width is 7 for
            // orientations 5 to 8, which swap the sides.
            EXPECT_EQ(decoded.info.width, orientation >= 5 ? 7 : 13);
            EXPECT_TRUE(SamePixels(ApplyOrientation(stored, orientation), decoded.picture));
        }
}

TEST(PngReader, ExifWithJpegsHeaderInFrontIsTakenAsItsTiffBytes)
{
    // With orientation 6 the 4 by 2 picture must come out 2 wide. The block must also be given
    // back without its 6-byte header.
    const std::vector<std::uint8_t> app1 = ExifWithOrientation(6, true);
    const Decoded decoded = DecodePhoto(EncodePng(PhotoLikeSamples(4, 2, 3, 8, 1), {.exif = app1}));
    EXPECT_EQ(decoded.info.exif, TiffOf(app1));
    EXPECT_EQ(decoded.info.orientation, 6);
    EXPECT_EQ(decoded.info.width, 2);
}

TEST(PngReader, CarriesTheIccProfile)
{
    const std::vector<std::uint8_t> icc = IccProfileForNclx(12, 13);
    ASSERT_FALSE(icc.empty());
    EXPECT_EQ(DecodePhoto(EncodePng(PhotoLikeSamples(4, 4, 3, 8, 1), {.icc = icc})).info.icc, icc);
    // A file with no profile chunk gives an empty profile.
    EXPECT_TRUE(DecodePhoto(EncodePng(PhotoLikeSamples(4, 4, 3, 8, 1), {})).info.icc.empty());
}

TEST(PngReader, ReadsTheRowsAgainWhenAskedTwice)
{
    // Decoding the same reader a second time must give the same pixels as the first time.
    const PngFixture png = MakePng({"", 2, 8});
    const std::unique_ptr<TPhotoReader> reader = OpenPhoto(TPhotoSource(png.file));
    TBitmap first, second;
    reader->Decode(first, 1);
    reader->Decode(second, 1);
    EXPECT_TRUE(SamePixels(first, second));
}

TEST(PngReader, RefusesAHugePictureFromItsHeaderAlone)
{
    // About a kilobyte claiming 65500 x 65500 colour pixels: refused before anything is
    // allocated or decoded, for its size.
    const std::vector<std::uint8_t> bomb = PngWithChunks(65500, 65500, 8, 2, PngChunk("IDAT", DeflatedZeros(100000)));
    ASSERT_LT(bomb.size(), 2000u);
    // The refusal comes from OpenPhoto itself, before any Decode.
    EXPECT_THROW(OpenPhoto(TPhotoSource(bomb)), EPictureTooLarge);
    EXPECT_EQ(ErrorOf(bomb), "La foto es demasiado grande: 65500 x 65500 píxeles");
}

TEST(PngReader, RefusesAFileTooShortForItsPictureBeforeDecoding)
{
    // Under the size cap, but no deflate stream of this size holds 20000 x 20000 grey pixels.
    const std::vector<std::uint8_t> claim = PngWithChunks(20000, 20000, 8, 0, PngChunk("IDAT", DeflatedZeros(300000)));
    EXPECT_EQ(ErrorOf(claim), "La foto está incompleta o dañada: en " + std::to_string(claim.size()) +
                                  " bytes no cabe una foto de 20000 x 20000 píxeles");
    // While a sound picture that compresses as far as deflate goes still decodes.
    SamplePicture flat{4000, 3000, 1, 8, std::vector<std::uint16_t>(4000 * 3000, 0)};
    const std::vector<std::uint8_t> png = EncodePng(flat, {.colourType = 0, .filter = 0});
    // 4000 × 3000 is 12,000,000 samples, so the file stays under 12,000 bytes. The check on a
    // file's size must therefore let ratios above 1000 to 1 through.
    ASSERT_LT(png.size() * 1000, 4000u * 3000u) << "the picture should compress almost as far as deflate can";
    EXPECT_EQ(ErrorOf(png), "");
}

TEST(PngReader, CompressedChunksThatExpandFarAreNotExpanded)
{
    const SamplePicture picture = PhotoLikeSamples(8, 8, 3, 8, 2);
    const std::vector<std::uint8_t> good = EncodePng(picture, {});
    // 64 MB in a compressed text chunk and in an ICC profile whose header claims them, each
    // some 60 kilobytes in the file, before the image data.
    std::vector<std::uint8_t> raw(std::size_t{64} << 20, 0);
    const std::vector<std::uint8_t> icc = IccProfileForNclx(12, 13);
    std::copy(icc.begin(), icc.begin() + 128, raw.begin());
    // Stored big-endian as 04 00 00 00, the size is 0x04000000 = 67,108,864 bytes.
    raw[0] = 0x04;  // the profile's size: 64 MB
    raw[1] = raw[2] = raw[3] = 0;
    const std::vector<std::uint8_t> packed = ZlibStream(raw);
    // The zTXt data is laid out as the keyword, its terminating zero and compression method 0. The
    // iCCP data below uses the same layout with the profile name.
    std::vector<std::uint8_t> ztxt = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    std::vector<std::uint8_t> iccp = {'b', 'o', 'm', 'b', 0, 0};
    ztxt.insert(ztxt.end(), packed.begin(), packed.end());
    iccp.insert(iccp.end(), packed.begin(), packed.end());
    std::vector<std::uint8_t> bombs = PngChunk("zTXt", ztxt);
    const std::vector<std::uint8_t> iccpChunk = PngChunk("iCCP", iccp);
    bombs.insert(bombs.end(), iccpChunk.begin(), iccpChunk.end());
    std::vector<std::uint8_t> file = good;
    // Offset 33 is the 8-byte signature plus IHDR's 25 bytes: 4 for the length, 4 for the type, 13
    // of data and 4 for the CRC.
    file.insert(file.begin() + 33, bombs.begin(), bombs.end());  // right after IHDR
    const Decoded decoded = DecodePhoto(file);
    EXPECT_TRUE(decoded.info.icc.empty()) << "a profile over the limit is dropped";
    // Both compressed chunks are passed over, and the picture still decodes in full.
    EXPECT_TRUE(SamePixels(ExpectedBgr(picture, 8), decoded.picture));
}

TEST(PngReader, DamagedFilesGiveAClearMessageWithLibpngsText)
{
    const PngFixture png = MakePng({"", 6, 8, true});
    const std::size_t idat = [&] {
        // Each chunk takes 12 bytes (length, type and CRC) plus its big-endian data length. The
        // walk starts after the signature and returns the first IDAT, which every fixture has.
        for (std::size_t at = 8;; at += 12 + (png.file[at] << 24 | png.file[at + 1] << 16 | png.file[at + 2] << 8 | png.file[at + 3]))
            if (std::memcmp(png.file.data() + at + 4, "IDAT", 4) == 0)
                return at;
    }();
    struct Damage {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* reference;
    };
    const std::size_t idatLength = png.file[idat] << 24 | png.file[idat + 1] << 16 | png.file[idat + 2] << 8 | png.file[idat + 3];
    std::vector<std::uint8_t> flipped = png.file;
    // The flipped bit lies 12 bytes into the IDAT data, so the message must name IDAT.
    flipped[idat + 20] ^= 0x10;
    std::vector<std::uint8_t> badCrc = png.file;
    // This is the first byte of the CRC that follows the IDAT data.
    badCrc[idat + 8 + idatLength] ^= 0x01;
    std::vector<std::uint8_t> zeroWidth = png.file;
    // Bytes 16 to 19 are IHDR's width field, which comes after the signature, the length and the
    // type.
    std::fill(zeroWidth.begin() + 16, zeroWidth.begin() + 20, 0);
    // An upper-case first letter marks the chunk as critical under PNG's naming rule, so the
    // reader may not skip it.
    const std::vector<std::uint8_t> unknownCritical = PngWithChunks(4, 4, 8, 2, PngChunk("ABCD", {1, 2, 3}));
    const Damage damages[] = {
        {"cut inside the header", {png.file.begin(), png.file.begin() + 20}, "PNG error: "},
        {"cut inside the image data", {png.file.begin(), png.file.begin() + idat + 40}, "PNG error: "},
        {"bit flipped in the image data", flipped, "PNG error: IDAT: "},
        {"image data whose check sum is wrong", badCrc, "PNG error: IDAT: CRC error"},
        {"width of zero", zeroWidth, "PNG error: "},
        {"unknown critical chunk", unknownCritical, "PNG error: "},
        {"no image data", PngWithChunks(4, 4, 8, 2, {}), "PNG error: "},
    };
    for (const Damage& damage : damages) {
        const std::string message = ErrorOf(damage.file);
        EXPECT_TRUE(ClearWithReference(message, damage.reference)) << damage.name;
        // Besides the check above, every message must begin with this prefix.
        EXPECT_EQ(message.rfind("La foto está incompleta o dañada (PNG error: ", 0), 0u) << damage.name << ": " << message;
    }
}

TEST(PngReader, AFileCutAfterItsImageDataStillGivesItsPicture)
{
    const PngFixture png = MakePng({"", 2, 8});
    // IEND has no data, so its 12 bytes are just the length, the type and the CRC.
    const std::vector<std::uint8_t> withoutEnd(png.file.begin(), png.file.end() - 12);  // IEND gone
    EXPECT_TRUE(SamePixels(ExpectedBgr(png.meant, 8), DecodePhoto(withoutEnd).picture));
}

} // namespace
} // namespace redumiro::testing
