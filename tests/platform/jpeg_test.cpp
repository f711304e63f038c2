#include "TJPEGImage.h"
#include "errors.h"
#include "exif_orientation.h"
#include "jpeg_bombs.h"
#include "jpeg_fixtures.h"
#include "pixel_checks.h"
#include "upright_reference.h"
#include "TempFolder.h"
#include "jpeg_messages.h"

#include <jerror.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <unistd.h>

namespace redumiro {
namespace {

using testing::EncodeFixture;
using testing::ApplyOrientation;
using testing::ExifWithOrientation;
using testing::FixtureOptions;
using testing::FixturePicture;
using testing::InspectJpeg;
using testing::WithDeclaredSize;

using testing::Near;
using testing::PixelAt;
using testing::Rgb;

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kWhite{255, 255, 255};

// Four solid quadrants: top-left, top-right, bottom-left, bottom-right.
FixturePicture Quadrants(int width, int height, Rgb tl, Rgb tr, Rgb bl, Rgb br)
{
    FixturePicture p{width, height, 3, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = y < height / 2 ? (x < width / 2 ? tl : tr) : (x < width / 2 ? bl : br);
            p.samples.insert(p.samples.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                               static_cast<std::uint8_t>(c.b)});
        }
    return p;
}

TBitmap Decode(const std::vector<std::uint8_t>& data)
{
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(data);
    TBitmap bitmap;
    jpeg.AssignTo(bitmap);
    return bitmap;
}

// A 24-bit bitmap with a smooth pattern, as the engine hands pictures to the encoder.
TBitmap SmoothBitmap(int width, int height)
{
    TBitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = bitmap.ScanLine(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(40 + 3 * x);
            p[1] = static_cast<std::uint8_t>(60 + 2 * y);
            p[2] = static_cast<std::uint8_t>(200 - x - y);
        }
    return bitmap;
}

double MeanAbsoluteDifference(const TBitmap& a, const TBitmap& b)
{
    double total = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width() * 3; ++x)
            total += std::abs(a.ScanLine(y)[x] - b.ScanLine(y)[x]);
    return total / (a.Width() * 3.0 * a.Height());
}

TEST(TJPEGImageDecode, ColourPhotoBecomes24BitBlueGreenRed)
{
    const auto data = EncodeFixture(Quadrants(64, 32, kRed, kGreen, kBlue, kWhite));
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(data);
    EXPECT_EQ(jpeg.Width(), 64);
    EXPECT_EQ(jpeg.Height(), 32);
    EXPECT_EQ(jpeg.Orientation(), 1);
    EXPECT_TRUE(jpeg.IccProfile().empty());
    TBitmap bitmap;
    jpeg.AssignTo(bitmap);
    ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
    ASSERT_EQ(bitmap.Width(), 64);
    ASSERT_EQ(bitmap.Height(), 32);
    EXPECT_TRUE(Near(PixelAt(bitmap, 16, 8), kRed, 8));
    EXPECT_TRUE(Near(PixelAt(bitmap, 48, 8), kGreen, 8));
    EXPECT_TRUE(Near(PixelAt(bitmap, 16, 24), kBlue, 8));
    EXPECT_TRUE(Near(PixelAt(bitmap, 48, 24), kWhite, 8));
}

TEST(TJPEGImageDecode, GreyPhotoBecomesPaletteOfAtMost236Greys)
{
    FixturePicture grey{256, 16, 1, {}};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 256; ++x)
            grey.samples.push_back(static_cast<std::uint8_t>(x));
    const TBitmap bitmap = Decode(EncodeFixture(grey));
    ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
    ASSERT_LE(bitmap.Palette().size(), 236u);
    ASSERT_GT(bitmap.Palette().size(), 200u);  // a full ramp uses nearly all of them
    for (const TPaletteEntry& entry : bitmap.Palette()) {
        EXPECT_EQ(entry.red, entry.green);
        EXPECT_EQ(entry.green, entry.blue);
    }
    // Dithering spreads the error, so compare column averages with the ramp.
    std::set<int> used;
    for (int x = 8; x < 248; x += 16) {
        double sum = 0;
        for (int y = 0; y < 16; ++y) {
            const int index = bitmap.ScanLine(y)[x];
            ASSERT_LT(static_cast<std::size_t>(index), bitmap.Palette().size());
            used.insert(index);
            sum += bitmap.Palette()[index].red;
        }
        EXPECT_NEAR(sum / 16, x, 3.0) << "column " << x;
    }
    EXPECT_GT(used.size(), 10u);
}

TEST(TJPEGImageDecode, ProgressivePhotoDecodes)
{
    FixtureOptions options;
    options.progressive = true;
    const TBitmap bitmap = Decode(EncodeFixture(Quadrants(64, 32, kRed, kGreen, kBlue, kWhite), options));
    EXPECT_TRUE(Near(PixelAt(bitmap, 16, 8), kRed, 8));
    EXPECT_TRUE(Near(PixelAt(bitmap, 48, 24), kWhite, 8));
}

