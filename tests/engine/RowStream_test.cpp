// Rows streamed from the decoder, and whole files reduced from them, against the plain road:
// decode the whole picture, reduce it with the step-by-step reference, encode it.
#include "DecodeAndReduce.h"
#include "ReducePhotoFile.h"
#include "TJPEGImage.h"
#include "errors.h"
#include "files.h"
#include "jpeg_fixtures.h"
#include "jpeg_rows.h"
#include "reference_reduce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <vector>

namespace redumiro {
namespace {

namespace fs = std::filesystem;
using testing::EncodeFixture;
using testing::ExifWithOrientation;
using testing::FixtureOptions;
using testing::FixturePicture;

// Photo-like samples: gradients, a hard edge and grain, so that every channel and row differs.
FixturePicture Photo(int width, int height, int components, unsigned seed)
{
    // The samples vector starts empty and is sized here to width × height × components bytes, one
    // byte per channel. For 1283 × 947 × 3 that is 3,645,003 bytes; the size_t cast keeps the
    // product out of int arithmetic.
    FixturePicture picture{width, height, components, {}};
    picture.samples.resize(static_cast<std::size_t>(width) * height * components);
    // The same seed always yields the same picture, so a fixture can be rebuilt identically.
    unsigned state = seed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                // This linear congruential step advances once per channel sample. Its top four
                // bits (state >> 28, 0 to 15) are the grain added below.
                state = state * 1664525u + 1013904223u;
                // Columns past the first third get +60, which gives the hard edge.
                const int edge = x > width / 3 ? 60 : 0;
                // The horizontal gradient is steeper for each later channel, so channels differ.
                // For width 91, x 45 and c 1: 45 × 2 × 255 / 91 = 252, plus 60 for the edge, is
                // 312 before the grain. Modulo 256 that wraps to 56 plus the grain.
                const int value = (x * (c + 1) * 255 / width + y * 128 / height + edge + (state >> 28)) % 256;
                // Samples are interleaved pixel by pixel: index (y × width + x) × components + c.
                picture.samples[(static_cast<std::size_t>(y) * width + x) * components + c] =
                    static_cast<std::uint8_t>(value);
            }
    return picture;
}

struct TPhotoCase {
    const char* name;
    int width, height, components;
    int orientation;  // 0: no EXIF block
    bool progressive;
    // This box is what ReducePhotoFile and PlainRoad fit the photo into. The DecodeAndReduce cases
    // set it to 0 because Encode never reads it.
    int maxWidth, maxHeight;
};

std::vector<std::uint8_t> Encode(const TPhotoCase& c)
{
    FixtureOptions options;
    options.progressive = c.progressive;
    // Four-component photos are stored as YCCK; other counts keep the fixture's default colour
    // space.
    if (c.components == 4)
        options.stored = JCS_YCCK;
    // An orientation of 0 adds no EXIF block. Any other value embeds that orientation tag.
    if (c.orientation)
        options.exif = ExifWithOrientation(c.orientation);
    // The seed is width × 7 + height, so each size gets its own grain. For 1283 × 947 the seed is
    // 9928.
    return EncodeFixture(Photo(c.width, c.height, c.components, static_cast<unsigned>(c.width * 7 + c.height)), options);
}

// What the program wrote before rows were streamed: whole picture, plain reduction, encoder.
std::vector<std::uint8_t> PlainRoad(const std::vector<std::uint8_t>& data, int maxWidth, int maxHeight,
                                    const std::string& folder)
{
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(data);
    TBitmap decoded;
    jpeg.AssignTo(decoded);
    // FitWithinBox's two steps, worked out independently: width first, then height.
    std::int32_t width = decoded.Width(), height = decoded.Height();
    // For 1283 × 947 in a 600 × 400 box, this step gives height 947 × 600 / 1283 = 442.8,
    // truncated to 442, and width 600.
    if (width > maxWidth) {
        height = static_cast<std::int32_t>(static_cast<long double>(height) * maxWidth / width);
        width = maxWidth;
    }
    // Continuing that example, 442 > 400, so width becomes 600 × 400 / 442 = 542.98, truncated to
    // 542. The result is 542 × 400. The long double keeps the product from overflowing int32, and
    // the cast truncates toward zero.
    if (height > maxHeight) {
        width = static_cast<std::int32_t>(static_cast<long double>(width) * maxHeight / height);
        height = maxHeight;
    }
    TBitmap reduced(width, height);
    reference::ReduceBitmap(decoded, reduced);
    TJPEGImage output;
    // The reduced file carries the source's ICC profile, so the streamed road must carry it too
    // for the bytes to match.
    output.SetIccProfile(jpeg.IccProfile());
    output.Assign(reduced);
    const std::string path = folder + "/plain.jpg";
    // The picture is written to disk and read back, so the comparison covers the exact bytes of a
    // saved file.
    output.SaveToFile(path);
    return ReadWholeFile(path);
}

class StreamedReduction : public ::testing::TestWithParam<TPhotoCase> {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, which is why the string's own buffer is passed.
        std::string pattern = (fs::temp_directory_path() / "redumiro-stream-XXXXXX").string();
        // If no folder can be made, this assertion stops the test before any file is written.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override
    {
        // The error_code overload reports failures instead of throwing, so clean-up cannot fail a
        // finished test.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string folder_;
};

TEST_P(StreamedReduction, WritesTheSameBytesAsThePlainRoad)
{
    const TPhotoCase& c = GetParam();
    const std::vector<std::uint8_t> data = Encode(c);
    const std::string source = folder_ + "/source.jpg";
    WriteFileSafely(source, data.data(), data.size());
    // The reference bytes are made once and compared against every thread count below.
    const std::vector<std::uint8_t> expected = PlainRoad(data, c.maxWidth, c.maxHeight, folder_);
    // One thread and two threads must both write files byte-identical to the plain road.
    for (int threads : {1, 2}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const std::string destination = folder_ + "/out" + std::to_string(threads) + ".jpg";
        TProgressBar bar;
        std::string error;
        // On failure, the message ReducePhotoFile filled in is printed.
        ASSERT_TRUE(ReducePhotoFile(source, destination, c.maxWidth, c.maxHeight, &bar, &error, threads)) << error;
        EXPECT_TRUE(ReadWholeFile(destination) == expected);
    }
}

// Sizes the 600 x 400 box shrinks by odd factors, grey and four-component data, progressive
// files (decoded from a whole-picture coefficient buffer), EXIF turns (decoded whole), and a
// photo that already fits.
INSTANTIATE_TEST_SUITE_P(
    Photos, StreamedReduction,
    ::testing::Values(TPhotoCase{"colour_odd_size", 1283, 947, 3, 0, false, 600, 400},
                      TPhotoCase{"colour_many_batches_tall", 611, 1733, 3, 0, false, 600, 400},
                      TPhotoCase{"grey_palette", 1001, 777, 1, 0, false, 600, 400},
                      TPhotoCase{"ycck_four_components", 803, 602, 4, 0, false, 600, 400},
                      TPhotoCase{"progressive", 1200, 901, 3, 0, true, 600, 400},
                      TPhotoCase{"grey_progressive", 905, 611, 1, 0, true, 300, 200},
                      TPhotoCase{"turned_a_quarter", 1024, 700, 3, 6, false, 600, 400},
                      TPhotoCase{"turned_half", 1024, 700, 3, 3, false, 600, 400},
                      TPhotoCase{"grey_transposed", 977, 651, 1, 5, false, 600, 400},
                      TPhotoCase{"exif_upright", 1024, 700, 3, 1, false, 600, 400},
                      TPhotoCase{"fits_already", 590, 391, 3, 0, false, 600, 400},
                      TPhotoCase{"one_row_band", 1600, 17, 3, 0, false, 600, 400},
                      TPhotoCase{"tiny_box", 731, 529, 3, 0, false, 3, 3}),
    [](const ::testing::TestParamInfo<TPhotoCase>& info) { return info.param.name; });

// Rows the consumer sees, gathered into one 24-bit picture.
struct TGathered {
    TBitmap picture;
    std::vector<std::int32_t> order;
    TRowConsumer Consumer()
    {
        // The lambda captures this, so the TGathered must outlive the consumer and must not move
        // while rows arrive.
        return [this](const std::uint8_t* row, std::int32_t index) {
            order.push_back(index);
            // Each row arrives as 24-bit pixels, 3 × width bytes, and is copied to the scan line
            // of its index.
            std::memcpy(picture.ScanLine(index), row, 3 * static_cast<std::size_t>(picture.Width()));
        };
    }
};

TEST(StreamRows, RowsAreTheDecodedPictureInOrderWithAndWithoutOverlap)
{
    for (int components : {3, 1, 4}) {
        SCOPED_TRACE(std::to_string(components) + " components");
        FixtureOptions options;
        // Four-component photos are stored as CMYK here, unlike Encode's YCCK.
        options.stored = components == 4 ? JCS_CMYK : JCS_UNKNOWN;
        TJPEGImage jpeg;
        jpeg.LoadFromMemory(EncodeFixture(Photo(333, 203, components, 9), options));
        TBitmap whole;
        jpeg.AssignTo(whole);
        // The whole picture is converted to 24 bits so its scan lines compare byte for byte with
        // the streamed rows.
        whole.SetPixelFormat(TPixelFormat::pf24bit);
        for (bool overlap : {false, true}) {
            TGathered gathered{TBitmap(333, 203), {}};
            // The second argument is 2 when decoding overlaps the consumer and 1 when it does not.
            // Both modes must deliver identical rows.
            StreamRows(jpeg, overlap ? 2 : 1, gathered.Consumer());
            // Exactly 203 calls are expected, with the check below requiring the k-th call to
            // carry index k. Together these mean each row arrives once, top to bottom.
            ASSERT_EQ(gathered.order.size(), 203u);
            for (std::int32_t row = 0; row < 203; ++row) {
                ASSERT_EQ(gathered.order[static_cast<std::size_t>(row)], row);
                ASSERT_EQ(std::memcmp(gathered.picture.ScanLine(row), whole.ScanLine(row), 3 * 333), 0)
                    << "row " << row << (overlap ? " overlapped" : "");
            }
        }
    }
}

TEST(StreamRows, KeptPictureIsWhatAssignToDecodes)
{
    for (int components : {3, 1}) {
        TJPEGImage jpeg;
        jpeg.LoadFromMemory(EncodeFixture(Photo(257, 190, components, 4)));
        TBitmap expected;
        jpeg.AssignTo(expected);
        TBitmap kept;
        int rows = 0;
        // The kept bitmap is requested alongside the stream; the consumer only counts rows.
        StreamRows(jpeg, 2, [&](const std::uint8_t*, std::int32_t) { ++rows; }, &kept);
        EXPECT_EQ(rows, 190);
        // Pixel format, palette and full stride must all match, so grey photos keep AssignTo's own
        // form rather than 24 bits.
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
    jpeg.LoadFromMemory(EncodeFixture(Photo(200, 600, 3, 2)));
    for (bool overlap : {false, true}) {
        int taken = 0;
        // This consumer throws on row 300 of 600, after taking rows 0 to 299.
        auto failAt300 = [&](const std::uint8_t*, std::int32_t row) {
            if (row == 300)
                throw std::runtime_error("consumer gave up");
            ++taken;
        };
        // EXPECT_THROW can only finish if StreamRows returns, so a decoder left waiting would hang
        // the test here.
        EXPECT_THROW(StreamRows(jpeg, overlap ? 2 : 1, failAt300), std::runtime_error);
        EXPECT_EQ(taken, 300);
    }
}

// libjpeg meets a second frame header where the data should go on: it fills the rest of the
// picture and stops with an error when it reads the marker. The error must not be lost on the
// helper thread.
TEST(StreamRows, DecoderErrorReachesTheCaller)
{
    std::vector<std::uint8_t> data = EncodeFixture(Photo(160, 480, 3, 3));
    // Half the data is cut off, and a frame header marker with a length field of 2 is appended
    // where scan data should continue.
    data.resize(data.size() / 2);
    data.insert(data.end(), {0xFF, 0xC0, 0x00, 0x02});
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(data);
    for (bool overlap : {false, true}) {
        int taken = 0;
        // Whatever rows were delivered, the decoder's EJPEGError must come out of StreamRows in
        // both modes.
        EXPECT_THROW(StreamRows(jpeg, overlap ? 2 : 1, [&](const std::uint8_t*, std::int32_t) { ++taken; }), EJPEGError);
        // No more rows than the picture's 480 may be delivered.
        EXPECT_LE(taken, 480);
    }
}

// Turned photos go row by row to their upright places: the picture AssignTo turns, in 24 bits,
// for every orientation (odd sizes, so that a wrong stride or a swapped axis shows).
TEST(DecodeUpright, IsTheTurnedPictureOfAssignToForEveryOrientation)
{
    for (int components : {3, 1}) {
        // All eight EXIF orientations are tried on a 91 × 57 photo, so a swapped width and height
        // would show.
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::to_string(components) + " components, orientation " + std::to_string(orientation));
            FixtureOptions options;
            options.exif = ExifWithOrientation(orientation);
            TJPEGImage jpeg;
            jpeg.LoadFromMemory(EncodeFixture(Photo(91, 57, components, static_cast<unsigned>(orientation)), options));
            TBitmap expected;
            jpeg.AssignTo(expected);
            expected.SetPixelFormat(TPixelFormat::pf24bit);
            for (bool overlap : {false, true}) {
                TBitmap upright;
                DecodeUpright(jpeg, upright, overlap ? 2 : 1, TGreyPicture::colours);
                // DecodeUpright always yields 24 bits, even for grey sources, matching the
                // converted AssignTo picture.
                ASSERT_EQ(upright.PixelFormat(), TPixelFormat::pf24bit);
                ASSERT_EQ(upright.Width(), expected.Width());
                ASSERT_EQ(upright.Height(), expected.Height());
                for (int y = 0; y < upright.Height(); ++y)
                    ASSERT_EQ(std::memcmp(upright.ScanLine(y), expected.ScanLine(y), 3 * static_cast<std::size_t>(upright.Width())), 0)
                        << "row " << y << (overlap ? " overlapped" : "");
            }
        }
    }
}

// The window's load: the working bitmap and the first preview as the plain road makes them.
TEST(DecodeAndReduce, KeepsTheDecodedPictureAndGivesItsReductionWithTheBarStepped)
{
    const TPhotoCase cases[] = {
        {"colour", 1203, 801, 3, 0, false, 0, 0}, {"grey", 997, 640, 1, 0, false, 0, 0},
        {"turned", 800, 1201, 3, 8, false, 0, 0}, {"grey_turned", 801, 603, 1, 6, false, 0, 0},
        {"fits", 300, 200, 3, 0, false, 0, 0},
    };
    for (const TPhotoCase& c : cases) {
        SCOPED_TRACE(c.name);
        TJPEGImage jpeg;
        jpeg.LoadFromMemory(Encode(c));
        TBitmap expectedWorking;
        jpeg.AssignTo(expectedWorking);
        // The preview box is 533 × 401. The "fits" case, 300 × 200, keeps its size, so it is not
        // reduced.
        const int width = std::min(jpeg.Width(), 533), height = std::min(jpeg.Height(), 401);
        TBitmap expectedPreview(width, height);
        reference::ReduceBitmap(expectedWorking, expectedPreview);

        TBitmap working, preview(width, height);
        TProgressBar bar;
        int steps = 0;
        // The listener counts a step only when the bar's position is exactly one past the count.
        // Skipped or repeated positions therefore stop the count from growing.
        bar.SetListener([&](const TProgressBar& b) { steps += b.Position() == steps + 1 ? 1 : 0; });
        DecodeAndReduce(jpeg, preview, &bar, 0, &working);

        ASSERT_EQ(working.PixelFormat(), TPixelFormat::pf24bit);
        ASSERT_EQ(working.Width(), expectedWorking.Width());
        ASSERT_EQ(working.Height(), expectedWorking.Height());
        for (int y = 0; y < working.Height(); ++y)
            ASSERT_EQ(std::memcmp(working.ScanLine(y), expectedWorking.ScanLine(y), 3 * working.Width()), 0) << y;
        for (int y = 0; y < height; ++y)
            ASSERT_EQ(std::memcmp(preview.ScanLine(y), expectedPreview.ScanLine(y), 3 * width), 0) << y;
        const bool reduced = width != working.Width() || height != working.Height();
        // A reduced preview must step the bar once per working row; "colour" (1203 × 801) gives
        // 801 steps. An unreduced one must not move the bar at all.
        EXPECT_EQ(steps, reduced ? working.Height() : 0);
    }
}

} // namespace
} // namespace redumiro
