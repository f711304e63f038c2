/*
 * Makes the sample JPEGs and checks the copies the program makes of them. WriteSamplePhoto saves a
 * picture with SomeProfile embedded, writes the kind's tags in one exiftool run and checks with
 * ExiftoolTags that they landed. Only then does it set the fixed modification time, since an
 * exiftool rewrite would change it. ExpectSampleCopies reads every photo and its copy in one
 * exiftool run, applies ExpectCopyMetadata to each pair, checks the profile and file times, and
 * returns each copy's coded picture from CodedPicture. Both functions build paths from
 * SamplePhotoName and kSamplePhotos, so they find the same files.
 */
#include "sample_photos.h"

#include "TempFolder.h"
#include "exif_fixtures.h"
#include "exiftool.h"
#include "files.h"
#include "jpeg_fixtures.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace redumiro::testing {

std::vector<std::uint8_t> SomeProfile()
{
    // Filler bytes follow i * 13 + 5, so every call returns the same bytes and a copy's profile
    // can be compared with it.
    std::vector<std::uint8_t> profile(3000);
    for (std::size_t i = 0; i < profile.size(); ++i)
        profile[i] = static_cast<std::uint8_t>(i * 13 + 5);
    // Writes big-endian, as ICC profiles store numbers: 3000 is written as 00 00 0B B8.
    const auto put32 = [&profile](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            profile[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    };
    // Fills in the header and tag table. The size at 0 equals the vector's size, the signature
    // sits at 36 and the tag count of one at 128. That tag's signature, offset 144 and length 10
    // occupy 132 to 143 and point at the ten bytes written at 144.
    put32(0, 3000);
    std::copy_n("acsp", 4, profile.begin() + 36);
    put32(128, 1);
    std::copy_n("cprt", 4, profile.begin() + 132);
    put32(136, 144);
    put32(140, 10);
    std::copy_n("text\0\0\0\0-\0", 10, profile.begin() + 144);
    return profile;
}

const char* SamplePhotoName(TSamplePhoto kind)
{
    switch (kind) {
    case TSamplePhoto::phone: return "movil";
    case TSamplePhoto::camera: return "camara";
    case TSamplePhoto::withoutExif: return "sin_exif";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

namespace {

std::vector<std::string> PhoneTags()
{
    // exiftool's "#" suffix writes the number 6 as it is, not a printed name.
    return {"-ExifByteOrder=II", "-Make=Google", "-Model=Pixel 7", "-Orientation#=6",
            "-ModifyDate=2023:07:14 18:05:09", "-SubSecTime=120", "-OffsetTime=+02:00",
            "-DateTimeOriginal=2023:07:14 18:05:09", "-SubSecTimeOriginal=123", "-OffsetTimeOriginal=+02:00",
            "-CreateDate=2023:07:14 18:05:09", "-SubSecTimeDigitized=123", "-OffsetTimeDigitized=+02:00",
            "-ExposureTime=1/120", "-FNumber=1.85", "-ISO=64", "-FocalLength=6.81", "-LensMake=Google",
            "-LensModel=Pixel 7 back camera 6.81mm f/1.85", "-ImageUniqueID=0123456789abcdef",
            "-UserComment=en casa", "-GPSLatitude=40.4168", "-GPSLatitudeRef=N", "-GPSLongitude=3.7038",
            "-GPSLongitudeRef=W", "-GPSAltitude=657", "-GPSDateStamp=2023:07:14", "-GPSTimeStamp=16:05:09",
            "-XMP-exif:GPSLatitude=40.4168 N", "-XMP-exif:GPSLongitude=3.7038 W", "-XMP-photoshop:City=Madrid",
            "-IPTC:City=Madrid", "-IPTC:Country-PrimaryLocationName=España"};
}

// The maker note and the thumbnail go in through files of their own, in `scratch`.
std::vector<std::string> CameraTags(const TempFolder& scratch)
{
    // A maker note as Canon writes it: an IFD of its own (here one entry, the model's number).
    TiffBuilder note(true);
    note.Long(0, 0x0010, 0x80000349);
    const std::vector<std::uint8_t> noteTiff = note.Tiff();
    // The first 8 bytes are the TIFF header, so the file gets the IFD without it.
    const std::vector<std::uint8_t> noteIfd(noteTiff.begin() + 8, noteTiff.end());
    const std::string notePath = scratch.File("nota.bin");
    // The temporary stream is flushed and closed at the end of this statement, before exiftool
    // reads the file.
    std::ofstream(notePath, std::ios::binary).write(reinterpret_cast<const char*>(noteIfd.data()),
                                                     static_cast<std::streamsize>(noteIfd.size()));
    const std::string thumbnailPath = scratch.File("miniatura.jpg");
    SaveFixture(thumbnailPath, PhotoLikePicture(16, 12, 3, 3));
    // exiftool's "<=" reads a tag's value from the named file, so both files must still exist when
    // RunExiftool runs.
    return {"-ExifByteOrder=MM", "-Make=Canon", "-Model=Canon EOS 5D Mark IV", "-MakerNotes<=" + notePath,
            "-ThumbnailImage<=" + thumbnailPath, "-DateTimeOriginal=2019:12:31 23:59:58",
            "-CreateDate=2019:12:31 23:59:58", "-ModifyDate=2020:01:02 08:00:00", "-SubSecTimeOriginal=07",
            "-ExposureTime=1/250", "-FNumber=5.6", "-ISO=400", "-FocalLength=50", "-LensMake=Canon",
            "-LensModel=EF50mm f/1.8 STM", "-SerialNumber=012345678901", "-LensSerialNumber=0000123456",
            "-OwnerName=Ana Pérez", "-Artist=Ana Pérez", "-Copyright=Ana Pérez"};
}

void ExpectHoldsWhatItShould(TSamplePhoto kind, const TTags& tags)
{
    switch (kind) {
    case TSamplePhoto::phone:
        EXPECT_TRUE(HasTagIn(tags, "EXIF:GPS:") && HasTagIn(tags, "XMP:XMP-exif:GPS") && HasTagIn(tags, "IPTC:"));
        // A missing tag is compared as an empty string, so its absence shows as a mismatch instead
        // of an exception from at().
        EXPECT_EQ(tags.count("EXIF:IFD0:Orientation") ? tags.at("EXIF:IFD0:Orientation") : "", "6");
        EXPECT_EQ(tags.count("File:ExifByteOrder") ? tags.at("File:ExifByteOrder") : "", "II");
        break;
    case TSamplePhoto::camera:
        EXPECT_TRUE(HasTagIn(tags, "MakerNotes:") && HasTagIn(tags, "EXIF:IFD1:ThumbnailImage") &&
                    tags.contains("EXIF:ExifIFD:SerialNumber") && tags.contains("EXIF:ExifIFD:LensSerialNumber"));
        EXPECT_EQ(tags.count("File:ExifByteOrder") ? tags.at("File:ExifByteOrder") : "", "MM");
        break;
    case TSamplePhoto::withoutExif: EXPECT_FALSE(HasTagIn(tags, "EXIF:")); break;
    }
}

} // namespace

void WriteSamplePhoto(TSamplePhoto kind, const std::string& path, int width, int height)
{
    FixtureOptions options;
    options.icc = SomeProfile();
    SaveFixture(path, PhotoLikePicture(width, height, 3, 9), options);
    // Declared before CameraTags is called and alive to the end of the function, so the files
    // written into it outlive RunExiftool.
    const TempFolder scratch;
    std::vector<std::string> tags = kind == TSamplePhoto::phone    ? PhoneTags()
                                    : kind == TSamplePhoto::camera ? CameraTags(scratch)
                                                                   : std::vector<std::string>{};
    // A photo without EXIF gets no exiftool run and stays as SaveFixture wrote it.
    if (!tags.empty()) {
        std::vector<std::string> args = {"-q", "-overwrite_original"};
        args.insert(args.end(), tags.begin(), tags.end());
        args.insert(args.end(), {"--", path});
        RunExiftool(args);
    }
    SCOPED_TRACE(std::string("the sample photo lacks what it is meant to hold: ") + SamplePhotoName(kind));
    ExpectHoldsWhatItShould(kind, ExiftoolTags(path));
    // Sets the access time to now and the modification time to kSamplePhotoTime; this comes last,
    // after every exiftool write.
    const timespec times[2] = {{0, UTIME_NOW}, kSamplePhotoTime};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void ExpectCopyMetadata(const TTags& photo, const TTags& copy, TMetadataChoice choice)
{
    SCOPED_TRACE(std::string("metadata ") + MetadataChoiceName(choice));
    // Example: for the sample photo without EXIF every chosen tag is erased below. The expected
    // set stays empty and the block's own tags are not added. The copy must then have no EXIF tag
    // and must have a JFIF segment.
    std::set<std::string> expected;
    if (choice != TMetadataChoice::none)
        expected.insert(kCopyDateTags.begin(), kCopyDateTags.end());
    if (choice == TMetadataChoice::camera)
        expected.insert(kCopyCameraTags.begin(), kCopyCameraTags.end());
    std::erase_if(expected, [&](const std::string& tag) { return !photo.contains(tag); });
    if (!expected.empty())
        expected.insert(kCopyOwnTags.begin(), kCopyOwnTags.end());

    std::set<std::string> exif;
    // Comparing the sets of keys catches a missing EXIF tag as well as an extra one.
    for (const auto& [tag, value] : copy)
        if (tag.starts_with("EXIF:"))
            exif.insert(tag);
    EXPECT_EQ(exif, expected);
    for (const std::string& tag : expected) {
        // The block's own tags describe the copy, not the photo, so their values are not compared.
        if (std::ranges::find(kCopyOwnTags, tag) == kCopyOwnTags.end() && copy.contains(tag)) {
            EXPECT_EQ(copy.at(tag), photo.at(tag)) << tag;
        }
    }
    if (!expected.empty() && copy.contains("EXIF:ExifIFD:ExifImageWidth")) {
        EXPECT_EQ(copy.at("EXIF:ExifIFD:ExifImageWidth"), copy.at("File:ImageWidth"));
        EXPECT_EQ(copy.at("EXIF:ExifIFD:ExifImageHeight"), copy.at("File:ImageHeight"));
    }
    for (const char* group : {"XMP:", "IPTC:", "MakerNotes:", "Photoshop:", "ExifTool:Warning"})
        EXPECT_FALSE(HasTagIn(copy, group)) << group << " " << copy.lower_bound(group)->second;
    // The EXIF segment takes the JFIF segment's place.
    EXPECT_EQ(HasTagIn(copy, "JFIF:"), expected.empty());
    for (const auto& [tag, value] : copy) {
        // Checked on every key of every group, not only EXIF.
        EXPECT_EQ(tag.find("GPS"), std::string::npos) << tag;
        EXPECT_EQ(tag.find("Orientation"), std::string::npos) << tag;
    }
    // An absent date in the photo becomes "-", so a copy that also lacks one fails instead of
    // matching it.
    EXPECT_EQ(copy.count("File:System:FileModifyDate") ? copy.at("File:System:FileModifyDate") : "",
              photo.count("File:System:FileModifyDate") ? photo.at("File:System:FileModifyDate") : "-");
}

std::vector<std::string> WriteSamplePhotos(const std::string& folder)
{
    std::vector<std::string> paths;
    for (const TSamplePhoto kind : kSamplePhotos) {
        paths.push_back(folder + "/" + SamplePhotoName(kind) + ".jpg");
        WriteSamplePhoto(kind, paths.back(), 96, 64);
    }
    return paths;
}

std::vector<std::vector<std::uint8_t>> ExpectSampleCopies(const std::string& photoFolder,
                                                          const std::string& outputFolder, TMetadataChoice choice)
{
    std::vector<std::string> paths;
    for (const TSamplePhoto kind : kSamplePhotos) {
        paths.push_back(photoFolder + "/" + SamplePhotoName(kind) + ".jpg");
        paths.push_back(outputFolder + "/" + SamplePhotoName(kind) + ".jpg");
    }
    const std::vector<TTags> tags = ExiftoolTagsOfEach(paths);
    std::vector<std::vector<std::uint8_t>> pictures;
    // Paths alternate photo, copy, so tags[i] is the photo and tags[i + 1] its copy.
    for (std::size_t i = 0; i + 1 < paths.size(); i += 2) {
        SCOPED_TRACE(paths[i + 1]);
        ExpectCopyMetadata(tags[i], tags[i + 1], choice);
        const std::vector<std::uint8_t> copy = ReadWholeFile(paths[i + 1]);
        EXPECT_EQ(InspectJpeg(copy).icc, SomeProfile());
        pictures.push_back(CodedPicture(copy));
        // Value-initialised, so a failed stat leaves zero times that fail the checks below instead
        // of undefined values.
        struct stat photoStatus {}, copyStatus {};
        EXPECT_EQ(::stat(paths[i].c_str(), &photoStatus), 0);
        EXPECT_EQ(::stat(paths[i + 1].c_str(), &copyStatus), 0);
        EXPECT_TRUE(copyStatus.st_mtim.tv_sec == kSamplePhotoTime.tv_sec &&
                    copyStatus.st_mtim.tv_nsec == kSamplePhotoTime.tv_nsec)
            << "the copy's time: " << copyStatus.st_mtim.tv_sec << "." << copyStatus.st_mtim.tv_nsec;
        EXPECT_TRUE(photoStatus.st_mtim.tv_sec == kSamplePhotoTime.tv_sec &&
                    photoStatus.st_mtim.tv_nsec == kSamplePhotoTime.tv_nsec)
            << "the photo's modification time changed";
    }
    return pictures;
}

std::vector<std::uint8_t> CodedPicture(const std::vector<std::uint8_t>& jpeg)
{
    // Starts after the two-byte start marker. Each segment is FF, a marker byte and a big-endian
    // length that counts itself: at 2, FF E0 00 10 moves at to 2 + 2 + 16 = 20. The walk stops at
    // FF DA (the start of scan), at a byte other than FF, or near the end.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA)
        at += 2 + (static_cast<std::size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    // min keeps the start within the file, so a walk past the end gives an empty result.
    return {jpeg.begin() + static_cast<std::ptrdiff_t>(std::min(at, jpeg.size())), jpeg.end()};
}

} // namespace redumiro::testing
