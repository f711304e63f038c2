// HEIC and AVIF: 8 to 12 bits, alpha, grey, checked against libheif's own heif-convert by the
// stated rounding; what phones write (turned portraits with an EXIF block, tiled grids, Display
// P3); and damaged and hostile files.
#include "exif_orientation.h"
#include "heif_boxes.h"
#include "jpeg_fixtures.h"
#include "nclx_profile.h"
#include "photo_fixtures.h"
#include "photo_messages.h"
#include "pixel_checks.h"
#include "reader_checks.h"
#include "TempFolder.h"
#include "upright_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>

namespace redumiro::testing {
namespace {

// heif-convert writes deeper samples as 16 bits, the true bits repeated below: back to `bits`.
SamplePicture WithBits(SamplePicture picture, int bits)
{
    if (picture.bits == 16 && bits < 16) {
        for (std::uint16_t& v : picture.samples)
            v = static_cast<std::uint16_t>(v >> (16 - bits));
        picture.bits = bits;
    }
    return picture;
}

// What heif-convert makes of `heif`, by the readers' rules.
TBitmap HeifConvertBgr(const std::vector<std::uint8_t>& heif, int bits)
{
    TempFolder folder;
    const std::string path = folder.File("photo.heic");
    WriteBytes(path, heif);
    const SamplePicture converted = HeifConvert(path, folder.Path());
    if (converted.bits != (bits > 8 ? 16 : 8))
        throw std::runtime_error("heif-convert wrote " + std::to_string(converted.bits) + "-bit samples for a " +
                                 std::to_string(bits) + "-bit picture");
    return ExpectedBgr(WithBits(converted, bits), bits);
}

struct HeifCase {
    const char* name;
    bool av1;
    int channels;
    int bits;
};

class HeifVariants : public ::testing::TestWithParam<HeifCase> {};

TEST_P(HeifVariants, AgreesWithHeifConvertByTheStatedRounding)
{
    const HeifCase& c = GetParam();
    const std::vector<std::uint8_t> heif =
        EncodeHeif(PhotoLikeSamples(64, 48, c.channels, c.bits, 6), {.av1 = c.av1});
    const Decoded decoded = DecodePhoto(heif);
    EXPECT_EQ(decoded.info.format, TPhotoFormat::heif);
    EXPECT_EQ(decoded.info.width, 64);
    EXPECT_EQ(decoded.info.height, 48);
    EXPECT_FALSE(decoded.info.firstOfSeveral);
    EXPECT_TRUE(SamePixels(HeifConvertBgr(heif, c.bits), decoded.picture));
    if (c.channels == 1)
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const Rgb p = PixelAt(decoded.picture, x, y);
                ASSERT_TRUE(p.r == p.g && p.g == p.b) << "grey pixel " << x << ", " << y;
            }
}

INSTANTIATE_TEST_SUITE_P(
    Heif, HeifVariants,
    ::testing::Values(HeifCase{"Heic8", false, 3, 8}, HeifCase{"Heic10", false, 3, 10},
                      HeifCase{"Heic12", false, 3, 12}, HeifCase{"HeicAlpha8", false, 4, 8},
                      HeifCase{"HeicAlpha10", false, 4, 10}, HeifCase{"HeicGrey8", false, 1, 8},
                      HeifCase{"Avif8", true, 3, 8}, HeifCase{"Avif10", true, 3, 10}, HeifCase{"Avif12", true, 3, 12},
                      HeifCase{"AvifAlpha8", true, 4, 8}),
    [](const auto& info) { return std::string(info.param.name); });

// A landscape picture whose top left quarter is red and the rest grey, so that where the
// corner lands shows how it was turned.
SamplePicture CornerPicture(int width, int height)
{
    SamplePicture picture{width, height, 3, 8, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool corner = x < width / 2 && y < height / 2;
            picture.samples.insert(picture.samples.end(), {std::uint16_t(corner ? 220 : 90), std::uint16_t(corner ? 20 : 90),
                                                           std::uint16_t(corner ? 20 : 90)});
        }
    return picture;
}

TEST(HeifReader, APortraitFromAPhoneIsTurnedOnceNotByItsExifAgain)
{
    // As phones write it: the coded picture on its side, irot turning it upright, and an EXIF
    // block whose orientation says the same turn.
    const std::vector<std::uint8_t> app1 = ExifWithOrientation(6);
    const std::vector<std::uint8_t> tiff(app1.begin() + 6, app1.end());
    const SamplePicture stored = CornerPicture(64, 48);
    const std::vector<std::uint8_t> heif = EncodeHeif(stored, {.orientation = 6, .exif = tiff});
    const Decoded decoded = DecodePhoto(heif);
    EXPECT_EQ(decoded.info.width, 48);
    EXPECT_EQ(decoded.info.height, 64);
    EXPECT_EQ(decoded.info.orientation, 1) << "libheif turns it; nothing is left to turn";
    EXPECT_EQ(decoded.info.exif, tiff) << "the block is handed on as the file has it";
    // Turned a quarter clockwise once, the red corner is at the top right.
    const TBitmap upright = ApplyOrientation(ExpectedBgr(stored, 8), 6);
    for (const auto& [x, y] : {std::pair{40, 10}, std::pair{8, 10}, std::pair{40, 54}, std::pair{8, 54}})
        EXPECT_TRUE(Near(PixelAt(decoded.picture, x, y), PixelAt(upright, x, y), 16)) << x << ", " << y;
    EXPECT_TRUE(SamePixels(HeifConvertBgr(heif, 8), decoded.picture));
}

std::vector<HeifCodedImage> Tiles(const SamplePicture& whole, int tile, int columns, int rows, std::vector<TBitmap>* decoded)
{
    std::vector<HeifCodedImage> tiles;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            SamplePicture piece{tile, tile, 3, 8, {}};
            for (int y = 0; y < tile; ++y)
                for (int x = 0; x < tile; ++x)
                    for (int k = 0; k < 3; ++k)
                        piece.samples.push_back(whole.At(c * tile + x, r * tile + y, k));
            const std::vector<std::uint8_t> heic = EncodeHeif(piece);
            tiles.push_back(CodedImageOf(heic));
            if (decoded)
                decoded->push_back(DecodePhoto(heic).picture);
        }
    return tiles;
}

