// The common entry: the reader chosen by content, JPEG behind the same interface as the rest,
// the stored rows, and the file mapped rather than read.
#include "PhotoReader.h"
#include "TJPEGImage.h"
#include "TempFolder.h"
#include "copy_metadata.h"
#include "exif_fixtures.h"
#include "exif_tags.h"
#include "jpeg_fixtures.h"
#include "photo_fixtures.h"
#include "photo_messages.h"
#include "pixel_checks.h"
#include "reader_checks.h"
#include "upright_reference.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <functional>

namespace redumiro::testing {
namespace {

// Each file carries the other format's extension, so the format that is reported can only come
// from the bytes.
TEST(OpenPhoto, ChoosesTheReaderByContentNotByName)
{
    TempFolder folder;
    const std::string png = folder.File("captura.jpg");
    WriteBytes(png, EncodePng(PhotoLikeSamples(5, 3, 3, 8, 1), {}));
    EXPECT_EQ(OpenPhotoFile(png)->Info().format, TPhotoFormat::png);
    const std::string jpeg = folder.File("foto.png");
    WriteTestJpeg(jpeg, 8, 6);
    EXPECT_EQ(OpenPhotoFile(jpeg)->Info().format, TPhotoFormat::jpeg);
}

// The first six bytes are the GIF signature, which is not a format the common entry knows. A path
// that was never written makes OpenPhotoFile throw EInOutError itself, before any reader is made.
TEST(OpenPhoto, EmptyAndUnknownContentAreSaidSo)
{
    EXPECT_EQ(ErrorOf({}), "El archivo está vacío");
    EXPECT_EQ(ErrorOf({'G', 'I', 'F', '8', '9', 'a', 0, 0}), kPhotoUnknown);
    TempFolder folder;
    EXPECT_THROW(OpenPhotoFile(folder.File("no-existe.heic")), EInOutError);
}

// This runs for grey (1) and colour (3) JPEGs. The common entry's description and pixels must
// equal what TJPEGImage gives when it loads the same file directly.
TEST(OpenPhoto, AJpegGivesWhatItsOwnRoadGives)
{
    TempFolder folder;
    const std::vector<std::uint8_t> exif = ExifWithOrientation(6);
    const std::vector<std::uint8_t> icc(300, 7);
    for (const int components : {1, 3}) {
        const std::string path = folder.File("foto" + std::to_string(components) + ".jpg");
        FixtureOptions options;
        options.exif = exif;
        options.icc = icc;
        SaveFixture(path, PhotoLikePicture(40, 24, components, 3), options);
        const std::unique_ptr<TPhotoReader> reader = OpenPhotoFile(path);
        // The fixture is made 40 by 24. Orientation 6 swaps the two sides, so the upright picture
        // is 24 wide and 40 high.
        EXPECT_EQ(reader->Info().width, 24);
        EXPECT_EQ(reader->Info().height, 40);
        EXPECT_EQ(reader->Info().orientation, 6);
        EXPECT_EQ(reader->Info().icc, icc);
        // The reader hands out only the TIFF bytes, without the first six bytes of the APP1
        // payload it was given.
        EXPECT_EQ(reader->Info().exif, std::vector<std::uint8_t>(exif.begin() + 6, exif.end()));
        TJPEGImage jpeg;
        jpeg.LoadFromFile(path);
        TBitmap expected, decoded;
        // The direct decode is brought to 24 bits per pixel before it is compared with the
        // reader's output.
        jpeg.AssignTo(expected);
        expected.SetPixelFormat(TPixelFormat::pf24bit);
        // The second argument is the thread count, so this decode uses two threads.
        reader->Decode(decoded, 2);
        EXPECT_TRUE(SamePixels(expected, decoded)) << components << " components";
    }
}

// Whatever the format, the EXIF block a reader gives is what the copy's block is made from: a
// phone's block (dates, camera, location) in a PNG, a WebP, a HEIC and an AVIF gives the copy the
// same block as in a JPEG, for every choice.
TEST(TPhotoReader, EveryFormatsExifBlockGivesTheCopysBlock)
{
    // IFD 0 holds the make and pointers to an Exif IFD and a gps IFD. The Exif IFD holds the
    // capture date and its offset, and the gps IFD holds one rational, 40/1.
    TiffBuilder block;
    const int exifIfd = block.AddIfd();
    const int gps = block.AddIfd();
    block.Text(0, kTagMake, "Google").Pointer(0, kTagExifIfd, exifIfd).Pointer(0, 0x8825, gps);
    block.Text(exifIfd, kTagDateTimeOriginal, "2023:07:14 18:05:09").Text(exifIfd, kTagOffsetTimeOriginal, "+02:00");
    block.Rational(gps, 0x0002, 40, 1);
    // app1 is the block with the JPEG header in front, and tiff is the bare TIFF bytes. The WebP
    // files take both forms, so a reader must give the same block whichever form its file holds.
    const std::vector<std::uint8_t> app1 = block.App1(), tiff = block.Tiff();
    const SamplePicture picture = PhotoLikeSamples(30, 20, 3, 8, 4);
    const std::vector<std::vector<std::uint8_t>> files = {
        EncodePng(picture, {.exif = tiff}),
        EncodeWebp(picture, {.exif = app1}),
        EncodeWebp(picture, {.exif = tiff}),
        EncodeHeif(picture, {.exif = tiff}),
        EncodeHeif(picture, {.av1 = true, .exif = tiff}),
    };
    for (const auto& file : files) {
        const std::unique_ptr<TPhotoReader> reader = OpenPhoto(TPhotoSource(file));
        SCOPED_TRACE(PhotoFormatName(reader->Info().format));
        for (const TMetadataChoice choice : kMetadataChoices) {
            // For every choice, the copy made from the reader's block must equal the copy made
            // from the JPEG-style block, and it must be empty exactly when the choice is none.
            const std::vector<std::uint8_t> copy = CopyExifPayload(reader->Info().exif, choice, 15, 10);
            EXPECT_EQ(copy, CopyExifPayload(app1, choice, 15, 10)) << MetadataChoiceName(choice);
            EXPECT_EQ(copy.empty(), choice == TMetadataChoice::none);
        }
    }
}

// Every reader's stored rows, turned by its orientation, are its upright picture.
TEST(TPhotoReader, StoredRowsTurnedAreTheUprightPicture)
{
    TempFolder folder;
    const std::string jpeg = folder.File("turned.jpg");
    FixtureOptions turned;
    turned.exif = ExifWithOrientation(8);
    // The JPEG is turned by orientation 8. PNG and WebP get orientation 5 from the same APP1
    // block, with PNG taking only its TIFF bytes after the 6-byte header. HEIF gets orientation 6
    // through its own option, so several turns, 16-bit and 10-bit depths and alpha are all
    // covered.
    SaveFixture(jpeg, PhotoLikePicture(30, 20, 3, 1), turned);
    const std::vector<std::uint8_t> app1 = ExifWithOrientation(5);
    const std::vector<std::vector<std::uint8_t>> files = {
        ReadBytes(jpeg),
        EncodePng(PhotoLikeSamples(30, 20, 4, 16, 2), {.colourType = 6, .bitDepth = 16, .exif = {app1.begin() + 6, app1.end()}}),
        EncodeWebp(PhotoLikeSamples(30, 20, 4, 8, 2), {.exif = app1}),
        EncodeHeif(PhotoLikeSamples(30, 20, 3, 10, 2), {.orientation = 6}),
    };
    for (const auto& file : files) {
        const std::unique_ptr<TPhotoReader> reader = OpenPhoto(TPhotoSource(file));
        const TPhotoInfo& info = reader->Info();
        // The bitmap takes the stored size, which is the size before any turn, and that differs
        // from the upright size for orientations 5 to 8.
        TBitmap stored(info.storedWidth, info.storedHeight);
        std::int32_t next = 0;
        // The taker gets each stored row as 3 bytes a pixel, along with its index. The indexes
        // must arrive as 0, 1, 2 and so on.
        reader->ReadStoredRows(
            [&](const std::uint8_t* row, std::int32_t y) {
                ASSERT_EQ(y, next++) << "rows in order";
                std::memcpy(stored.ScanLine(y), row, 3 * static_cast<std::size_t>(info.storedWidth));
            },
            1);
        // Every stored row must have been delivered, so the last index seen is storedHeight − 1.
        EXPECT_EQ(next, info.storedHeight);
        TBitmap upright;
        reader->Decode(upright, 1);
        EXPECT_TRUE(SamePixels(ApplyOrientation(stored, info.orientation), upright))
            << PhotoFormatName(info.format) << ", orientation " << info.orientation;
    }
}

TEST(TPhotoReader, ATakersErrorStopsTheDecodingAndComesThrough)
{
    // The files include an interlaced PNG, so a stop is also checked when rows come out of a file
    // that is not read top to bottom.
    const std::vector<std::vector<std::uint8_t>> files = {
        EncodePng(PhotoLikeSamples(30, 20, 3, 8, 2), {}),
        EncodePng(PhotoLikeSamples(30, 20, 3, 8, 2), {.interlaced = true}),
        EncodeWebp(PhotoLikeSamples(30, 20, 3, 8, 2)),
        EncodeHeif(PhotoLikeSamples(30, 20, 3, 8, 2)),
    };
    for (const auto& file : files) {
        const std::unique_ptr<TPhotoReader> reader = OpenPhoto(TPhotoSource(file));
        int taken = 0;
        EXPECT_THROW(reader->ReadStoredRows(
                         [&](const std::uint8_t*, std::int32_t) {
                             // The taker throws on the fifth row it is given.
                             if (++taken == 5)
                                 throw EInOutError("parado");
                         },
                         1),
                     EInOutError);
        // If the count is still 5, the reader delivered no row after the throw and let the taker's
        // own exception pass out of ReadStoredRows.
        EXPECT_EQ(taken, 5) << PhotoFormatName(reader->Info().format);
    }
}

TEST(TPhotoReader, AfterReleaseDataTheDescriptionStaysAndDecodingIsRefused)
{
    const std::unique_ptr<TPhotoReader> reader = OpenPhoto(TPhotoSource(EncodeHeif(PhotoLikeSamples(16, 8, 3, 8, 2))));
    // Once the data is released, Info must still answer from what was read when the file was
    // opened, and Decode must throw the program's Exception.
    reader->ReleaseData();
    EXPECT_EQ(reader->Info().width, 16);
    TBitmap picture;
    EXPECT_THROW(reader->Decode(picture, 1), Exception);
}

// Returns the minor page faults of the whole process so far. The difference between two calls
// counts the pages touched in between.
long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

TEST(TPhotoReader, AFileIsMappedNotReadWhole)
{
    // Each photo followed by a gigabyte the file system holds as a hole: reading it would touch
    // a quarter of a million pages, mapping it touches none of them.
    TempFolder folder;
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> photos = {
        {"a.png", EncodePng(PhotoLikeSamples(64, 64, 3, 8, 2), {})},
        {"a.webp", EncodeWebp(PhotoLikeSamples(64, 64, 3, 8, 2))},
        {"a.heic", EncodeHeif(PhotoLikeSamples(64, 64, 3, 8, 2))},
    };
    for (const auto& [name, bytes] : photos) {
        const std::string path = folder.File(name);
        WriteBytes(path, bytes);
        // truncate grows the file to 1 << 30 bytes (1 GiB) after the real photo bytes.
        ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 30), 0);
        const long before = MinorFaults();
        const std::unique_ptr<TPhotoReader> reader = OpenPhotoFile(path);
        TBitmap picture;
        reader->Decode(picture, 1);
        EXPECT_EQ(picture.Width(), 64) << name;
        // The bound allows for decoding a 64 by 64 picture and the reader's own memory, yet stays
        // far below what reading the whole file would touch.
        EXPECT_LT(MinorFaults() - before, 20000) << name;
    }
}

} // namespace
} // namespace redumiro::testing
