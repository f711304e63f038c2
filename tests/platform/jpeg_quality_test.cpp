// The encoder's compression quality: applied exactly as libjpeg's own quality setting, 90 unless
// set, and never silently ignored.
#include "TJPEGImage.h"
#include "jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace redumiro {
namespace {

using testing::DecodeJpeg;
using testing::EncodeFixture;
using testing::FixtureOptions;
using testing::InspectJpeg;
using testing::PhotoLikePicture;
using testing::PictureOf;

// A picture with detail at every scale, so that the quality changes what is kept.
TBitmap PhotoBitmap()
{
    return DecodeJpeg(EncodeFixture(PhotoLikePicture(150, 100, 3, 11)));
}

// The same picture through libjpeg called directly: jpeg_set_defaults, then the quality with
// baseline tables. Our encoder must write exactly this file.
std::vector<std::uint8_t> PlainLibjpeg(const TBitmap& bitmap, int quality)
{
    FixtureOptions options;
    options.quality = quality;
    return EncodeFixture(PictureOf(bitmap), options);
}

TEST(JpegQuality, UnsetIsNinetyAndWritesLibjpegsFile)
{
    const TBitmap picture = PhotoBitmap();
    TJPEGImage writer;
    writer.Assign(picture);
    EXPECT_EQ(writer.CompressionQuality(), 90);
    EXPECT_EQ(writer.SaveToMemory(), PlainLibjpeg(picture, 90));
}

TEST(JpegQuality, EachQualityWritesLibjpegsFileAtThatQuality)
{
    const TBitmap picture = PhotoBitmap();
    for (int quality : {1, 2, 24, 25, 50, 51, 75, 89, 91, 99, 100}) {
        TJPEGImage writer;
        writer.Assign(picture);
        writer.SetCompressionQuality(quality);
        const std::vector<std::uint8_t> data = writer.SaveToMemory();
        EXPECT_EQ(InspectJpeg(data).quant, testing::ReferenceQuantTables(quality)) << "quality " << quality;
        EXPECT_EQ(data, PlainLibjpeg(picture, quality)) << "quality " << quality;
    }
}

// The fault to guard against: a quality setting that the encoder never sees.
TEST(JpegQuality, LowerQualityGivesSmallerFile)
{
    TJPEGImage writer;
    writer.Assign(PhotoBitmap());
    std::size_t previous = 0;
    for (int quality : {10, 40, 70, 90, 100}) {
        writer.SetCompressionQuality(quality);
        const std::size_t size = writer.SaveToMemory().size();
        EXPECT_GT(size, previous) << "quality " << quality;
        previous = size;
    }
}

} // namespace
} // namespace redumiro
