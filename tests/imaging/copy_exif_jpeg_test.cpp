// The copy's EXIF block through the real encoder, and the copies read back with exiftool.
#include "TBitmap.h"
#include "TJPEGImage.h"
#include "TempFolder.h"
#include "copy_metadata.h"
#include "exif_fixtures.h"
#include "exif_writer.h"
#include "exiftool.h"
#include "file_times.h"
#include "files.h"
#include "jpeg_fixtures.h"
#include "pixel_checks.h"
#include "sample_photos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace redumiro {
namespace {

using namespace redumiro::testing;

struct Segment {
    int marker;
    std::vector<std::uint8_t> bytes;  // the whole segment, marker included
};

// The marker segments from SOI up to the first scan (SOI alone, then each with its length);
// the rest, from the scan on, goes into `rest`.
std::vector<Segment> Segments(const std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& rest)
{
    std::vector<Segment> segments{{0xD8, {data.begin(), data.begin() + 2}}};
    std::size_t at = 2;
    while (at + 4 <= data.size() && data[at] == 0xFF && data[at + 1] != 0xDA) {
        const std::size_t end = at + 2 + (static_cast<std::size_t>(data[at + 2]) << 8 | data[at + 3]);
        segments.push_back({data[at + 1], {data.begin() + at, data.begin() + std::min(end, data.size())}});
        at = end;
    }
    rest.assign(data.begin() + std::min(at, data.size()), data.end());
    return segments;
}

std::vector<std::uint8_t> App1Segment(const std::vector<std::uint8_t>& payload)
{
    const std::size_t length = payload.size() + 2;
    std::vector<std::uint8_t> segment(2 + length);
    segment[0] = 0xFF;
    segment[1] = 0xE1;
    segment[2] = static_cast<std::uint8_t>(length >> 8);
    segment[3] = static_cast<std::uint8_t>(length);
    std::copy(payload.begin(), payload.end(), segment.begin() + 4);
    return segment;
}

class CopyExifEncoding : public ::testing::Test {
protected:
    CopyExifEncoding() : picture_(DecodeJpeg(EncodeFixture(PhotoLikePicture(61, 37, 3, 5)))) {}

    std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& exif) const
    {
        TJPEGImage writer;
        writer.SetIccProfile(SomeProfile());
        writer.SetExifPayload(exif);
        writer.Assign(picture_);
        return writer.SaveToMemory();
    }

    TBitmap picture_;
};

// Without a block the encoder writes what libjpeg's defaults at quality 90 write, JFIF segment
// and profile included, byte for byte: the output of every copy made before there were blocks.
TEST_F(CopyExifEncoding, WithoutABlockTheOutputIsLibjpegsDefaults)
{
    FixtureOptions reference;
    reference.quality = 90;
    reference.icc = SomeProfile();
    EXPECT_EQ(Encode({}), EncodeFixture(PictureOf(picture_), reference));
}

// The block takes the JFIF segment's place right after SOI, before the profile; every other
// byte, tables and coded picture included, is the same as without it.
TEST_F(CopyExifEncoding, TheBlockReplacesTheJfifSegmentAndNothingElseChanges)
{
    TExifFields fields;
    fields.original = TExifMoment{"2023:07:14 18:05:09", "", ""};
    const std::vector<std::uint8_t> payload = ExifPayload(fields, picture_.Width(), picture_.Height());
    std::vector<std::uint8_t> plainRest, withRest;
    const std::vector<Segment> plain = Segments(Encode({}), plainRest);
    const std::vector<Segment> with = Segments(Encode(payload), withRest);
    ASSERT_GE(plain.size(), 3u);
    ASSERT_EQ(plain[1].marker, 0xE0);
    ASSERT_EQ(with.size(), plain.size());
    EXPECT_EQ(with[0].bytes, plain[0].bytes);
    EXPECT_EQ(with[1].bytes, App1Segment(payload));
    for (std::size_t i = 2; i < plain.size(); ++i)
        EXPECT_EQ(with[i].bytes, plain[i].bytes) << "segment " << i;
    EXPECT_EQ(with[2].marker, 0xE2);
    EXPECT_EQ(withRest, plainRest);
    EXPECT_EQ(InspectJpeg(Encode(payload)).icc, SomeProfile());
}

