// The one decoding road: rows streamed from the decoder on the calling thread or a helper one,
// grey rows through their palette, and whole pictures turned upright row by row.
#include "TJPEGImage.h"
#include "errors.h"
#include "jpeg_fixtures.h"
#include "jpeg_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace redumiro {
namespace {

using testing::EncodeFixture;
using testing::ExifWithOrientation;
using testing::FixtureOptions;
using testing::PhotoLikePicture;

// Rows the consumer sees, gathered into one 24-bit picture.
struct TGathered {
    TBitmap picture;
    std::vector<std::int32_t> order;
    TRowConsumer Consumer()
    {
        return [this](const std::uint8_t* row, std::int32_t index) {
            order.push_back(index);
            std::memcpy(picture.ScanLine(index), row, 3 * static_cast<std::size_t>(picture.Width()));
        };
    }
};

TEST(StreamRows, RowsAreTheDecodedPictureInOrderOnOneThreadOrTwo)
{
    for (int components : {3, 1, 4}) {
        SCOPED_TRACE(std::to_string(components) + " components");
        FixtureOptions options;
        options.stored = components == 4 ? JCS_CMYK : JCS_UNKNOWN;
        TJPEGImage jpeg;
        jpeg.LoadFromMemory(EncodeFixture(PhotoLikePicture(333, 203, components, 9), options));
        TBitmap whole;
        jpeg.AssignTo(whole);
        whole.SetPixelFormat(TPixelFormat::pf24bit);
        for (int threads : {1, 2}) {
            TGathered gathered{TBitmap(333, 203), {}};
            StreamRows(jpeg, threads, gathered.Consumer());
            ASSERT_EQ(gathered.order.size(), 203u);
            for (std::int32_t row = 0; row < 203; ++row) {
                ASSERT_EQ(gathered.order[static_cast<std::size_t>(row)], row);
                ASSERT_EQ(std::memcmp(gathered.picture.ScanLine(row), whole.ScanLine(row), 3 * 333), 0)
                    << "row " << row << ", " << threads << " threads";
            }
        }
    }
}

TEST(StreamRows, KeptPictureIsWhatAssignToDecodes)
{
    for (int components : {3, 1}) {
        TJPEGImage jpeg;
        jpeg.LoadFromMemory(EncodeFixture(PhotoLikePicture(257, 190, components, 4)));
        TBitmap expected;
        jpeg.AssignTo(expected);
        TBitmap kept;
        int rows = 0;
        StreamRows(jpeg, 2, [&](const std::uint8_t*, std::int32_t) { ++rows; }, &kept);
        EXPECT_EQ(rows, 190);
        ASSERT_EQ(kept.PixelFormat(), expected.PixelFormat());
        EXPECT_EQ(kept.Palette(), expected.Palette());
        for (int y = 0; y < 190; ++y)
            ASSERT_EQ(std::memcmp(kept.ScanLine(y), expected.ScanLine(y), expected.Stride()), 0) << "row " << y;
    }
}

// The consumer failing half-way must stop the decoding thread, not leave it waiting for room in
// the ring, and its error must reach the caller.
TEST(StreamRows, ConsumerErrorStopsTheDecoderAndReachesTheCaller)
{
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(EncodeFixture(PhotoLikePicture(200, 600, 3, 2)));
    for (int threads : {1, 2}) {
        int taken = 0;
        auto failAt300 = [&](const std::uint8_t*, std::int32_t row) {
            if (row == 300)
                throw std::runtime_error("consumer gave up");
            ++taken;
        };
        EXPECT_THROW(StreamRows(jpeg, threads, failAt300), std::runtime_error);
        EXPECT_EQ(taken, 300);
    }
}

// libjpeg meets a second frame header where the data should go on: it fills the rest of the
// picture and stops with an error when it reads the marker. The error must not be lost on the
// helper thread.
TEST(StreamRows, DecoderErrorReachesTheCaller)
{
    std::vector<std::uint8_t> data = EncodeFixture(PhotoLikePicture(160, 480, 3, 3));
    data.resize(data.size() / 2);
    data.insert(data.end(), {0xFF, 0xC0, 0x00, 0x02});
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(data);
    for (int threads : {1, 2}) {
        int taken = 0;
        EXPECT_THROW(StreamRows(jpeg, threads, [&](const std::uint8_t*, std::int32_t) { ++taken; }), EJPEGError);
        EXPECT_LE(taken, 480);
    }
}

// Turned photos go row by row to their upright places: the picture AssignTo turns, in 24 bits,
// for every orientation (odd sizes, so that a wrong stride or a swapped axis shows).
TEST(DecodeUpright, IsTheTurnedPictureOfAssignToForEveryOrientation)
{
    for (int components : {3, 1}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::to_string(components) + " components, orientation " + std::to_string(orientation));
            FixtureOptions options;
            options.exif = ExifWithOrientation(orientation);
            TJPEGImage jpeg;
            jpeg.LoadFromMemory(EncodeFixture(PhotoLikePicture(91, 57, components, static_cast<unsigned>(orientation)), options));
            TBitmap expected;
            jpeg.AssignTo(expected);
            expected.SetPixelFormat(TPixelFormat::pf24bit);
            for (int threads : {1, 2}) {
                TBitmap upright;
                DecodeUpright(jpeg, upright, threads, TGreyPicture::colours);
                ASSERT_EQ(upright.PixelFormat(), TPixelFormat::pf24bit);
                ASSERT_EQ(upright.Width(), expected.Width());
                ASSERT_EQ(upright.Height(), expected.Height());
                for (int y = 0; y < upright.Height(); ++y)
                    ASSERT_EQ(std::memcmp(upright.ScanLine(y), expected.ScanLine(y), 3 * static_cast<std::size_t>(upright.Width())), 0)
                        << "row " << y << ", " << threads << " threads";
            }
        }
    }
}