// The tiles' own pictures side by side, cut to width x height from the top left.
TBitmap Mosaic(const std::vector<TBitmap>& tiles, int columns, int width, int height)
{
    TBitmap mosaic(width, height);
    const int tile = tiles[0].Width();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(mosaic.ScanLine(y) + 3 * x, tiles[(y / tile) * columns + x / tile].ScanLine(y % tile) + 3 * (x % tile), 3);
    return mosaic;
}

TBitmap Crop(const TBitmap& picture, int left, int top, int width, int height)
{
    TBitmap cropped(width, height);
    for (int y = 0; y < height; ++y)
        std::memcpy(cropped.ScanLine(y), picture.ScanLine(top + y) + 3 * left, 3 * static_cast<std::size_t>(width));
    return cropped;
}

TEST(HeifReader, ATiledPictureIsPutTogetherFromItsTiles)
{
    // As phones tile their photos: here 3 x 2 tiles of 64 pixels for a 180 x 100 picture, so the
    // right and bottom tiles are cut.
    std::vector<TBitmap> tilePictures;
    const std::vector<HeifCodedImage> tiles = Tiles(PhotoLikeSamples(192, 128, 3, 8, 8), 64, 3, 2, &tilePictures);
    const std::vector<std::uint8_t> heif = AssembleHeifGrid(tiles, {.columns = 3, .rows = 2, .width = 180, .height = 100});
    const Decoded decoded = DecodePhoto(heif);
    EXPECT_EQ(decoded.info.width, 180);
    EXPECT_EQ(decoded.info.height, 100);
    EXPECT_TRUE(SamePixels(Mosaic(tilePictures, 3, 180, 100), decoded.picture));
    EXPECT_TRUE(SamePixels(HeifConvertBgr(heif, 8), decoded.picture));
    // Tiles decoded on helper threads give the same picture.
    EXPECT_TRUE(SamePixels(decoded.picture, DecodePhoto(heif, 2).picture));
}

