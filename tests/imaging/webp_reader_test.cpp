// WebP: lossy and lossless, with and without alpha, still and animated, checked against Pillow
// (and against the samples where the coding is lossless); the ICCP and EXIF chunks and the
// orientation; damaged files.
#include "jpeg_fixtures.h"
#include "nclx_profile.h"
#include "photo_fixtures.h"
#include "pixel_checks.h"
#include "reader_checks.h"
#include "TempFolder.h"
#include "upright_reference.h"

#include <gtest/gtest.h>

namespace redumiro::testing {
namespace {

// One row of the parameter table: whether the encoder codes losslessly, how many channels the
// sample carries (3 for the plain cases, 4 for the "WithAlpha" ones), and the name that becomes
// the test's suffix.
struct WebpCase {
    const char* name;
    bool lossless;
    int channels;
};

// Each parameterized test gets its own TempFolder because Pillow reads the picture from a file
// path, not from memory.
class WebpVariants : public ::testing::TestWithParam<WebpCase> {
protected:
    TempFolder folder;
};

TEST_P(WebpVariants, AgreesWithPillow)
{
    const WebpCase& c = GetParam();
    // A 61×45 photo-like sample at 8 bits. The odd sizes are not multiples of the block sizes the
    // coder works in.
    const SamplePicture picture = PhotoLikeSamples(61, 45, c.channels, 8, 4);
    const std::vector<std::uint8_t> webp = EncodeWebp(picture, {.lossless = c.lossless});
    // The reader decodes from memory. The same bytes are written to disk below only so that Pillow
    // can decode them as the reference.
    const Decoded decoded = DecodePhoto(webp);
    EXPECT_EQ(decoded.info.format, TPhotoFormat::webp);
    EXPECT_EQ(decoded.info.width, 61);
    EXPECT_EQ(decoded.info.height, 45);
    // A still WebP holds a single picture, so the flag for a file with several frames stays off.
    EXPECT_FALSE(decoded.info.firstOfSeveral);
    const std::string path = folder.File("photo.webp");
    WriteBytes(path, webp);
    // Pillow is the reference in every case. Lossy coding changes samples, so only the lossless
    // cases are also compared with the original samples.
    EXPECT_TRUE(SamePixels(ExpectedBgr(PillowRgba(path), 8), decoded.picture));
    if (c.lossless) {
        EXPECT_TRUE(SamePixels(ExpectedBgr(picture, 8), decoded.picture));
    }
}

// The lambda turns each case's name into the test name, e.g.
// Webp/WebpVariants.AgreesWithPillow/LosslessWithAlpha.
INSTANTIATE_TEST_SUITE_P(Webp, WebpVariants,
                         ::testing::Values(WebpCase{"Lossy", false, 3}, WebpCase{"LossyWithAlpha", false, 4},
                                           WebpCase{"Lossless", true, 3}, WebpCase{"LosslessWithAlpha", true, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Builds a 4-channel, 8-bit picture of a single colour. It appends r, g, b, a once per pixel, so
// the sample vector ends up 4 × width × height long.
SamplePicture Flat(int width, int height, std::uint16_t r, std::uint16_t g, std::uint16_t b, std::uint16_t a)
{
    SamplePicture picture{width, height, 4, 8, {}};
    for (int i = 0; i < width * height; ++i)
        picture.samples.insert(picture.samples.end(), {r, g, b, a});
    return picture;
}

TEST(WebpReader, AnAnimationGivesItsFirstFrameOnItsCanvas)
{
    // The first frame covers part of the canvas, half transparent; the rest of the canvas is
    // transparent until a later frame, which must not show.
    const SamplePicture first = PhotoLikeSamples(20, 10, 4, 8, 9);
    // The canvas is 40×30. The 20×10 first frame is placed with offsets 6 and 8, and the second
    // frame is an opaque red picture covering the whole canvas at 0, 0. Any red in the result
    // would mean a later frame leaked in.
    const std::vector<std::uint8_t> webp =
        EncodeAnimatedWebp(40, 30, {{first, 6, 8}, {Flat(40, 30, 255, 0, 0, 255), 0, 0}});
    TempFolder folder;
    const std::string path = folder.File("animation.webp");
    WriteBytes(path, webp);

    const Decoded decoded = DecodePhoto(webp);
    // The flag tells the caller that only the first of the animation's frames was given.
    EXPECT_TRUE(decoded.info.firstOfSeveral);
    ASSERT_EQ(decoded.info.width, 40);
    ASSERT_EQ(decoded.info.height, 30);
    const TBitmap frame = ExpectedBgr(first, 8);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // The first frame spans x 6 to 25 and y 8 to 17. Inside it, the expected pixel comes
            // from the frame shifted back by the offsets. Outside it, the transparent canvas must
            // come out white.
            const bool inFrame = x >= 6 && x < 26 && y >= 8 && y < 18;
            ASSERT_EQ(PixelAt(decoded.picture, x, y), inFrame ? PixelAt(frame, x - 6, y - 8) : (Rgb{255, 255, 255}))
                << "pixel " << x << ", " << y;
        }
    // Besides the hand-made check, Pillow's reading of the same file must agree with the whole
    // picture.
    EXPECT_TRUE(SamePixels(ExpectedBgr(PillowRgba(path), 8), decoded.picture));
}

TEST(WebpReader, CarriesIccAndExifAndTurnsByTheOrientation)
{
    const SamplePicture picture = PhotoLikeSamples(16, 6, 3, 8, 2);
    // The upright picture as decoded without any EXIF. Each orientation is applied to it to get
    // the expected result.
    const TBitmap stored = DecodePhoto(EncodeWebp(picture, {.lossless = true})).picture;
    const std::vector<std::uint8_t> icc = IccProfileForNclx(12, 13);
    for (const int orientation : {3, 6, 8}) {
        const std::vector<std::uint8_t> app1 = ExifWithOrientation(orientation);
        // Dropping the first six bytes of the APP1 payload removes its "Exif\0\0" header and
        // leaves the bare TIFF bytes.
        const std::vector<std::uint8_t> tiff(app1.begin() + 6, app1.end());
        // Some writers put JPEG's "Exif\0\0" in front of the TIFF bytes, most do not.
        for (const auto& chunk : {tiff, app1}) {
            const Decoded decoded = DecodePhoto(EncodeWebp(picture, {.lossless = true, .icc = icc, .exif = chunk}));
            EXPECT_EQ(decoded.info.icc, icc);
            // Whichever form the chunk was written in, the reader reports the bare TIFF bytes.
            EXPECT_EQ(decoded.info.exif, tiff);
            EXPECT_EQ(decoded.info.orientation, orientation);
            // The decoded picture must be the stored one turned by the EXIF orientation.
            EXPECT_TRUE(SamePixels(ApplyOrientation(stored, orientation), decoded.picture)) << "orientation " << orientation;
        }
    }
}

TEST(WebpReader, DamagedFilesGiveAClearMessageWithLibwebpsStatus)
{
    // A 64×48 lossy file serves as the base for the cut and altered copies.
    const std::vector<std::uint8_t> lossy = EncodeWebp(PhotoLikeSamples(64, 48, 3, 8, 1));
    const std::vector<std::uint8_t> animation =
        EncodeAnimatedWebp(32, 32, {{Flat(16, 16, 1, 2, 3, 255), 0, 0}, {Flat(16, 16, 4, 5, 6, 255), 16, 16}});
    std::vector<std::uint8_t> badChunk = lossy;
    // The RIFF header ("RIFF", a 4-byte size, "WEBP") is 12 bytes long, so offset 12 is the first
    // chunk's four-character tag.
    badChunk[12] = 'X';  // the coded data's chunk is no longer "VP8 "
    std::vector<std::uint8_t> scrambled = lossy;
    for (std::size_t i = 40; i < 80; ++i)
        scrambled[i] ^= 0xA5;  // the start of the coded frame
    struct Damage {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* expected;
    } const damages[] = {
        {"cut after the RIFF header", {lossy.begin(), lossy.begin() + 16}, "La foto está incompleta o dañada (WebP error 7)"},
        {"cut in the coded data", {lossy.begin(), lossy.begin() + lossy.size() / 2}, "La foto está incompleta o dañada (WebP error 7)"},
        {"animation cut after its first frame", {animation.begin(), animation.end() - 20}, "La foto está incompleta o dañada (WebP error 7)"},
        {"unknown chunk instead of the coded data", badChunk, "La foto está incompleta o dañada (WebP error 3)"},
    };
    // Each damaged file must give exactly the expected sentence, including libwebp's status number
    // in brackets.
    for (const Damage& damage : damages)
        EXPECT_EQ(ErrorOf(damage.file), damage.expected) << damage.name;
    // Which status scrambled data gets depends on where libwebp notices; the sentence does not.
    const std::string message = ErrorOf(scrambled);
    // A scrambled frame may be noticed at different points in libwebp, so only the message's form
    // is checked, with "WebP error " as its reference part.
    EXPECT_TRUE(ClearWithReference(message, "WebP error "));
    // rfind with position 0 is a starts-with test: the sentence must open the message, whatever
    // status number follows.
    EXPECT_EQ(message.rfind("La foto está incompleta o dañada (WebP error ", 0), 0u) << message;
}

} // namespace
} // namespace redumiro::testing
