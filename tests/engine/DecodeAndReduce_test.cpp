// Decoding and reducing in one call, and whole files reduced that way, against the plain road:
// decode the whole picture, reduce it with the step-by-step reference, encode it.
#include "DecodeAndReduce.h"
#include "ReducePhotoFile.h"
#include "TempFolder.h"
#include "TJPEGImage.h"
#include "errors.h"
#include "files.h"
#include "jpeg_fixtures.h"
#include "reference_reduce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace redumiro {
namespace {

using testing::EncodeFixture;
using testing::ExifWithOrientation;
using testing::FixtureOptions;
using testing::FixturePicture;
using testing::PhotoLikePicture;

struct TPhotoCase {
    const char* name;
    int width, height, components;
    int orientation;  // 0: no EXIF block
    bool progressive;
    int maxWidth, maxHeight;
};

std::vector<std::uint8_t> Encode(const TPhotoCase& c)
{
    FixtureOptions options;
    options.progressive = c.progressive;
    if (c.components == 4)
        options.stored = JCS_YCCK;
    if (c.orientation)
        options.exif = ExifWithOrientation(c.orientation);
    return EncodeFixture(PhotoLikePicture(c.width, c.height, c.components, static_cast<unsigned>(c.width * 7 + c.height)), options);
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
    if (width > maxWidth) {
        height = TruncToInt32(static_cast<Extended>(height) * maxWidth / width);
        width = maxWidth;
    }
    if (height > maxHeight) {
        width = TruncToInt32(static_cast<Extended>(width) * maxHeight / height);
        height = maxHeight;
    }
    TBitmap reduced(width, height);
    reference::ReduceBitmap(decoded, reduced);
    TJPEGImage output;
    output.SetIccProfile(jpeg.IccProfile());
    output.Assign(reduced);
    const std::string path = folder + "/plain.jpg";
    output.SaveToFile(path);
    return ReadWholeFile(path);
}

class StreamedReduction : public ::testing::TestWithParam<TPhotoCase> {
protected:
    const testing::TempFolder temp_;
    const std::string folder_ = temp_.Path();
};

TEST_P(StreamedReduction, WritesTheSameBytesAsThePlainRoad)
{
    const TPhotoCase& c = GetParam();
    const std::vector<std::uint8_t> data = Encode(c);
    const std::string source = folder_ + "/source.jpg";
    WriteFileSafely(source, data.data(), data.size());
    const std::vector<std::uint8_t> expected = PlainRoad(data, c.maxWidth, c.maxHeight, folder_);
    for (int threads : {1, 2}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const std::string destination = folder_ + "/out" + std::to_string(threads) + ".jpg";
        TProgressBar bar;
        std::string error;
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
        const int width = std::min(jpeg.Width(), 533), height = std::min(jpeg.Height(), 401);
        TBitmap expectedPreview(width, height);
        reference::ReduceBitmap(expectedWorking, expectedPreview);

        TBitmap working, preview(width, height);
        TProgressBar bar;
        int steps = 0;
        bar.SetListener([&](const TProgressBar& b) { steps += b.Position() == steps + 1 ? 1 : 0; });
        const std::unique_ptr<TPhotoReader> reader = OpenPhoto(TPhotoSource(Encode(c)));
        DecodeAndReduce(*reader, preview, &bar, 0, &working);

        ASSERT_EQ(working.PixelFormat(), TPixelFormat::pf24bit);
        ASSERT_EQ(working.Width(), expectedWorking.Width());
        ASSERT_EQ(working.Height(), expectedWorking.Height());
        for (int y = 0; y < working.Height(); ++y)
            ASSERT_EQ(std::memcmp(working.ScanLine(y), expectedWorking.ScanLine(y), 3 * working.Width()), 0) << y;
        for (int y = 0; y < height; ++y)
            ASSERT_EQ(std::memcmp(preview.ScanLine(y), expectedPreview.ScanLine(y), 3 * width), 0) << y;
        const bool reduced = width != working.Width() || height != working.Height();
        EXPECT_EQ(steps, reduced ? working.Height() : 0);
    }
}

// A grey photo turned a quarter whose grey picture fits under the size cap but whose colour
// picture does not (27000 x 27000: 0.73 GB of grey, 2.2 GB of colour): the reduction needs the
// colour one, so it is refused by its size before anything is decoded, not as "Out of memory".
TEST(DecodeAndReduce, TurnedGreyPhotoWhoseColourPictureIsOverTheCapSaysItsSize)
{
    const testing::TempFolder folder;
    FixtureOptions options;
    options.exif = ExifWithOrientation(6);
    std::vector<std::uint8_t> data =
        testing::WithDeclaredSize(EncodeFixture(PhotoLikePicture(16, 16, 1, 3), options), 27000, 27000);
    data.insert(data.end() - 2, 3 << 20, 0x55);  // coded data enough for the picture, before its end
    const std::string source = folder.File("vertical.jpg");
    WriteFileSafely(source, data.data(), data.size());
    std::string error;
    EXPECT_FALSE(ReducePhotoFile(source, folder.File("copia.jpg"), 600, 400, nullptr, &error, 1));
    EXPECT_EQ(error, "La foto es demasiado grande: 27000 x 27000 píxeles");
    EXPECT_FALSE(FileExists(folder.File("copia.jpg")));
}

} // namespace
} // namespace redumiro