TEST(HeifReader, CropTurnAndMirrorAreAppliedOnceInTheirOrder)
{
    std::vector<TBitmap> tilePictures;
    const std::vector<HeifCodedImage> tiles = Tiles(PhotoLikeSamples(128, 128, 3, 8, 3), 64, 2, 2, &tilePictures);
    // A 100 x 80 clean aperture whose centre lies 4 pixels left of and 2 below the picture's,
    // then a quarter turn anticlockwise, then a mirror on axis 0, which libheif reads as top and
    // bottom swapped.
    const std::vector<std::uint8_t> heif = AssembleHeifGrid(
        tiles, {.columns = 2, .rows = 2, .width = 120, .height = 100, .rotation = 1, .mirror = 0,
                .cleanAperture = {100, 80, -4, 2}});
    const Decoded decoded = DecodePhoto(heif);
    EXPECT_EQ(decoded.info.width, 80);
    EXPECT_EQ(decoded.info.height, 100);
    // The aperture's left edge: (120 - 1) / 2 - 4 - (100 - 1) / 2 = 6; its top: 12.
    const TBitmap cropped = Crop(Mosaic(tilePictures, 2, 120, 100), 6, 12, 100, 80);
    EXPECT_TRUE(SamePixels(ApplyOrientation(ApplyOrientation(cropped, 8), 4), decoded.picture));
    EXPECT_TRUE(SamePixels(HeifConvertBgr(heif, 8), decoded.picture));
}

TEST(HeifReader, AnImageSequenceGivesItsStillImageTheFirstFrame)
{
    // avifenc writes the first frame as the primary item beside the track.
    const std::vector<std::uint8_t> sequence = EncodeAvifSequence(32, 16, {{100, 128, 90}, {100, 128, 200}});
    const Decoded decoded = DecodePhoto(sequence);
    EXPECT_TRUE(decoded.info.firstOfSeveral);
    const Rgb first = PixelAt(DecodePhoto(EncodeAvifSequence(32, 16, {{100, 128, 90}})).picture, 8, 8);
    const Rgb second = PixelAt(DecodePhoto(EncodeAvifSequence(32, 16, {{100, 128, 200}})).picture, 8, 8);
    ASSERT_FALSE(Near(first, second, 40));
    EXPECT_TRUE(Near(PixelAt(decoded.picture, 8, 8), first, 2));
}

TEST(HeifReader, DisplayP3DescribedByNclxGetsAnEquivalentProfile)
{
    const SamplePicture picture = PhotoLikeSamples(32, 32, 3, 8, 1);
    EXPECT_EQ(DecodePhoto(EncodeHeif(picture, {.nclxPrimaries = 12, .nclxTransfer = 13})).info.icc,
              IccProfileForNclx(12, 13));
    EXPECT_TRUE(DecodePhoto(EncodeHeif(picture, {.nclxPrimaries = 1, .nclxTransfer = 13})).info.icc.empty());
    // Codes H.273 does not define: libheif refuses to describe them, and there is no profile.
    for (const std::size_t field : {0, 2}) {
        std::vector<std::uint8_t> heic = EncodeHeif(picture, {.nclxPrimaries = 12, .nclxTransfer = 13});
        const auto nclx = std::search(heic.begin(), heic.end(), std::begin("nclx"), std::end("nclx") - 1);
        ASSERT_NE(nclx, heic.end());
        nclx[4 + field] = 0;
        nclx[5 + field] = 250;
        const Decoded decoded = DecodePhoto(heic);
        EXPECT_TRUE(decoded.info.icc.empty()) << (field == 0 ? "primaries" : "transfer") << " 250";
        EXPECT_EQ(decoded.picture.Width(), 32);
    }
    // A profile of the file's own is carried as it is.
    const std::vector<std::uint8_t> icc = IccProfileForNclx(9, 1);
    EXPECT_EQ(DecodePhoto(EncodeHeif(picture, {.icc = icc})).info.icc, icc);
}