// CMYK as stored by Adobe applications (inverted), as YCCK, and as plain ink values.
struct CmykCase {
    const char* name;
    J_COLOR_SPACE stored;
    bool adobe;
};

class TJPEGImageCmyk : public ::testing::TestWithParam<CmykCase> {};

TEST_P(TJPEGImageCmyk, DecodesToTheInkColours)
{
    struct Ink {
        int c, m, y, k;
        Rgb expected;
    };
    // Top-left cyan, top-right magenta, bottom-left yellow, bottom-right half black.
    const Ink inks[4] = {{255, 0, 0, 0, {0, 255, 255}},
                         {0, 255, 0, 0, {255, 0, 255}},
                         {0, 0, 255, 0, {255, 255, 0}},
                         {0, 0, 0, 128, {127, 127, 127}}};
    const CmykCase& c = GetParam();
    FixturePicture picture{32, 32, 4, {}};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const Ink& ink = inks[(y < 16 ? 0 : 2) + (x < 16 ? 0 : 1)];
            for (int v : {ink.c, ink.m, ink.y, ink.k})
                picture.samples.push_back(static_cast<std::uint8_t>(c.adobe ? 255 - v : v));
        }
    FixtureOptions options;
    options.quality = 100;
    options.stored = c.stored;
    options.adobeMarker = c.adobe;
    const TBitmap bitmap = Decode(EncodeFixture(picture, options));
    ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_TRUE(Near(PixelAt(bitmap, 8, 8), inks[0].expected, 6));
    EXPECT_TRUE(Near(PixelAt(bitmap, 24, 8), inks[1].expected, 6));
    EXPECT_TRUE(Near(PixelAt(bitmap, 8, 24), inks[2].expected, 6));
    EXPECT_TRUE(Near(PixelAt(bitmap, 24, 24), inks[3].expected, 6));
}