// A photo whose data ends before its picture does is decoded as far as the data goes, and both
// roads say so on one thread or two: cut short on disk, or cut while it was read (a mapped file
// that shrinks reads as zeros from the cut on). A whole photo is never said to be cut short.
TEST(DecodingRoads, SayWhenTheDataEndedBeforeThePicture)
{
    for (const bool progressive : {false, true})
        for (const bool arithmetic : {false, true}) {
            FixtureOptions options;
            options.progressive = progressive;
            options.arithmetic = arithmetic;
            const std::vector<std::uint8_t> whole = EncodeFixture(PhotoLikePicture(240, 160, 3, 6), options);
            std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
            std::vector<std::uint8_t> zeroed = whole;
            std::fill(zeroed.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2), zeroed.end(), 0);
            const std::pair<const char*, const std::vector<std::uint8_t>*> files[] = {
                {"whole", &whole}, {"cut at half", &cut}, {"zeros from half on", &zeroed}};
            for (const auto& [name, data] : files) {
                SCOPED_TRACE(std::string(name) + ", progressive " + std::to_string(progressive) + ", arithmetic " +
                             std::to_string(arithmetic));
                const TPictureData expected = data == &whole ? TPictureData::whole : TPictureData::cutShort;
                TJPEGImage jpeg;
                jpeg.LoadFromMemory(*data);
                for (int threads : {1, 2}) {
                    int rows = 0;
                    EXPECT_EQ(StreamRows(jpeg, threads, [&](const std::uint8_t*, std::int32_t) { ++rows; }), expected);
                    EXPECT_EQ(rows, 160);
                    TBitmap upright;
                    EXPECT_EQ(DecodeUpright(jpeg, upright, threads, TGreyPicture::colours), expected);
                    EXPECT_EQ(upright.Height(), 160);
                }
            }
        }
}

} // namespace
} // namespace redumiro
