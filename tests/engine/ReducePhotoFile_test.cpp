#include "ReducePhotoFile.h"
#include "TJPEGImage.h"
#include "TempFolder.h"
#include "exif_fixtures.h"
#include "exif_reader.h"
#include "exif_tags.h"
#include "files.h"
#include "jpeg_fixtures.h"
#include "sample_photos.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace redumiro {
namespace {

namespace fs = std::filesystem;
using testing::InspectJpegFile;
using testing::WriteTestJpeg;

class ReducePhotoFileTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    static std::vector<unsigned char> Bytes(const std::string& path) { return ReadWholeFile(path); }

    testing::TempFolder temp_;
    const fs::path folder_ = temp_.Path();
};

TEST_F(ReducePhotoFileTest, PhotoThatFitsIsRewrittenAtItsSizeAndLeavesTheBarAlone)
{
    WriteTestJpeg(Path("small.jpg"), 300, 200);
    TProgressBar bar;
    bar.SetPosition(42);
    int changes = 0;
    bar.SetListener([&](const TProgressBar&) { ++changes; });

    std::string error;
    ASSERT_TRUE(ReducePhotoFile(Path("small.jpg"), Path("out.jpg"), 600, 400, &bar, &error)) << error;

    const auto info = InspectJpegFile(Path("out.jpg"));
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.width, 300);
    EXPECT_EQ(info.height, 200);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(bar.Position(), 42);
    // Re-encoded at the program's own quality, not copied.
    EXPECT_NE(Bytes(Path("small.jpg")), Bytes(Path("out.jpg")));
}

TEST_F(ReducePhotoFileTest, LargePhotoGetsTheTwoStepSizeAndDrivesTheBar)
{
    WriteTestJpeg(Path("big.jpg"), 4000, 3000);
    TProgressBar bar;
    ASSERT_TRUE(ReducePhotoFile(Path("big.jpg"), Path("out.jpg"), 600, 400, &bar));
    const auto info = InspectJpegFile(Path("out.jpg"));
    EXPECT_EQ(info.width, 534);
    EXPECT_EQ(info.height, 400);
    EXPECT_EQ(info.components, 3);
    EXPECT_EQ(bar.Min(), 0);
    EXPECT_EQ(bar.Max(), 3000);
    EXPECT_EQ(bar.Position(), 3000);
}

TEST_F(ReducePhotoFileTest, GreyPhotoIsWrittenInColour)
{
    WriteTestJpeg(Path("grey.jpg"), 900, 600, {.components = 1});
    ASSERT_TRUE(ReducePhotoFile(Path("grey.jpg"), Path("out.jpg"), 600, 400));
    const auto info = InspectJpegFile(Path("out.jpg"));
    EXPECT_EQ(info.width, 600);
    EXPECT_EQ(info.height, 399);
    EXPECT_EQ(info.components, 3);

    // Still grey: every pixel has (nearly) equal channels after the colour round trip.
    TJPEGImage written;
    written.LoadFromFile(Path("out.jpg"));
    TBitmap pixels;
    written.AssignTo(pixels);
    for (int y = 0; y < pixels.Height(); y += 37)
        for (int x = 0; x < pixels.Width(); x += 41) {
            const std::uint8_t* p = pixels.ScanLine(y) + 3 * x;
            EXPECT_NEAR(p[0], p[1], 3);
            EXPECT_NEAR(p[2], p[1], 3);
        }
}

TEST_F(ReducePhotoFileTest, ExistingDestinationIsReplaced)
{
    WriteTestJpeg(Path("photo.jpg"), 1200, 800);
    std::ofstream(Path("out.jpg")) << "an older file";
    ASSERT_TRUE(ReducePhotoFile(Path("photo.jpg"), Path("out.jpg"), 600, 400));
    const auto info = InspectJpegFile(Path("out.jpg"));
    EXPECT_EQ(info.width, 600);
    EXPECT_EQ(info.height, 400);
}

TEST_F(ReducePhotoFileTest, ColourProfileTravelsWithThePhoto)
{
    const std::vector<std::uint8_t> profile(3000, 0x5A);  // made up: only its bytes matter here
    WriteTestJpeg(Path("plain.jpg"), 800, 600);
    TJPEGImage source;
    source.LoadFromFile(Path("plain.jpg"));
    TBitmap pixels;
    source.AssignTo(pixels);
    TJPEGImage tagged;
    tagged.Assign(pixels);
    tagged.SetIccProfile(profile);
    tagged.SaveToFile(Path("tagged.jpg"));

    ASSERT_TRUE(ReducePhotoFile(Path("tagged.jpg"), Path("out.jpg"), 600, 400));
    TJPEGImage written;
    written.LoadFromFile(Path("out.jpg"));
    EXPECT_EQ(written.IccProfile(), profile);
}