INSTANTIATE_TEST_SUITE_P(Jpeg, TJPEGImageCmyk,
                         ::testing::Values(CmykCase{"AdobeInvertedCmyk", JCS_CMYK, true},
                                           CmykCase{"AdobeYcck", JCS_YCCK, true},
                                           CmykCase{"PlainCmykWithoutAdobeMarker", JCS_CMYK, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Orientation tag -> the colours a viewer shows at the top-left, top-right, bottom-left and
// bottom-right of a stored picture whose quadrants are red, green / blue, white.
struct OrientationCase {
    int orientation;
    Rgb tl, tr, bl, br;
};

class TJPEGImageOrientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(TJPEGImageOrientation, PixelsLandWhereAViewerShowsThem)
{
    const OrientationCase& c = GetParam();
    FixtureOptions options;
    options.exif = ExifWithOrientation(c.orientation);
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(EncodeFixture(Quadrants(64, 32, kRed, kGreen, kBlue, kWhite), options));
    EXPECT_EQ(jpeg.Orientation(), c.orientation);
    const bool swapped = c.orientation >= 5;
    const int w = swapped ? 32 : 64;
    const int h = swapped ? 64 : 32;
    EXPECT_EQ(jpeg.Width(), w);
    EXPECT_EQ(jpeg.Height(), h);
    TBitmap bitmap;
    jpeg.AssignTo(bitmap);
    ASSERT_EQ(bitmap.Width(), w);
    ASSERT_EQ(bitmap.Height(), h);
    EXPECT_TRUE(Near(PixelAt(bitmap, w / 4, h / 4), c.tl, 10)) << "top-left";
    EXPECT_TRUE(Near(PixelAt(bitmap, 3 * w / 4, h / 4), c.tr, 10)) << "top-right";
    EXPECT_TRUE(Near(PixelAt(bitmap, w / 4, 3 * h / 4), c.bl, 10)) << "bottom-left";
    EXPECT_TRUE(Near(PixelAt(bitmap, 3 * w / 4, 3 * h / 4), c.br, 10)) << "bottom-right";
}

INSTANTIATE_TEST_SUITE_P(
    Jpeg, TJPEGImageOrientation,
    ::testing::Values(OrientationCase{1, kRed, kGreen, kBlue, kWhite},
                      OrientationCase{2, kGreen, kRed, kWhite, kBlue},   // mirrored left-right
                      OrientationCase{3, kWhite, kBlue, kGreen, kRed},   // half turn
                      OrientationCase{4, kBlue, kWhite, kRed, kGreen},   // mirrored top-bottom
                      OrientationCase{5, kRed, kBlue, kGreen, kWhite},   // transposed
                      OrientationCase{6, kBlue, kRed, kWhite, kGreen},   // quarter turn clockwise
                      OrientationCase{7, kWhite, kGreen, kBlue, kRed},   // transverse
                      OrientationCase{8, kGreen, kWhite, kRed, kBlue}),  // quarter turn anticlockwise
    [](const auto& info) { return "Orientation" + std::to_string(info.param.orientation); });

TEST(TJPEGImageOrientation, GreyPhotoTurnsItsIndexesAndKeepsItsPalette)
{
    FixturePicture grey{32, 16, 1, std::vector<std::uint8_t>(32 * 16, 20)};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            grey.samples[y * 32 + x] = 230;  // bright top-left quadrant
    FixtureOptions options;
    options.exif = ExifWithOrientation(6);
    const TBitmap bitmap = Decode(EncodeFixture(grey, options));
    ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
    ASSERT_EQ(bitmap.Width(), 16);
    ASSERT_EQ(bitmap.Height(), 32);
    auto grey_at = [&](int x, int y) { return static_cast<int>(bitmap.Palette()[bitmap.ScanLine(y)[x]].red); };
    // A quarter turn clockwise takes the stored top-left to the top-right.
    EXPECT_NEAR(grey_at(12, 8), 230, 12);
    EXPECT_NEAR(grey_at(4, 8), 20, 12);
    EXPECT_NEAR(grey_at(12, 24), 20, 12);
}

// Every pixel (and the grey palette) of a turned photo is that of the same data decoded as
// stored and then turned as a whole, for colour and grey and every orientation.
TEST(TJPEGImageOrientation, TurnedDecodeIsTheStoredPictureTurnedWhole)
{
    for (int components : {3, 1}) {
        FixturePicture picture{45, 38, components, {}};
        for (std::size_t i = 0; i < static_cast<std::size_t>(45 * 38 * components); ++i)
            picture.samples.push_back(static_cast<std::uint8_t>((i * 37) % 251));
        TBitmap stored;
        {
            TJPEGImage plain;
            plain.LoadFromMemory(EncodeFixture(picture));
            plain.AssignTo(stored);
        }
        for (int orientation = 2; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::to_string(components) + " components, orientation " + std::to_string(orientation));
            FixtureOptions options;
            options.exif = ExifWithOrientation(orientation);
            const TBitmap turned = Decode(EncodeFixture(picture, options));
            const TBitmap expected = ApplyOrientation(stored, orientation);
            ASSERT_EQ(turned.PixelFormat(), expected.PixelFormat());
            ASSERT_EQ(turned.Width(), expected.Width());
            ASSERT_EQ(turned.Height(), expected.Height());
            EXPECT_EQ(turned.Palette(), expected.Palette());
            ASSERT_TRUE(testing::SamePixels(expected, turned));
        }
    }
}

TEST(TJPEGImageOrientation, BrokenExifMeansNoTurn)
{
    std::vector<std::uint8_t> broken = ExifWithOrientation(6);
    broken.resize(14);  // the IFD is cut off
    FixtureOptions options;
    options.exif = broken;
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(EncodeFixture(Quadrants(64, 32, kRed, kGreen, kBlue, kWhite), options));
    EXPECT_EQ(jpeg.Orientation(), 1);
    EXPECT_EQ(jpeg.Width(), 64);
    TBitmap bitmap;
    jpeg.AssignTo(bitmap);
    ASSERT_EQ(bitmap.Width(), 64);
    EXPECT_TRUE(Near(PixelAt(bitmap, 16, 8), kRed, 8));
}

TEST(TJPEGImageEncode, WritesBaselineThreeComponentsAtQuality90)
{
    TJPEGImage jpeg;
    jpeg.Assign(SmoothBitmap(40, 30));
    const auto data = jpeg.SaveToMemory();
    const auto facts = InspectJpeg(data);
    EXPECT_TRUE(facts.baselineFrame);
    EXPECT_FALSE(facts.progressive);
    EXPECT_FALSE(facts.arithmetic);
    EXPECT_EQ(facts.components, 3);
    EXPECT_EQ(facts.colorSpace, JCS_YCbCr);
    EXPECT_EQ(facts.width, 40);
    EXPECT_EQ(facts.height, 30);
    const auto reference = testing::ReferenceQuantTables(90);
    EXPECT_EQ(facts.quant, reference);
    EXPECT_NE(reference, testing::ReferenceQuantTables(75));  // the check can tell qualities apart
}

TEST(TJPEGImageEncode, RoundTripStaysCloseToTheOriginal)
{
    const TBitmap original = SmoothBitmap(48, 40);
    TJPEGImage writer;
    writer.Assign(original);
    const TBitmap decoded = Decode(writer.SaveToMemory());
    ASSERT_EQ(decoded.PixelFormat(), TPixelFormat::pf24bit);
    ASSERT_EQ(decoded.Width(), 48);
    ASSERT_EQ(decoded.Height(), 40);
    EXPECT_LT(MeanAbsoluteDifference(original, decoded), 2.0);
    // Channel order survives: blue grows to the right, red shrinks.
    EXPECT_TRUE(Near(PixelAt(decoded, 40, 4), PixelAt(original, 40, 4), 6));
}

TEST(TJPEGImageEncode, PaletteBitmapIsWrittenAsColour)
{
    TBitmap grey(16, 16, TPixelFormat::pf8bit);
    grey.SetPalette({{0, 0, 0}, {90, 90, 90}});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            grey.ScanLine(y)[x] = 1;
    TJPEGImage writer;
    writer.Assign(grey);
    const auto data = writer.SaveToMemory();
    EXPECT_EQ(InspectJpeg(data).components, 3);
    EXPECT_TRUE(Near(PixelAt(Decode(data), 8, 8), {90, 90, 90}, 2));
}

TEST(TJPEGImageEncode, ZeroDimensionGivesEmptyData)
{
    for (auto [w, h] : {std::pair{0, 0}, std::pair{600, 0}, std::pair{0, 10}}) {
        TJPEGImage writer;
        writer.Assign(TBitmap(w, h));
        EXPECT_TRUE(writer.SaveToMemory().empty()) << w << " x " << h;
    }
}

TEST(TJPEGImageEncode, PictureWiderThanJpegAllowsRaisesJpegError)
{
    TJPEGImage writer;
    writer.Assign(TBitmap(65501, 1));
    try {
        writer.SaveToMemory();
        FAIL() << "no error raised";
    } catch (const EJPEGError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "La foto pasa de 65500 píxeles de ancho o de alto, el máximo de JPEG (JPEG error #" +
                      std::to_string(e.Code()) + ")");
    }
}

TEST(TJPEGImageEncode, IccProfileIsCarriedThroughLoadAndSave)
{
    // Larger than one APP2 marker holds, so the profile is split and joined again.
    std::vector<std::uint8_t> profile(70000);
    for (std::size_t i = 0; i < profile.size(); ++i)
        profile[i] = static_cast<std::uint8_t>(i * 7 + 3);
    FixtureOptions options;
    options.icc = profile;
    TJPEGImage loaded;
    loaded.LoadFromMemory(EncodeFixture(Quadrants(16, 16, kRed, kGreen, kBlue, kWhite), options));
    ASSERT_EQ(loaded.IccProfile(), profile);
    TBitmap bitmap;
    loaded.AssignTo(bitmap);

    TJPEGImage writer;
    writer.SetIccProfile(loaded.IccProfile());
    writer.Assign(bitmap);
    EXPECT_EQ(InspectJpeg(writer.SaveToMemory()).icc, profile);
}

// The codec's numbers a user can meet become a few plain sentences, the number kept at the end.
TEST(JpegMessages, CodesReadAsPlainSpanishWithTheNumberAtTheEnd)
{
    struct Case { int code; const char* message; };
    const Case cases[] = {
        {JERR_INPUT_EMPTY, "El archivo está vacío (JPEG error #42)"},
        {JERR_NO_SOI, "El archivo no es una foto JPEG (JPEG error #53)"},
        {JERR_INPUT_EOF, "La foto está incompleta o dañada (JPEG error #43)"},
        {JERR_SOF_NO_SOS, "La foto está incompleta o dañada (JPEG error #59)"},
        {JERR_BAD_HUFF_TABLE, "La foto está incompleta o dañada (JPEG error #8)"},
        {JERR_NO_HUFF_TABLE, "La foto está incompleta o dañada (JPEG error #50)"},
        {JERR_NO_QUANT_TABLE, "La foto está incompleta o dañada (JPEG error #52)"},
        {JERR_EMPTY_IMAGE, "La foto está incompleta o dañada (JPEG error #32)"},
        {JERR_SOF_UNSUPPORTED, "La foto usa una variante de JPEG que este programa no sabe leer (JPEG error #60)"},
        {JERR_BAD_PRECISION, "La foto usa una variante de JPEG que este programa no sabe leer (JPEG error #15)"},
        {JERR_CONVERSION_NOTIMPL, "La foto usa una variante de JPEG que este programa no sabe leer (JPEG error #27)"},
        {JERR_IMAGE_TOO_BIG, "La foto pasa de 65500 píxeles de ancho o de alto, el máximo de JPEG (JPEG error #41)"},
        {JERR_OUT_OF_MEMORY, "No hay memoria suficiente para la foto (JPEG error #54)"},
        {JERR_BAD_STATE, "El códec JPEG falló (JPEG error #20)"},  // misuse, never a photo's fault
        {9999, "El códec JPEG falló (JPEG error #9999)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JpegErrorMessage(c.code), c.message) << c.code;
}

std::vector<std::uint8_t> SmallJpeg()
{
    return EncodeFixture(Quadrants(64, 64, kRed, kGreen, kBlue, kWhite));
}

struct BadDataCase {
    const char* name;
    std::vector<std::uint8_t> data;
    const char* sentence;
};

class TJPEGImageBadData : public ::testing::TestWithParam<BadDataCase> {};

TEST_P(TJPEGImageBadData, RaisesJpegErrorInPlainWordsWithItsNumber)
{
    TJPEGImage jpeg;
    try {
        jpeg.LoadFromMemory(GetParam().data);
        TBitmap bitmap;
        jpeg.AssignTo(bitmap);
        FAIL() << "no error raised";
    } catch (const EJPEGError& e) {
        EXPECT_GT(e.Code(), 0);
        EXPECT_EQ(std::string(e.what()),
                  std::string(GetParam().sentence) + " (JPEG error #" + std::to_string(e.Code()) + ")");
    }
    EXPECT_TRUE(jpeg.Empty());  // a failed load keeps nothing
}

INSTANTIATE_TEST_SUITE_P(
    Jpeg, TJPEGImageBadData,
    ::testing::Values(
        BadDataCase{"Empty", {}, "El archivo está vacío"},
        BadDataCase{"Text", {'n', 'o', ' ', 'j', 'p', 'e', 'g'}, "El archivo no es una foto JPEG"},
        BadDataCase{"StartOfImageThenGarbage", {0xFF, 0xD8, 0x12, 0x34, 0x56, 0x78, 0x9A},
                    "La foto está incompleta o dañada"},
        BadDataCase{"CutInsideTheHeader", [] {
                        auto d = SmallJpeg();
                        d.resize(30);
                        return d;
                    }(), "La foto está incompleta o dañada"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TJPEGImageBadData, DataEndingEarlyIsDecodedAsFarAsItGoes)
{
    const auto whole = SmallJpeg();
    // Keep the headers and half of the scan data after the SOS marker.
    std::size_t sos = 2;
    while (sos + 4 <= whole.size() && !(whole[sos] == 0xFF && whole[sos + 1] == 0xDA))
        sos += 2 + (static_cast<std::size_t>(whole[sos + 2]) << 8 | whole[sos + 3]);
    ASSERT_LT(sos + 4, whole.size());
    const std::size_t keep = sos + (whole.size() - sos) / 2;
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
    TBitmap bitmap;
    ASSERT_NO_THROW(bitmap = Decode(cut));
    ASSERT_EQ(bitmap.Width(), 64);
    ASSERT_EQ(bitmap.Height(), 64);
    EXPECT_TRUE(Near(PixelAt(bitmap, 16, 8), kRed, 8));  // the rows that arrived are intact
}

// Damaged files must end in a picture or in EJPEGError, never in a crash or another error.
TEST(TJPEGImageBadData, FlippedBytesGiveAPictureOrAJpegError)
{
    FixtureOptions options;
    options.exif = ExifWithOrientation(6);
    options.progressive = true;
    const auto whole = EncodeFixture(Quadrants(48, 40, kRed, kGreen, kBlue, kWhite), options);
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> position(0, whole.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    int decoded = 0;
    for (int round = 0; round < 300; ++round) {
        auto data = whole;
        for (int i = 0; i < 1 + round % 4; ++i)
            data[position(random)] = static_cast<std::uint8_t>(value(random));
        try {
            const TBitmap bitmap = Decode(data);
            ++decoded;
        } catch (const EJPEGError&) {
        } catch (const EOutOfMemory&) {  // a damaged frame header may claim a huge size
        }
    }
    EXPECT_GT(decoded, 0);
}

// The most address space this process has held so far, in KiB; -1 when the system does not say.
long long PeakAddressSpaceKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long long value = -1;
    while (status >> key) {
        if (key == "VmPeak:" && status >> value)
            return value;
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

// A 65500 x 65500 frame header over a few hundred bytes of scan data: a decompression bomb.
std::vector<std::uint8_t> BombOf(int components)
{
    FixturePicture small{8, 8, components, std::vector<std::uint8_t>(static_cast<std::size_t>(64 * components), 128)};
    return WithDeclaredSize(EncodeFixture(small), 65500, 65500);
}

TEST(TJPEGImageBadData, PictureOverTheSizeCapIsRefusedAtOnceWithItsSize)
{
    for (int components : {1, 3}) {
        const auto bomb = BombOf(components);
        ASSERT_LT(bomb.size(), 1000u);
        TJPEGImage jpeg;
        const long long peakBefore = PeakAddressSpaceKiB();
        ASSERT_GT(peakBefore, 0) << "no VmPeak in /proc/self/status";
        try {
            jpeg.LoadFromMemory(bomb);
            ADD_FAILURE() << "a 65500 x 65500 picture was accepted, " << components << " components";
        } catch (const EPictureTooLarge& e) {
            EXPECT_EQ(std::string(e.what()), "La foto es demasiado grande: 65500 x 65500 píxeles");
        }
        // Refused from the header alone: the 4 or 12 GB of pixels were never even reserved.
        EXPECT_LT(PeakAddressSpaceKiB() - peakBefore, 1LL << 20) << components << " components";
        EXPECT_TRUE(jpeg.Empty());
    }
}

// Each alone fits, but the pixels and the decoder's whole-picture buffer of a progressive file
// together pass the cap: refused when decoded, saying the picture's size, not "Out of memory".
TEST(TJPEGImageBadData, PictureAndItsCoefficientsTogetherOverTheCapSayTheSize)
{
    FixtureOptions options;
    options.progressive = true;
    FixturePicture small{16, 16, 3, std::vector<std::uint8_t>(16 * 16 * 3, 128)};
    auto data = WithDeclaredSize(EncodeFixture(small, options), 20000, 20000);
    // Coded data enough for 20000 x 20000, before the end marker.
    data.insert(data.end() - 2, 3 << 20, 0x55);
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(data);
    TBitmap bitmap;
    try {
        jpeg.AssignTo(bitmap);
        ADD_FAILURE() << "decoded";
    } catch (const EPictureTooLarge& e) {
        EXPECT_EQ(std::string(e.what()), "La foto es demasiado grande: 20000 x 20000 píxeles");
    }
    EXPECT_TRUE(bitmap.Empty());
}

// A small picture's data under a header claiming a huge one: libjpeg would make up every row the
// data lacks, seconds of work for a flat grey picture. Refused at load, before any decoding.
TEST(TJPEGImageBadData, FileFarTooSmallForItsPictureIsRefusedAtLoad)
{
    struct Case { const char* name; int components; bool progressive; int width, height; };
    const Case cases[] = {
        {"grey", 1, false, 46000, 46000},
        {"colour", 3, false, 27000, 26000},
        {"progressive colour", 3, true, 27000, 26000},
    };
    for (const Case& c : cases) {
        FixturePicture small{16, 16, c.components, std::vector<std::uint8_t>(static_cast<std::size_t>(256 * c.components), 90)};
        FixtureOptions options;
        options.progressive = c.progressive;
        const auto bomb = WithDeclaredSize(EncodeFixture(small, options), c.width, c.height);
        ASSERT_LT(bomb.size(), 1500u) << c.name;
        TJPEGImage jpeg;
        try {
            jpeg.LoadFromMemory(bomb);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const EJPEGError& e) {
            EXPECT_EQ(e.Code(), 0) << c.name;
            EXPECT_EQ(std::string(e.what()), "La foto está incompleta o dañada: en " + std::to_string(bomb.size()) +
                                                 " bytes no cabe una foto de " + std::to_string(c.width) + " x " +
                                                 std::to_string(c.height) + " píxeles")
                << c.name;
        }
        EXPECT_TRUE(jpeg.Empty()) << c.name;
    }
}

FixturePicture Flat(int width, int height, int components)
{
    return {width, height, components,
            std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * components, 77)};
}

// The smallest codings an encoder can give: a flat picture, with tables made for it, in every
// coding. Each must still be decoded: the size rule never refuses a complete file.
TEST(TJPEGImageTinyData, FlatPicturesInTheirSmallestCodingAreDecoded)
{
    struct Case { const char* name; int components; bool optimize, progressive, arithmetic; int restartRows; };
    const Case cases[] = {
        {"baseline grey, own tables", 1, true, false, false, 0},
        {"baseline colour, own tables", 3, true, false, false, 0},
        {"baseline grey, standard tables, restarts", 1, false, false, false, 1},
        {"progressive grey", 1, true, true, false, 0},
        {"progressive colour", 3, true, true, false, 0},
        {"arithmetic grey", 1, false, false, true, 0},
        {"arithmetic progressive colour", 3, false, true, true, 0},
    };
    for (const Case& c : cases) {
        FixtureOptions options;
        options.optimize = c.optimize;
        options.progressive = c.progressive;
        options.arithmetic = c.arithmetic;
        options.restartRows = c.restartRows;
        const auto data = EncodeFixture(Flat(1024, 768, c.components), options);
        TBitmap bitmap;
        ASSERT_NO_THROW(bitmap = Decode(data)) << c.name << ", " << data.size() << " bytes";
        EXPECT_EQ(bitmap.Width(), 1024) << c.name;
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
        EXPECT_TRUE(Near(PixelAt(bitmap, 1000, 700), {77, 77, 77}, 2)) << c.name;
    }
}

// A photo-like picture: gradients, edges and noise, so it codes in tens of bits a block.
FixturePicture PhotoLike(int width, int height)
{
    FixturePicture p{width, height, 3, {}};
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-20, 20);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int edge = (x / 23 + y / 17) % 2 ? 60 : 0;
            p.samples.push_back(static_cast<std::uint8_t>(std::clamp(x * 255 / width + edge + noise(random), 0, 255)));
            p.samples.push_back(static_cast<std::uint8_t>(std::clamp(y * 255 / height + noise(random), 0, 255)));
            p.samples.push_back(static_cast<std::uint8_t>((x + y + edge) % 256));
        }
    return p;
}

// Data that ends early is only a warning: a real photo cut at half, or even at a tenth, of its
// length still gives its picture as far as the data goes, in every coding.
TEST(TJPEGImageTinyData, RealPhotoCutShortStillGivesItsPartialPicture)
{
    const FixturePicture photo = PhotoLike(640, 480);
    for (const bool progressive : {false, true})
        for (const bool arithmetic : {false, true}) {
            FixtureOptions options;
            options.progressive = progressive;
            options.arithmetic = arithmetic;
            const auto whole = EncodeFixture(photo, options);
            const TBitmap full = Decode(whole);
            for (const std::size_t divisor : {2u, 10u}) {
                const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / divisor));
                TBitmap partial;
                ASSERT_NO_THROW(partial = Decode(cut)) << "progressive " << progressive << ", arithmetic " << arithmetic
                                                       << ", cut to 1/" << divisor;
                ASSERT_EQ(partial.Width(), 640);
                ASSERT_EQ(partial.Height(), 480);
                if (!progressive) {  // the first rows arrived whole
                    EXPECT_TRUE(Near(PixelAt(partial, 5, 3), PixelAt(full, 5, 3), 0));
                }
            }
        }
}

// The rule is no looser than it must be: a flat picture coded in two bits a block, claiming
// twice its rows, holds too little for them.
TEST(TJPEGImageTinyData, SmallestCodingClaimingTwiceItsRowsIsRefused)
{
    FixtureOptions options;
    options.optimize = true;
    const auto data = EncodeFixture(Flat(1024, 768, 1), options);
    ASSERT_NO_THROW(Decode(data));
    TJPEGImage jpeg;
    EXPECT_THROW(jpeg.LoadFromMemory(WithDeclaredSize(data, 1024, 2 * 768)), EJPEGError);
}

// A 64 x 48 progressive file with its last scan repeated until it has `scans`.
std::vector<std::uint8_t> ProgressiveWithScans(int scans)
{
    FixtureOptions options;
    options.progressive = true;
    return testing::WithLastScanRepeated(EncodeFixture(Quadrants(64, 48, kRed, kGreen, kBlue, kWhite), options), scans);
}

// `data` with a second copy of its frame header before the scan numbered `scan` (from 1): a
// decoder that reads that far stops with an error.
std::vector<std::uint8_t> WithFrameHeaderBeforeScan(std::vector<std::uint8_t> data, int scan)
{
    std::size_t frame = 2;
    while (data[frame + 1] != 0xC2)
        frame += 2 + (static_cast<std::size_t>(data[frame + 2]) << 8 | data[frame + 3]);
    const std::size_t frameEnd = frame + 2 + (static_cast<std::size_t>(data[frame + 2]) << 8 | data[frame + 3]);
    const std::vector<std::uint8_t> sof(data.begin() + static_cast<std::ptrdiff_t>(frame),
                                        data.begin() + static_cast<std::ptrdiff_t>(frameEnd));
    int seen = 0;
    for (std::size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] == 0xFF && data[i + 1] == 0xDA && ++seen == scan) {
            data.insert(data.begin() + static_cast<std::ptrdiff_t>(i), sof.begin(), sof.end());
            break;
        }
    return data;
}

std::string LoadError(const std::vector<std::uint8_t>& data)
{
    TJPEGImage jpeg;
    try {
        jpeg.LoadFromMemory(data);
    } catch (const EJPEGError& e) {
        EXPECT_TRUE(jpeg.Empty());
        return e.what();
    }
    return "";
}

// The scans are counted ahead in the data when the file is loaded: thousands of them are refused
// before anything is decoded (the frame header planted before the 200th scan, an error to any
// decoder that reaches it, is never read), also when they lie past a frame header's broken copy.
TEST(TJPEGImageBadData, ThousandsOfScansAreRefusedAtLoadWithoutDecodingAny)
{
    const std::string refused = "La foto está dañada: tiene más de 256 pasadas de imagen";
    EXPECT_EQ(LoadError(ProgressiveWithScans(257)), refused);
    EXPECT_EQ(LoadError(WithFrameHeaderBeforeScan(ProgressiveWithScans(5000), 200)), refused);
}

TEST(TJPEGImageBadData, ScansUpToTheLimitAreDecoded)
{
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(ProgressiveWithScans(256));
    TBitmap bitmap;
    jpeg.AssignTo(bitmap);
    EXPECT_TRUE(Near(PixelAt(bitmap, 5, 5), kRed, 8));
    EXPECT_TRUE(Near(PixelAt(bitmap, 60, 40), kWhite, 8));
}

// Decoding stops at the end marker, so what follows it is no coded data: megabytes of it do not
// make a few hundred bytes of scan data enough for a large picture.
TEST(TJPEGImageBadData, BytesAfterTheEndMarkerAreNotCodedData)
{
    const std::vector<std::uint8_t> flat = testing::FlatInSmallestCoding(4096, 4096, false);
    ASSERT_EQ(LoadError(flat), "");
    std::vector<std::uint8_t> cut(flat.begin(), flat.begin() + static_cast<std::ptrdiff_t>(testing::FirstScanData(flat) + 300));
    cut.insert(cut.end(), {0xFF, 0xD9});
    cut.resize(flat.size() * 4, 0);
    EXPECT_EQ(LoadError(cut), "La foto está incompleta o dañada: en " + std::to_string(cut.size()) +
                                  " bytes no cabe una foto de 4096 x 4096 píxeles");
}

// Past 2^18 blocks a picture needs two bits of coded data a block in every coding: the smallest
// Huffman coding still passes, the far smaller ones of progressive and arithmetic coding, which
// only a flat picture reaches, do not. Below that every coding a complete file can have passes.
// Judged at load: nothing is decoded.
TEST(TJPEGImageBadData, LargePicturesNeedTwoBitsOfDataABlock)
{
    FixtureOptions arithmetic;
    arithmetic.arithmetic = true;
    const auto flatArithmetic = EncodeFixture(FixturePicture{16, 16, 1, std::vector<std::uint8_t>(256, 90)}, arithmetic);
    struct Case { const char* name; std::vector<std::uint8_t> data; int width, height; bool loads; };
    const Case cases[] = {
        {"sequential, 2 bits a block", testing::FlatInSmallestCoding(4096, 4160, false), 4096, 4160, true},
        {"progressive, 1 bit a block, 2^16 blocks", testing::FlatInSmallestCoding(2048, 2048, true, 1), 2048, 2048, true},
        {"progressive, 1 bit a block, 2^18 blocks", testing::FlatInSmallestCoding(4096, 4096, true, 1), 4096, 4096, true},
        {"progressive, 1 bit a block, past 2^18 blocks", testing::FlatInSmallestCoding(4096, 4160, true, 1), 4096,
         4160, false},
        {"arithmetic flat, 2^18 blocks", WithDeclaredSize(flatArithmetic, 4096, 4096), 4096, 4096, true},
        {"arithmetic flat, past 2^18 blocks", WithDeclaredSize(flatArithmetic, 4096, 4160), 4096, 4160, false},
    };
    for (const Case& c : cases) {
        const std::string expected = c.loads ? "" :
            "La foto está incompleta o dañada: en " + std::to_string(c.data.size()) + " bytes no cabe una foto de " +
            std::to_string(c.width) + " x " + std::to_string(c.height) + " píxeles";
        EXPECT_EQ(LoadError(c.data), expected) << c.name << ", " << c.data.size() << " bytes";
    }
}

// Each scan is a pass over the coefficients of its band in every block of its components,
// however little it holds: 20 nearly empty scans of the 63 AC coefficients over a 4-megapixel
// picture are 80 million coefficient visits from 9 KB. Within 2^26 visits any file passes; past
// them, each takes a byte of data for every 1024.
TEST(TJPEGImageBadData, ScansMayVisitNoMoreCoefficientsThanTheirDataPaysFor)
{
    EXPECT_EQ(LoadError(testing::FlatInSmallestCoding(2048, 2048, true, 5)), "");
    const auto tooMany = testing::FlatInSmallestCoding(2048, 2048, true, 20);
    EXPECT_EQ(LoadError(tooMany), "La foto está incompleta o dañada: en " + std::to_string(tooMany.size()) +
                                      " bytes no caben 21 pasadas de imagen de 2048 x 2048 píxeles");
}

class TJPEGImageFiles : public ::testing::Test {
protected:
    testing::TempFolder folder_;
    const std::string dir_ = folder_.Path();
};

TEST_F(TJPEGImageFiles, SaveThenLoadFromFile)
{
    const std::string path = dir_ + "/foto.jpg";
    TJPEGImage writer;
    writer.Assign(SmoothBitmap(20, 10));
    writer.SaveToFile(path);
    TJPEGImage reader;
    reader.LoadFromFile(path);
    EXPECT_EQ(reader.Width(), 20);
    EXPECT_EQ(reader.Height(), 10);
    EXPECT_TRUE(std::ranges::equal(reader.Data(), writer.SaveToMemory()));
}

TEST_F(TJPEGImageFiles, EmptyPictureWritesAnEmptyFile)
{
    const std::string path = dir_ + "/vacia.jpg";
    TJPEGImage writer;
    writer.Assign(TBitmap(600, 0));
    writer.SaveToFile(path);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST_F(TJPEGImageFiles, MissingFileNamesThePath)
{
    const std::string path = dir_ + "/no-existe.jpg";
    TJPEGImage jpeg;
    try {
        jpeg.LoadFromFile(path);
        FAIL() << "no error raised";
    } catch (const EInOutError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace redumiro