TEST(HeifReader, HostileAndDamagedFilesAreRefusedClearly)
{
    const std::vector<HeifCodedImage> tile = Tiles(PhotoLikeSamples(64, 64, 3, 8, 2), 64, 1, 1, nullptr);
    const std::vector<std::uint8_t> heic = EncodeHeif(PhotoLikeSamples(64, 48, 3, 8, 5));

    // A few hundred bytes claiming 30000 x 30000 pixels: refused for its size before decoding.
    const std::vector<std::uint8_t> huge =
        AssembleHeifGrid(tile, {.columns = 1, .rows = 1, .width = 30000, .height = 30000});
    EXPECT_THROW(OpenPhoto(TPhotoSource(huge)), EPictureTooLarge);

    // A grid claiming 256 x 256 tiles with one tile in the file.
    std::vector<std::uint8_t> manyTiles = AssembleHeifGrid(tile, {.columns = 1, .rows = 1, .width = 64, .height = 64});
    const std::size_t grid = manyTiles.size() - 8;  // the grid's description ends the data
    manyTiles[grid + 2] = manyTiles[grid + 3] = 255;
    EXPECT_EQ(ErrorOf(manyTiles), "La foto está incompleta o dañada (HEIF error 2.119)");

    // An image sequence alone: a track, no still image.
    std::vector<std::uint8_t> sequence = IsoBox("ftyp", {'m', 's', 'f', '1', 0, 0, 0, 0, 'm', 's', 'f', '1', 'i', 's', 'o', '8'});
    const std::vector<std::uint8_t> moov = IsoBox("moov", IsoBox("mvhd", std::vector<std::uint8_t>(100, 0)));
    sequence.insert(sequence.end(), moov.begin(), moov.end());
    const std::string message = ErrorOf(sequence);
    EXPECT_TRUE(ClearWithReference(message, "HEIF error "));
    EXPECT_EQ(message.rfind("El archivo es una secuencia de imágenes sin imagen fija, que este programa no sabe leer (", 0), 0u)
        << message;

    for (const std::size_t cut : {std::size_t{40}, heic.size() / 2, heic.size() - 10}) {
        const std::string message = ErrorOf({heic.begin(), heic.begin() + static_cast<std::ptrdiff_t>(cut)});
        EXPECT_TRUE(ClearWithReference(message, "HEIF error ")) << "cut at " << cut;
    }
}

TEST(HeifReader, GridsThatWouldTakeFarMoreWorkThanTheirSizeAreRefusedBeforeDecoding)
{
    const std::vector<HeifCodedImage> tile = Tiles(PhotoLikeSamples(64, 64, 3, 8, 2), 64, 1, 1, nullptr);
    const auto grid = [&](int side, bool shareData, bool oneItem) {
        return AssembleHeifGrid(tile, {.columns = side, .rows = side, .width = 64 * side, .height = 64 * side,
                                       .tilesShareData = shareData, .oneTileItem = oneItem});
    };
    // Ten thousand tile items over one tile's data: some 400 kilobytes that libheif would spend
    // minutes on.
    const std::vector<std::uint8_t> manyItems = grid(100, true, false);
    EXPECT_EQ(ErrorOf(manyItems), "La foto HEIF tiene 10001 elementos, más de los 1000 que este programa acepta");
    // One tile item referenced 33 x 33 times.
    EXPECT_EQ(ErrorOf(grid(33, false, true)), "La foto HEIF está dividida en 1089 teselas, más de las 1000 que este programa acepta");
    // Fewer tiles, but each of them the same coded data again: far more to decode than the file holds.
    const std::vector<std::uint8_t> repeated = grid(20, false, true);
    const THeifWorkload work = ReadHeifWorkload(repeated);
    EXPECT_EQ(work.items, 2u);
    EXPECT_EQ(work.tileReferences, 400u);
    EXPECT_EQ(work.referencedBytes, 400 * tile[0].data.size());
    EXPECT_EQ(ErrorOf(repeated), "La foto está incompleta o dañada: sus teselas suman " + std::to_string(work.referencedBytes) +
                                     " bytes de datos en un archivo de " + std::to_string(repeated.size()));
    EXPECT_EQ(ErrorOf(grid(20, true, false)).rfind("La foto está incompleta o dañada: sus teselas suman ", 0), 0u);
    // A sound grid of distinct tiles references each byte once.
    const std::vector<HeifCodedImage> tiles = Tiles(PhotoLikeSamples(128, 128, 3, 8, 4), 64, 2, 2, nullptr);
    const std::vector<std::uint8_t> sound = AssembleHeifGrid(tiles, {.columns = 2, .rows = 2, .width = 128, .height = 128});
    const THeifWorkload soundWork = ReadHeifWorkload(sound);
    EXPECT_EQ(soundWork.items, 5u);
    EXPECT_EQ(soundWork.tileReferences, 4u);
    EXPECT_LT(soundWork.referencedBytes, sound.size());
}