TEST_F(ReducePhotoFileTest, UnreadableSourceFailsWithAReasonAndWritesNothing)
{
    std::ofstream(Path("notes.jpg")) << "this is not a photo";
    for (const char* name : {"missing.jpg", "notes.jpg"}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(ReducePhotoFile(Path(name), Path("out.jpg"), 600, 400, nullptr, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(fs::exists(Path("out.jpg")));
    }
    // Without an error string the failure is still just false.
    EXPECT_FALSE(ReducePhotoFile(Path("missing.jpg"), Path("out.jpg"), 600, 400));
}

TEST_F(ReducePhotoFileTest, ReadOnlyDestinationIsLeftAsItWas)
{
    WriteTestJpeg(Path("photo.jpg"), 1200, 800);
    std::ofstream(Path("out.jpg")) << "keep me";
    fs::permissions(Path("out.jpg"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    std::string error;
    EXPECT_FALSE(ReducePhotoFile(Path("photo.jpg"), Path("out.jpg"), 600, 400, nullptr, &error));
    EXPECT_FALSE(error.empty());
    const auto content = Bytes(Path("out.jpg"));
    EXPECT_EQ(std::string(content.begin(), content.end()), "keep me");
    // No temporary file left beside it either.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

TEST_F(ReducePhotoFileTest, TargetWithoutPixelsFailsAndWritesNothing)
{
    // 1300 x 2 in 600 x 400 would be 600 x 0; a negative box gives negative sizes.
    WriteTestJpeg(Path("strip.jpg"), 1300, 2);
    WriteTestJpeg(Path("photo.jpg"), 120, 80);
    const struct {
        const char* name;
        std::int32_t maxWidth, maxHeight;
    } cases[] = {{"strip.jpg", 600, 400}, {"photo.jpg", 0, 400}, {"photo.jpg", -10, 400}, {"photo.jpg", 600, -5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(c.maxWidth) + "x" + std::to_string(c.maxHeight));
        std::string error;
        EXPECT_FALSE(ReducePhotoFile(Path(c.name), Path("out.jpg"), c.maxWidth, c.maxHeight, nullptr, &error));
        EXPECT_NE(error.find("píxeles"), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(Path("out.jpg")));
    }
}

// Someone swaps the photo, in a shared folder, between a decoy and a link to a private photo
// while it is reduced, hundreds of times: whichever file a copy comes from, it is no more
// readable than that file.
TEST_F(ReducePhotoFileTest, PhotoSwappedWhileItIsReducedNeverExposesAPrivateOne)
{
    WriteTestJpeg(Path("photo.jpg"), 64, 48);    // the decoy, readable by all
    WriteTestJpeg(Path("private.jpg"), 48, 64);  // for its owner alone
    fs::permissions(Path("photo.jpg"), fs::perms(0644));
    fs::permissions(Path("private.jpg"), fs::perms(0600));
    fs::create_symlink(Path("private.jpg"), Path("swap.jpg"));
    const mode_t mask = ::umask(022);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop)
            ::renameat2(AT_FDCWD, Path("photo.jpg").c_str(), AT_FDCWD, Path("swap.jpg").c_str(), RENAME_EXCHANGE);
    });
    int privateCopies = 0, exposed = 0, runs = 0;
    for (; runs < 400; ++runs) {
        ASSERT_TRUE(ReducePhotoFile(Path("photo.jpg"), Path("copy.jpg"), 600, 400));
        struct stat copy {};
        ASSERT_EQ(::stat(Path("copy.jpg").c_str(), &copy), 0);
        if (InspectJpegFile(Path("copy.jpg")).width == 48) {
            ++privateCopies;
            exposed += (copy.st_mode & 0077) != 0;
        }
    }
    stop = true;
    swapper.join();
    ::umask(mask);
    EXPECT_EQ(exposed, 0) << "copies of the private photo readable by others, of " << privateCopies
                          << " copies of it in " << runs << " runs";
    EXPECT_GT(privateCopies, 0) << "the swaps never met a run";
}

TEST_F(ReducePhotoFileTest, CallsOnSeveralThreadsGiveTheSameFiles)
{
    const int count = 4;
    for (int i = 0; i < count; ++i)
        WriteTestJpeg(Path("in" + std::to_string(i) + ".jpg"), 700 + 97 * i, 500 + 31 * i, {.components = i % 2 ? 1 : 3});
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_TRUE(ReducePhotoFile(Path("in" + n + ".jpg"), Path("seq" + n + ".jpg"), 300, 200));
    }
    std::vector<std::thread> threads;
    std::vector<char> results(count, 0);
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            const std::string n = std::to_string(i);
            TProgressBar bar;
            results[i] = ReducePhotoFile(Path("in" + n + ".jpg"), Path("par" + n + ".jpg"), 300, 200, &bar);
        });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_TRUE(results[i]);
        EXPECT_EQ(Bytes(Path("seq" + n + ".jpg")), Bytes(Path("par" + n + ".jpg"))) << "file " << i;
    }
}

