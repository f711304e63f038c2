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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace redumiro {
namespace {

using namespace redumiro::testing;

// A profile's bytes are carried as they are; these describe no colours, but have what readers
// check: the header's size and signature, and a tag table (one text tag) inside the profile.
std::vector<std::uint8_t> SomeProfile()
{
    std::vector<std::uint8_t> profile(3000);
    for (std::size_t i = 0; i < profile.size(); ++i)
        profile[i] = static_cast<std::uint8_t>(i * 13 + 5);
    const auto put32 = [&profile](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            profile[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    };
    put32(0, 3000);
    std::copy_n("acsp", 4, profile.begin() + 36);
    put32(128, 1);
    std::copy_n("cprt", 4, profile.begin() + 132);
    put32(136, 144);
    put32(140, 10);
    std::copy_n("text\0\0\0\0-\0", 10, profile.begin() + 144);
    return profile;
}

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

using Tags = std::map<std::string, std::string>;

class CopiesReadWithExiftool : public ::testing::Test {
protected:
    // A photo-like JPEG with a profile, then the tags exiftool writes into it.
    std::string Photo(const std::string& name, const std::vector<std::string>& tags)
    {
        const std::string path = folder_.File(name);
        FixtureOptions options;
        options.icc = SomeProfile();
        SaveFixture(path, PhotoLikePicture(64, 48, 3, 9), options);
        if (!tags.empty()) {
            std::vector<std::string> args = {"-q", "-overwrite_original"};
            args.insert(args.end(), tags.begin(), tags.end());
            args.insert(args.end(), {"--", path});
            RunExiftool(args);
        }
        // A date to the nanosecond that no run could give by chance.
        const timespec times[2] = {{1689350709, 987654321}, {1689350709, 123456789}};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        return path;
    }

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

    // Every promise a copy keeps, for each choice: exactly the chosen tags, equal to the photo's,
    // the copy's own size, nothing else of the photo's metadata, the same picture and profile,
    // the photo's file date; the photo itself untouched.
    void CheckCopies(const std::string& photoPath)
    {
        struct stat before {};
        ASSERT_EQ(::stat(photoPath.c_str(), &before), 0);
        const Tags photo = ExiftoolTags(photoPath);
        std::vector<std::uint8_t> firstRest;
        TBitmap firstPicture;
        for (const TMetadataChoice choice : kMetadataChoices) {
            SCOPED_TRACE(MetadataChoiceName(choice));
            const std::string copyPath = Copy(photoPath, choice);
            const Tags copy = ExiftoolTags(copyPath);
            std::set<std::string> expected;
            if (choice != TMetadataChoice::none)
                expected.insert(kCopyDateTags.begin(), kCopyDateTags.end());
            if (choice == TMetadataChoice::camera)
                expected.insert(kCopyCameraTags.begin(), kCopyCameraTags.end());
            std::erase_if(expected, [&](const std::string& tag) { return !photo.contains(tag); });
            if (!expected.empty())
                expected.insert(kCopyOwnTags.begin(), kCopyOwnTags.end());

            std::set<std::string> exif;
            for (const auto& [tag, value] : copy)
                if (tag.starts_with("EXIF:"))
                    exif.insert(tag);
            EXPECT_EQ(exif, expected);
            for (const std::string& tag : expected) {
                if (std::ranges::find(kCopyOwnTags, tag) == kCopyOwnTags.end() && copy.contains(tag)) {
                    EXPECT_EQ(copy.at(tag), photo.at(tag)) << tag;
                }
            }
            if (!expected.empty()) {
                EXPECT_EQ(copy.at("EXIF:ExifIFD:ExifImageWidth"), copy.at("File:ImageWidth"));
                EXPECT_EQ(copy.at("EXIF:ExifIFD:ExifImageHeight"), copy.at("File:ImageHeight"));
            }
            for (const char* group : {"XMP:", "IPTC:", "MakerNotes:", "Photoshop:", "ExifTool:Warning"})
                EXPECT_FALSE(HasTagIn(copy, group)) << group << " " << copy.lower_bound(group)->second;
            // The EXIF segment takes the JFIF segment's place.
            EXPECT_EQ(HasTagIn(copy, "JFIF:"), expected.empty());
            for (const auto& [tag, value] : copy)
                EXPECT_EQ(tag.find("GPS"), std::string::npos) << tag;
            EXPECT_EQ(copy.at("File:System:FileModifyDate"), photo.at("File:System:FileModifyDate"));

            // The same picture and profile whatever the choice.
            const std::vector<std::uint8_t> data = ReadWholeFile(copyPath);
            std::vector<std::uint8_t> rest;
            Segments(data, rest);
            const TBitmap picture = DecodeJpeg(data);
            EXPECT_EQ(InspectJpeg(data).icc, SomeProfile());
            if (choice == TMetadataChoice::none) {
                firstRest = rest;
                firstPicture = picture;
            } else {
                EXPECT_EQ(rest, firstRest);
                EXPECT_TRUE(SamePixels(firstPicture, picture));
            }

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
    }

    TempFolder folder_;
};

// A phone's photo, little-endian: dates with fractions and offsets, the location in EXIF and in
// XMP, a place name in IPTC, stored on its side, with a unique id and a comment.
TEST_F(CopiesReadWithExiftool, PhoneLikePhoto)
{
    const std::string photo = Photo(
        "movil.jpg",
        {"-ExifByteOrder=II", "-Make=Google", "-Model=Pixel 7", "-Orientation#=6",
         "-ModifyDate=2023:07:14 18:05:09", "-SubSecTime=120", "-OffsetTime=+02:00",
         "-DateTimeOriginal=2023:07:14 18:05:09", "-SubSecTimeOriginal=123", "-OffsetTimeOriginal=+02:00",
         "-CreateDate=2023:07:14 18:05:09", "-SubSecTimeDigitized=123", "-OffsetTimeDigitized=+02:00",
         "-ExposureTime=1/120", "-FNumber=1.85", "-ISO=64", "-FocalLength=6.81", "-LensMake=Google",
         "-LensModel=Pixel 7 back camera 6.81mm f/1.85", "-ImageUniqueID=0123456789abcdef",
         "-UserComment=en casa", "-GPSLatitude=40.4168", "-GPSLatitudeRef=N", "-GPSLongitude=3.7038",
         "-GPSLongitudeRef=W", "-GPSAltitude=657", "-GPSDateStamp=2023:07:14", "-GPSTimeStamp=16:05:09",
         "-XMP-exif:GPSLatitude=40.4168 N", "-XMP-exif:GPSLongitude=3.7038 W", "-XMP-photoshop:City=Madrid",
         "-IPTC:City=Madrid", "-IPTC:Country-PrimaryLocationName=España"});
    const Tags tags = ExiftoolTags(photo);
    ASSERT_TRUE(HasTagIn(tags, "EXIF:GPS:") && HasTagIn(tags, "XMP:XMP-exif:GPS") && HasTagIn(tags, "IPTC:"))
        << "the fixture lacks what it is meant to hold";
    ASSERT_EQ(tags.at("EXIF:IFD0:Orientation"), "6");
    ASSERT_EQ(tags.at("File:ExifByteOrder"), "II");
    CheckCopies(photo);
    // Turned upright, so the copy is as tall as the photo was wide.
    EXPECT_EQ(ExiftoolTags(folder_.File("copia_date.jpg")).at("EXIF:ExifIFD:ExifImageWidth"), "48");
}

// A camera's photo, big-endian: maker notes, a thumbnail in IFD1, serial numbers of body and
// lens, owner, artist and copyright, no time-zone offsets.
TEST_F(CopiesReadWithExiftool, CameraLikePhoto)
{
    // A maker note as Canon writes it: an IFD of its own (here one entry, the model's number).
    TiffBuilder note(true);
    note.Long(0, 0x0010, 0x80000349);
    const std::vector<std::uint8_t> noteTiff = note.Tiff();
    const std::vector<std::uint8_t> noteIfd(noteTiff.begin() + 8, noteTiff.end());
    const std::string notePath = folder_.File("nota.bin");
    std::ofstream(notePath, std::ios::binary).write(reinterpret_cast<const char*>(noteIfd.data()),
                                                     static_cast<std::streamsize>(noteIfd.size()));
    const std::string thumbnailPath = folder_.File("miniatura.jpg");
    SaveFixture(thumbnailPath, PhotoLikePicture(16, 12, 3, 3));
    const std::string photo = Photo(
        "camara.jpg",
        {"-ExifByteOrder=MM", "-Make=Canon", "-Model=Canon EOS 5D Mark IV", "-MakerNotes<=" + notePath,
         "-ThumbnailImage<=" + thumbnailPath, "-DateTimeOriginal=2019:12:31 23:59:58",
         "-CreateDate=2019:12:31 23:59:58", "-ModifyDate=2020:01:02 08:00:00", "-SubSecTimeOriginal=07",
         "-ExposureTime=1/250", "-FNumber=5.6", "-ISO=400", "-FocalLength=50", "-LensMake=Canon",
         "-LensModel=EF50mm f/1.8 STM", "-SerialNumber=012345678901", "-LensSerialNumber=0000123456",
         "-OwnerName=Ana Pérez", "-Artist=Ana Pérez", "-Copyright=Ana Pérez"});
    const Tags tags = ExiftoolTags(photo);
    ASSERT_TRUE(HasTagIn(tags, "MakerNotes:") && HasTagIn(tags, "EXIF:IFD1:ThumbnailImage") &&
                tags.contains("EXIF:ExifIFD:SerialNumber") && tags.contains("EXIF:ExifIFD:LensSerialNumber"))
        << "the fixture lacks what it is meant to hold";
    ASSERT_EQ(tags.at("File:ExifByteOrder"), "MM");
    CheckCopies(photo);
}

TEST_F(CopiesReadWithExiftool, PhotoWithoutExif)
{
    const std::string photo = Photo("sin_exif.jpg", {});
    ASSERT_FALSE(HasTagIn(ExiftoolTags(photo), "EXIF:"));
    CheckCopies(photo);
}

} // namespace
} // namespace redumiro