TEST(HeifReader, TheItemBoxesAreReadWithinTheirBounds)
{
    const std::vector<HeifCodedImage> tile = Tiles(PhotoLikeSamples(64, 64, 3, 8, 2), 64, 1, 1, nullptr);
    const std::vector<std::uint8_t> sound = AssembleHeifGrid(tile, {.columns = 1, .rows = 1, .width = 64, .height = 64});
    // Every cut of the file, and each byte of its first 600 set to every value that changes a
    // size or a count the most: the reading ends, whatever it finds.
    EXPECT_TRUE(ReadHeifWorkload(sound).locationsReadable);
    for (std::size_t cut = 0; cut < sound.size(); cut += 7)
        ReadHeifWorkload(std::span<const std::uint8_t>(sound).first(cut));
    // Number sizes of 15 bytes, which the format does not have: libheif 1.15 reads such a table
    // loosely (and its AV1 decoder then loses memory on the empty data it finds).
    std::vector<std::uint8_t> badSizes = sound;
    const auto iloc = std::search(badSizes.begin(), badSizes.end(), std::begin("iloc"), std::end("iloc") - 1);
    ASSERT_NE(iloc, badSizes.end());
    iloc[8] = iloc[9] = 0xFF;
    EXPECT_FALSE(ReadHeifWorkload(badSizes).locationsReadable);
    EXPECT_EQ(ErrorOf(badSizes), "La foto está incompleta o dañada: su tabla de ubicaciones no se puede leer");
    for (std::size_t at = 0; at < std::min<std::size_t>(600, sound.size()); ++at)
        for (const std::uint8_t value : {0x00, 0x01, 0x7F, 0xFF}) {
            std::vector<std::uint8_t> damaged = sound;
            damaged[at] = value;
            const THeifWorkload work = ReadHeifWorkload(damaged);
            EXPECT_LE(work.items, damaged.size()) << "byte " << at << " set to " << int(value);
        }
}

TEST(HeifReader, BitFlipsGiveThePictureOrAClearMessage)
{
    const std::vector<std::uint8_t> heic = EncodeHeif(PhotoLikeSamples(64, 48, 4, 8, 5));
    std::mt19937 random(2024);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::uint8_t> damaged = heic;
        for (int flips = 0; flips < 3; ++flips)
            damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        try {
            const Decoded decoded = DecodePhoto(damaged);
            EXPECT_EQ(decoded.picture.Width(), decoded.info.width);
            EXPECT_EQ(decoded.picture.Height(), decoded.info.height);
        } catch (const Exception& e) {
            EXPECT_TRUE(IsClearMessage(e.what())) << e.what();
        }
    }
}

} // namespace
} // namespace redumiro::testing