TEST(TJPEGImageExif, LoadKeepsTheFirstExifApp1PayloadAndSavingNeverWritesIt)
{
    TiffBuilder block;
    block.Text(0, 0x010F, "Canon");
    FixtureOptions options;
    options.exif = block.App1();
    std::vector<std::uint8_t> data = EncodeFixture(PhotoLikePicture(16, 16, 3, 1), options);
    // An XMP packet in an APP1 segment of its own, before the EXIF one.
    const std::string xmp = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<x:xmpmeta/>";
    const std::vector<std::uint8_t> xmpSegment = App1Segment({xmp.begin(), xmp.end()});
    data.insert(data.begin() + 2, xmpSegment.begin(), xmpSegment.end());

    TJPEGImage photo;
    photo.LoadFromMemory(data);
    EXPECT_EQ(photo.ExifBlock(), block.App1());
    TBitmap picture;
    photo.AssignTo(picture);
    photo.Assign(picture);
    std::vector<std::uint8_t> rest;
    for (const Segment& s : Segments(photo.SaveToMemory(), rest))
        EXPECT_NE(s.marker, 0xE1) << "the loaded block was written again";

    TJPEGImage plain;
    plain.LoadFromMemory(EncodeFixture(PhotoLikePicture(16, 16, 3, 1)));
    EXPECT_TRUE(plain.ExifBlock().empty());
}

// ---- Copies read with exiftool ---------------------------------------------------------------

class CopiesReadWithExiftool : public ::testing::TestWithParam<TSamplePhoto> {
protected:
    // The copy as the reduction makes it, at full size: decoded upright, the profile and the
    // choice's block written, the photo's date given to the file.
    std::string Copy(const std::string& photoPath, TMetadataChoice choice)
    {
        const std::string path = folder_.File(std::string("copia_") + MetadataChoiceName(choice) + ".jpg");
        TJPEGImage photo;
        photo.LoadFromFile(photoPath);
        TBitmap picture;
        photo.AssignTo(picture);
        TJPEGImage copy;
        copy.SetIccProfile(photo.IccProfile());
        copy.SetExifPayload(CopyExifPayload(photo.ExifBlock(), choice, picture.Width(), picture.Height()));
        copy.Assign(picture);
        copy.SaveToFile(path);
        const int photoFd = ::open(photoPath.c_str(), O_RDONLY | O_CLOEXEC);
        const int copyFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_TRUE(photoFd >= 0 && copyFd >= 0);
        SetModificationTime(copyFd, ModificationTimeOf(photoFd, photoPath), path);
        ::close(photoFd);
        ::close(copyFd);
        return path;
    }

    TempFolder folder_;
};

INSTANTIATE_TEST_SUITE_P(SamplePhotos, CopiesReadWithExiftool, ::testing::ValuesIn(kSamplePhotos),
                         [](const auto& info) { return std::string(SamplePhotoName(info.param)); });

// Every promise a copy keeps, for each choice: exactly the chosen tags, equal to the photo's,
// the copy's own size, nothing else of the photo's metadata, the same picture and profile, the
// photo's file date; the photo itself untouched.
TEST_P(CopiesReadWithExiftool, CopiesKeepWhatTheChoiceKeepsAndNothingElse)
{
    const std::string photoPath = folder_.File("foto.jpg");
    WriteSamplePhoto(GetParam(), photoPath, 64, 48);
    struct stat before {};
    ASSERT_EQ(::stat(photoPath.c_str(), &before), 0);
    const TTags photo = ExiftoolTags(photoPath);
    std::vector<std::uint8_t> firstPicture;
    for (const TMetadataChoice choice : kMetadataChoices) {
        const std::string copyPath = Copy(photoPath, choice);
        const TTags copy = ExiftoolTags(copyPath);
        ExpectCopyMetadata(photo, copy, choice);
        // The same picture and profile whatever the choice.
        const std::vector<std::uint8_t> data = ReadWholeFile(copyPath);
        EXPECT_EQ(InspectJpeg(data).icc, SomeProfile());
        if (choice == TMetadataChoice::none)
            firstPicture = CodedPicture(data);
        else
            EXPECT_EQ(CodedPicture(data), firstPicture);
        struct stat copyStatus {};
        ASSERT_EQ(::stat(copyPath.c_str(), &copyStatus), 0);
        EXPECT_EQ(copyStatus.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(copyStatus.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
    struct stat after {};
    ASSERT_EQ(::stat(photoPath.c_str(), &after), 0);
    EXPECT_TRUE(after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
                after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec)
        << "the photo's times changed";
    // The phone's photo is stored on its side: turned upright, the copy is as tall as it was wide.
    if (GetParam() == TSamplePhoto::phone) {
        EXPECT_EQ(ExiftoolTags(folder_.File("copia_date.jpg")).at("EXIF:ExifIFD:ExifImageWidth"), "48");
    }
}

} // namespace
} // namespace redumiro