// ---- What a copy carries of its photo besides the pixels -----------------------------------

using testing::CodedPicture;
using testing::EncodeFixture;
using testing::FixtureOptions;
using testing::PhotoLikePicture;
using testing::SomeProfile;
using testing::TiffBuilder;

// A phone's block: stored on its side, dated, a camera, and a location in its GPS IFD.
std::vector<std::uint8_t> PhoneBlock()
{
    TiffBuilder block;
    const int exif = block.AddIfd();
    const int gps = block.AddIfd();
    block.Text(0, kTagMake, "Google").Text(0, kTagModel, "Pixel 7").Short(0, 0x0112, 6);
    block.Pointer(0, kTagExifIfd, exif).Pointer(0, 0x8825, gps);
    block.Text(exif, kTagDateTimeOriginal, "2023:07:14 18:05:09").Text(exif, kTagOffsetTimeOriginal, "+02:00");
    block.Rational(gps, 0x0002, 40, 1);
    return block.App1();
}

void WritePhoto(const std::string& path, std::vector<std::uint8_t> exif)
{
    FixtureOptions options;
    options.icc = SomeProfile();
    options.exif = std::move(exif);
    const std::vector<std::uint8_t> data = EncodeFixture(PhotoLikePicture(160, 120, 3, 7), options);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                 static_cast<std::streamsize>(data.size()));
}

