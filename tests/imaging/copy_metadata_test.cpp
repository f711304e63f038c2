#include "copy_metadata.h"
#include "exif_fixtures.h"
#include "exif_test_fields.h"
#include "exif_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace redumiro {
namespace {

using testing::TiffBuilder;

TExifFields DatesOf(const TExifFields& all)
{
    TExifFields f;
    f.modified = all.modified;
    f.original = all.original;
    f.digitized = all.digitized;
    return f;
}

TEST(MetadataChoice, LabelsAndNames)
{
    struct Case { TMetadataChoice choice; const char* label; const char* name; };
    for (const Case& c : {Case{TMetadataChoice::none, "Ninguno", "none"}, Case{TMetadataChoice::date, "Fecha", "date"},
                          Case{TMetadataChoice::camera, "Fecha y cámara", "camera"}}) {
        EXPECT_STREQ(MetadataChoiceLabel(c.choice), c.label);
        EXPECT_STREQ(MetadataChoiceName(c.choice), c.name);
        EXPECT_EQ(MetadataChoiceNamed(c.name), c.choice);
    }
    EXPECT_EQ(kDefaultMetadataChoice, TMetadataChoice::date);
    for (const char* other : {"", "Date", "fecha", "date ", "dates", "Ninguno"})
        EXPECT_EQ(MetadataChoiceNamed(other), std::nullopt) << other;
}

// What the copy's block gives back when read is exactly what the choice keeps of the photo.
TEST(CopyExifPayload, EachChoiceKeepsExactlyItsFields)
{
    const TiffBuilder photo = testing::CameraBlock(true);
    ASSERT_EQ(ReadExifFields(photo.App1()), testing::CameraFields());

    EXPECT_TRUE(CopyExifPayload(photo.App1(), TMetadataChoice::none, 600, 400).empty());
    EXPECT_EQ(ReadExifFields(CopyExifPayload(photo.App1(), TMetadataChoice::date, 600, 400)), DatesOf(testing::CameraFields()));
    EXPECT_EQ(ReadExifFields(CopyExifPayload(photo.App1(), TMetadataChoice::camera, 600, 400)), testing::CameraFields());
}

TEST(CopyExifPayload, NothingToKeepGivesNoBlock)
{
    TExifFields cameraOnly = testing::CameraFields();
    cameraOnly.modified = cameraOnly.original = cameraOnly.digitized = std::nullopt;
    TiffBuilder noDates;
    noDates.Text(0, 0x010F, "Canon");
    for (const TMetadataChoice choice : kMetadataChoices) {
        EXPECT_TRUE(CopyExifPayload({}, choice, 600, 400).empty()) << MetadataChoiceName(choice);
        EXPECT_TRUE(CopyExifPayload(std::vector<std::uint8_t>(100, 0xFF), choice, 600, 400).empty());
    }
    EXPECT_TRUE(CopyExifPayload(noDates.App1(), TMetadataChoice::date, 600, 400).empty());
    EXPECT_FALSE(CopyExifPayload(noDates.App1(), TMetadataChoice::camera, 600, 400).empty());
    EXPECT_TRUE(ExifPayload({}, 600, 400).empty());
}

// The copy's block depends on the fields and the size alone: not on the photo's byte order,
// the order or place of its entries, or what else it held.
TEST(CopyExifPayload, SameFieldsGiveTheSameBytes)
{
    TiffBuilder little, big(true);
    const int e1 = little.AddIfd();
    little.Text(0, 0x010F, "Canon").Pointer(0, 0x8769, e1).Text(e1, 0x9291, "123").Text(e1, 0x9003, "2023:07:14 18:05:09");
    const int gps = big.AddIfd(), e2 = big.AddIfd();
    big.Pointer(0, 0x8825, gps).Pointer(0, 0x8769, e2).Text(0, 0x010F, "Canon   ").Text(gps, 1, "N");
    big.Text(e2, 0x9003, "2023:07:14 18:05:09").Text(e2, 0xA431, "0123").Text(e2, 0x9291, "123");
    const auto payload = CopyExifPayload(little.App1(), TMetadataChoice::camera, 534, 400);
    EXPECT_EQ(payload, CopyExifPayload(big.Tiff(), TMetadataChoice::camera, 534, 400));
    EXPECT_NE(payload, CopyExifPayload(little.App1(), TMetadataChoice::camera, 400, 534));
}

// The block's layout, entry by entry: two IFDs with their entries in tag order, every long
// value on an even offset inside the block, no thumbnail and no orientation. Read here with
// offsets worked out by hand from the layout, for a copy 534 x 400 with a date and a make.
TEST(ExifPayload, LayoutOfASmallBlock)
{
    TExifFields f;
    f.original = TExifMoment{"2023:07:14 18:05:09", "", "+02:00"};
    f.make = "Canon";
    const std::vector<std::uint8_t> payload = ExifPayload(f, 534, 400);
    ASSERT_GE(payload.size(), 6u);
    const std::vector<std::uint8_t> tiff(payload.begin() + 6, payload.end());
    const auto u16 = [&](std::size_t at) { return tiff.at(at) | tiff.at(at + 1) << 8; };
    const auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(u16(at) | u16(at + 2) << 16); };
    EXPECT_EQ(std::string(payload.begin(), payload.begin() + 10), std::string("Exif\0\0II*\0", 10));
    EXPECT_EQ(u32(4), 8u);
    // IFD0: Make (6 bytes, after the IFD), the EXIF IFD's place; no next IFD.
    ASSERT_EQ(u16(8), 2);
    EXPECT_EQ(u16(10), 0x010F);
    EXPECT_EQ(u32(14), 6u);
    EXPECT_EQ(u32(18), 38u);  // 8 + 2 + 2 * 12 + 4
    EXPECT_EQ(std::string(tiff.begin() + 38, tiff.begin() + 44), std::string("Canon\0", 6));
    EXPECT_EQ(u16(22), 0x8769);
    EXPECT_EQ(u32(30), 44u);
    EXPECT_EQ(u32(34), 0u);
    // EXIF IFD: ExifVersion, DateTimeOriginal, OffsetTimeOriginal, PixelXDimension, PixelYDimension.
    ASSERT_EQ(u16(44), 5);
    const std::uint16_t tags[] = {0x9000, 0x9003, 0x9011, 0xA002, 0xA003};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(u16(46 + 12 * i), tags[i]) << i;
    EXPECT_EQ(std::string(tiff.begin() + 54, tiff.begin() + 58), "0232");
    EXPECT_EQ(u32(46 + 12 + 8), 110u);  // 44 + 2 + 5 * 12 + 4
    EXPECT_EQ(std::string(tiff.begin() + 110, tiff.begin() + 130), std::string("2023:07:14 18:05:09\0", 20));
    EXPECT_EQ(u32(46 + 24 + 8), 130u);
    EXPECT_EQ(std::string(tiff.begin() + 130, tiff.begin() + 137), std::string("+02:00\0", 7));
    EXPECT_EQ(u32(46 + 36 + 8), 534u);
    EXPECT_EQ(u32(46 + 48 + 8), 400u);
    EXPECT_EQ(u32(106), 0u);
    EXPECT_EQ(tiff.size(), 138u);  // the offset's 7 bytes padded to 8
}

} // namespace
} // namespace redumiro