void SetTimes(const std::string& path, timespec accessed, timespec modified)
{
    const timespec times[2] = {accessed, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct stat StatusOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status;
}

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Each choice: the block the choice keeps of the photo's, sized as the copy (turned upright and
// reduced, not as the photo is stored); the same coded picture and profile; the photo's file
// time, also over a copy of an earlier run; the photo's own times as they were.
TEST_F(ReducePhotoFileTest, CopyCarriesTheChosenBlockAndThePhotosTime)
{
    WritePhoto(Path("movil.jpg"), PhoneBlock());
    // Last read a year after it was changed, long ago: a plain read would set its access time.
    const timespec modified = {1689350709, 123456789};
    SetTimes(Path("movil.jpg"), {modified.tv_sec + 365 * 86400, 5}, modified);
    const struct stat photoBefore = StatusOf(Path("movil.jpg"));
    std::vector<std::uint8_t> noneCoded;
    for (const TMetadataChoice choice : kMetadataChoices) {
        SCOPED_TRACE(MetadataChoiceName(choice));
        const std::string copy = Path(std::string("copia_") + MetadataChoiceName(choice) + ".jpg");
        std::ofstream(copy) << "copia de una vez anterior";
        std::string error;
        ASSERT_TRUE(ReducePhotoFile(Path("movil.jpg"), copy, 60, 60, nullptr, &error, 0, nullptr, nullptr,
                                    TCopyOptions{choice}))
            << error;
        const std::vector<std::uint8_t> data = Bytes(copy);
        TJPEGImage written;
        written.LoadFromMemory(data);
        EXPECT_EQ(written.Width(), 45);
        EXPECT_EQ(written.Height(), 60);
        EXPECT_EQ(written.Orientation(), 1);
        EXPECT_EQ(written.IccProfile(), SomeProfile());
        const TExifFields fields = ReadExifFields(written.ExifBlock());
        EXPECT_EQ(written.ExifBlock(), CopyExifPayload(PhoneBlock(), choice, 45, 60));
        EXPECT_EQ(fields.original.has_value(), choice != TMetadataChoice::none);
        EXPECT_EQ(fields.model == "Pixel 7", choice == TMetadataChoice::camera);
        if (choice == TMetadataChoice::none)
            noneCoded = CodedPicture(data);
        else
            EXPECT_EQ(CodedPicture(data), noneCoded);
        EXPECT_TRUE(SameTime(StatusOf(copy).st_mtim, modified));
    }
    const struct stat photoAfter = StatusOf(Path("movil.jpg"));
    EXPECT_TRUE(SameTime(photoAfter.st_mtim, photoBefore.st_mtim));
    EXPECT_TRUE(SameTime(photoAfter.st_atim, photoBefore.st_atim));
    EXPECT_TRUE(SameTime(photoAfter.st_ctim, photoBefore.st_ctim));
}

// "Ninguno" writes the bytes of a copy made without any metadata, whatever the photo holds, as
// does any choice for a photo without an EXIF block or with one that holds nothing it keeps.
TEST_F(ReducePhotoFileTest, CopyWithoutABlockIsTheCopyOfAPhotoWithoutMetadata)
{
    TiffBuilder junk;
    junk.Text(0, 0x013B, "Ana Pérez").Text(0, 0x010E, "en casa");  // artist and description only
    const struct {
        const char* name;
        std::vector<std::uint8_t> exif;
        TMetadataChoice choice;
    } cases[] = {
        {"plain_date", {}, TMetadataChoice::date},
        {"plain_camera", {}, TMetadataChoice::camera},
        {"artist_camera", junk.App1(), TMetadataChoice::camera},
    };
    WritePhoto(Path("plain.jpg"), {});
    ASSERT_TRUE(ReducePhotoFile(Path("plain.jpg"), Path("plain_copy.jpg"), 100, 100, nullptr, nullptr, 0, nullptr,
                                nullptr, TCopyOptions{TMetadataChoice::none}));
    const std::vector<std::uint8_t> plainCopy = Bytes(Path("plain_copy.jpg"));
    ASSERT_TRUE(InspectJpegFile(Path("plain_copy.jpg")).valid);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WritePhoto(Path(c.name) + ".jpg", c.exif);
        ASSERT_TRUE(ReducePhotoFile(Path(c.name) + ".jpg", Path(c.name) + "_copy.jpg", 100, 100, nullptr, nullptr, 0,
                                    nullptr, nullptr, TCopyOptions{c.choice}));
        EXPECT_EQ(Bytes(Path(c.name) + "_copy.jpg"), plainCopy);
    }
    // The phone's photo with "Ninguno" is the copy of the same picture stored on its side with
    // no other metadata (under the default choice, which finds nothing to keep there either).
    WritePhoto(Path("phone.jpg"), PhoneBlock());
    ASSERT_TRUE(ReducePhotoFile(Path("phone.jpg"), Path("phone_copy.jpg"), 100, 100, nullptr, nullptr, 0, nullptr,
                                nullptr, TCopyOptions{TMetadataChoice::none}));
    TiffBuilder turned;
    turned.Short(0, 0x0112, 6);
    WritePhoto(Path("turned.jpg"), turned.App1());
    ASSERT_TRUE(ReducePhotoFile(Path("turned.jpg"), Path("turned_copy.jpg"), 100, 100));
    EXPECT_EQ(Bytes(Path("phone_copy.jpg")), Bytes(Path("turned_copy.jpg")));
}

// A block that cannot be read safely never stops the copy: what can be read is kept, the rest
// left out.
TEST_F(ReducePhotoFileTest, PhotoWithABrokenBlockIsStillReduced)
{
    TiffBuilder loops;
    const int exif = loops.AddIfd();
    loops.Pointer(0, kTagExifIfd, exif).Text(0, kTagMake, "Canon");
    loops.Text(exif, kTagDateTimeOriginal, "2019:12:31 23:59:58").Pointer(exif, kTagExifIfd, 0);
    loops.RawEntry(exif, kTagLensModel, kTiffAscii, 0xFFFFFFF0u, 0x7FFFFFF0u);  // far outside the block
    loops.Text(exif, kTagDateTimeDigitized, "2019:13:45 99:00:00");               // not a date
    std::vector<std::uint8_t> garbage(kExifHeader, kExifHeader + 6);
    garbage.insert(garbage.end(), {'M', 'M', 0, 42, 0xFF, 0xFF, 0xFF, 0xF0, 1, 2, 3});
    const struct {
        const char* name;
        std::vector<std::uint8_t> exif;
        bool keepsDate;
    } cases[] = {{"loops", loops.App1(), true}, {"garbage", garbage, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WritePhoto(Path(c.name) + ".jpg", c.exif);
        std::string error;
        ASSERT_TRUE(ReducePhotoFile(Path(c.name) + ".jpg", Path(c.name) + "_copy.jpg", 100, 100, nullptr, &error, 0,
                                    nullptr, nullptr, TCopyOptions{TMetadataChoice::camera}))
            << error;
        TJPEGImage written;
        written.LoadFromFile(Path(c.name) + "_copy.jpg");
        EXPECT_EQ(written.Width(), 100);
        const TExifFields fields = ReadExifFields(written.ExifBlock());
        EXPECT_EQ(fields.original.has_value(), c.keepsDate);
        EXPECT_FALSE(fields.digitized.has_value());
        EXPECT_TRUE(fields.lensModel.empty());
        EXPECT_EQ(fields.make, c.keepsDate ? "Canon" : "");
    }
}

// The copy's quality and size limit reach the file: its tables are libjpeg's at the quality the
// copy reports, the default is 90 (the tables every earlier copy had), and a limit gives the
// highest quality whose file fits.
TEST_F(ReducePhotoFileTest, CopyIsWrittenAtItsQualityOrTheHighestThatFits)
{
    testing::SaveFixture(Path("photo.jpg"), testing::PhotoLikePicture(900, 600, 3, 5));
    const std::uint64_t photoBytes = fs::file_size(Path("photo.jpg"));
    TCopySizes atNinety;
    ASSERT_TRUE(ReducePhotoFile(Path("photo.jpg"), Path("90.jpg"), 600, 400, nullptr, nullptr, 1, nullptr, nullptr,
                                {}, {}, &atNinety));
    EXPECT_EQ(InspectJpegFile(Path("90.jpg")).quant, testing::ReferenceQuantTables(90));
    EXPECT_EQ(atNinety.quality, 90);
    EXPECT_EQ(atNinety.photoBytes, photoBytes);
    EXPECT_EQ(atNinety.copyBytes, fs::file_size(Path("90.jpg")));

    TCopySizes atForty;
    ASSERT_TRUE(ReducePhotoFile(Path("photo.jpg"), Path("40.jpg"), 600, 400, nullptr, nullptr, 1, nullptr, nullptr,
                                {}, {.quality = 40}, &atForty));
    EXPECT_EQ(InspectJpegFile(Path("40.jpg")).quant, testing::ReferenceQuantTables(40));
    EXPECT_LT(atForty.copyBytes * 3 / 2, atNinety.copyBytes) << "the quality made little difference";

    // Halfway between the two: the search lands between them, and the quality above its answer
    // does not fit.
    const std::uint64_t limit = (atForty.copyBytes + atNinety.copyBytes) / 2;
    TCopySizes limited;
    ASSERT_TRUE(ReducePhotoFile(Path("photo.jpg"), Path("limit.jpg"), 600, 400, nullptr, nullptr, 1, nullptr,
                                nullptr, {}, {.quality = 90, .maxBytes = limit}, &limited));
    EXPECT_GT(limited.quality, 40);
    EXPECT_LT(limited.quality, 90);
    EXPECT_LE(fs::file_size(Path("limit.jpg")), limit);
    EXPECT_EQ(limited.copyBytes, fs::file_size(Path("limit.jpg")));
    EXPECT_EQ(InspectJpegFile(Path("limit.jpg")).quant, testing::ReferenceQuantTables(limited.quality));
    TCopySizes above;
    ASSERT_TRUE(ReducePhotoFile(Path("photo.jpg"), Path("above.jpg"), 600, 400, nullptr, nullptr, 1, nullptr,
                                nullptr, {}, {.quality = limited.quality + 1}, &above));
    EXPECT_GT(above.copyBytes, limit);
}

// Even quality 1 is too large: the photo fails with both sizes, and a copy already there from an
// earlier run is left as it was.
TEST_F(ReducePhotoFileTest, LimitNotMetEvenAtQualityOneWritesNothing)
{
    testing::SaveFixture(Path("photo.jpg"), testing::PhotoLikePicture(900, 600, 3, 5));
    std::ofstream(Path("copy.jpg")) << "copia anterior";
    std::string error;
    EXPECT_FALSE(ReducePhotoFile(Path("photo.jpg"), Path("copy.jpg"), 600, 400, nullptr, &error, 1, nullptr, nullptr,
                                 {}, {.quality = 90, .maxBytes = 2000}));
    EXPECT_EQ(error.rfind("La foto no cabe en 2 kB: a calidad 1 ocupa ", 0), 0u) << error;
    EXPECT_TRUE(error.ends_with(" kB")) << error;
    const std::vector<unsigned char> before{'c', 'o', 'p', 'i', 'a', ' ', 'a', 'n', 't', 'e', 'r', 'i', 'o', 'r'};
    EXPECT_EQ(Bytes(Path("copy.jpg")), before);
}

} // namespace
} // namespace redumiro
