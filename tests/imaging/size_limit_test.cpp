// The quality search under a file-size limit: its rule on made-up size curves (monotonic or
// not), its encode count, and the real encoder's files: measured to fit, the same on every run
// and thread, a clear failure when even quality 1 is too large.
#include "clear_message.h"
#include "jpeg_fixtures.h"
#include "size_limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace redumiro {
namespace {

using testing::DecodeJpeg;
using testing::EncodeFixture;
using testing::PhotoLikePicture;

// A made-up encoder: the "file" at each quality is that many bytes, each byte the quality, and
// every call is recorded.
struct FakeEncoder {
    std::vector<std::uint64_t> sizes;  // index = quality, 1 to 100
    std::map<int, int> calls;          // quality -> times encoded

    std::vector<std::uint8_t> operator()(int quality)
    {
        EXPECT_GE(quality, 1);
        EXPECT_LT(quality, static_cast<int>(sizes.size()));
        ++calls[quality];
        return std::vector<std::uint8_t>(sizes.at(quality), static_cast<std::uint8_t>(quality));
    }
    TEncodeAt Hook()
    {
        return [this](int quality) { return (*this)(quality); };
    }
};

// Sizes that grow with the quality: 1000 + 10 q bytes.
std::vector<std::uint64_t> Growing()
{
    std::vector<std::uint64_t> sizes(101);
    for (int q = 1; q <= 100; ++q)
        sizes[q] = 1000 + 10 * q;
    return sizes;
}

// Sizes that mostly grow but go up and down by up to `wobble` bytes between neighbours, drawn
// from `seed`, with a few large spikes.
std::vector<std::uint64_t> Wobbly(std::uint32_t seed, int wobble)
{
    std::vector<std::uint64_t> sizes(101);
    std::uint32_t state = seed;
    for (int q = 1; q <= 100; ++q) {
        state = state * 1664525u + 1013904223u;
        const int noise = static_cast<int>(state >> 16) % (2 * wobble + 1) - wobble;
        sizes[q] = static_cast<std::uint64_t>(2000 + 20 * q + noise + ((state >> 8) % 17 == 0 ? 600 : 0));
    }
    return sizes;
}

TEST(EncodeWithinLimit, FindsTheHighestFittingQualityOnGrowingSizes)
{
    const struct {
        const char* name;
        int quality;
        std::uint64_t limit;
        int found;
    } cases[] = {
        {"chosen quality fits", 90, 1000000, 90},
        {"chosen quality fits exactly", 90, 1900, 90},
        {"one byte short of the chosen quality", 90, 1899, 89},
        {"between qualities", 90, 1455, 45},
        {"on a quality's size: at most the limit fits", 90, 1450, 45},
        {"only quality 1", 90, 1010, 1},
        {"quality 100", 100, 1995, 99},
        {"quality 1 chosen", 1, 1010, 1},
        {"quality 2 chosen", 2, 1015, 1},
    };
    for (const auto& c : cases) {
        FakeEncoder encoder{Growing(), {}};
        const TLimitedJpeg found = EncodeWithinLimit(c.quality, c.limit, encoder.Hook());
        EXPECT_EQ(found.quality, c.found) << c.name;
        EXPECT_EQ(found.data, encoder(c.found)) << c.name;
    }
}

// Whatever the sizes do: the file returned was measured to fit, the quality above it was measured
// not to, nothing above the chosen quality is tried, never more than seven encodes, and the
// failure comes only once quality 1 was measured too large.
TEST(EncodeWithinLimit, KeepsItsPromisesOnSizesThatGoUpAndDown)
{
    int mostEncodes = 0;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        const std::vector<std::uint64_t> sizes = Wobbly(seed, seed % 2 ? 15 : 60);
        for (int quality = 1; quality <= 100; ++quality) {
            for (std::uint64_t limit : {1500ull, 2020ull, 2500ull, 2900ull, 3000ull, 3700ull, 5000ull}) {
                const std::string where = "seed " + std::to_string(seed) + ", quality " + std::to_string(quality) +
                                          ", limit " + std::to_string(limit);
                FakeEncoder encoder{sizes, {}};
                int encodes = 0;
                try {
                    const TLimitedJpeg found = EncodeWithinLimit(quality, limit, encoder.Hook());
                    encodes = found.encodes;
                    ASSERT_GE(found.quality, 1) << where;
                    ASSERT_LE(found.quality, quality) << where;
                    EXPECT_LE(found.data.size(), limit) << where;
                    EXPECT_EQ(found.data, std::vector<std::uint8_t>(sizes[found.quality], found.quality)) << where;
                    EXPECT_TRUE(encoder.calls.contains(found.quality)) << where;
                    if (found.quality < quality) {
                        EXPECT_TRUE(encoder.calls.contains(found.quality + 1)) << where;
                        EXPECT_GT(sizes[found.quality + 1], limit) << where;
                    }
                } catch (const EFileSizeLimit& e) {
                    encodes = static_cast<int>(encoder.calls.size());
                    EXPECT_TRUE(encoder.calls.contains(1)) << where;
                    EXPECT_GT(sizes[1], limit) << where;
                    EXPECT_EQ(e.LeastSize(), sizes[1]) << where;
                    EXPECT_EQ(e.Limit(), limit) << where;
                }
                int calls = 0;
                for (const auto& [q, times] : encoder.calls) {
                    EXPECT_LE(q, quality) << where;
                    EXPECT_EQ(times, 1) << where << ": quality " << q << " encoded again";
                    calls += times;
                }
                EXPECT_EQ(encodes, calls) << where;
                EXPECT_LE(encodes, std::bit_width(static_cast<unsigned>(quality))) << where;  // ceil(log2(q + 1))
                mostEncodes = std::max(mostEncodes, encodes);
            }
        }
    }
    EXPECT_EQ(mostEncodes, kMostLimitEncodes);
}

TEST(EncodeWithinLimit, NoLimitIsOneEncodeAtTheChosenQuality)
{
    for (int quality : {1, 57, 90, 100}) {
        FakeEncoder encoder{Growing(), {}};
        const TLimitedJpeg found = EncodeWithinLimit(quality, kNoSizeLimit, encoder.Hook());
        EXPECT_EQ(found.quality, quality);
        EXPECT_EQ(found.encodes, 1);
        EXPECT_EQ(encoder.calls, (std::map<int, int>{{quality, 1}}));
        EXPECT_EQ(found.data.size(), 1000u + 10 * quality);
    }
}

// Hard-edged squares of 4 pixels: sizes that go down as well as up from one quality to the next.
TBitmap Checkers()
{
    TBitmap bitmap(300, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 900; ++x)
            bitmap.ScanLine(y)[x] = (x / 12 + y / 4) % 2 ? 255 : 0;
    return bitmap;
}

// A photo-like copy as the reduction would give it, with an EXIF block and an ICC profile.
class JpegWithinLimit : public ::testing::Test {
protected:
    JpegWithinLimit() : picture_(DecodeJpeg(EncodeFixture(PhotoLikePicture(600, 400, 3, 23)))) {}

    TJPEGImage Copy(int quality = kDefaultJpegQuality) const { return CopyOf(picture_, quality); }
    std::size_t SizeAt(int quality) const { return Copy(quality).SaveToMemory().size(); }

    static TJPEGImage CopyOf(const TBitmap& picture, int quality)
    {
        TJPEGImage image;
        image.Assign(picture);
        image.SetExifPayload(testing::ExifWithOrientation(1));
        image.SetIccProfile(std::vector<std::uint8_t>(3000, 0x5A));
        image.SetCompressionQuality(quality);
        return image;
    }

    TBitmap picture_;
};

TEST_F(JpegWithinLimit, NoLimitAtNinetyIsTheEncodersOwnFile)
{
    TJPEGImage image = Copy();
    const TLimitedJpeg found = EncodeWithinLimit(image, kNoSizeLimit);
    EXPECT_EQ(found.data, Copy().SaveToMemory());
    EXPECT_EQ(found.quality, 90);
    EXPECT_EQ(found.encodes, 1);
}

// On the photo and on a picture whose sizes go up and down: the whole file found fits, it is the
// encoder's own at the quality found, and the quality above does not fit.
TEST_F(JpegWithinLimit, WholeFileFitsAndTheQualityAboveDoesNot)
{
    for (const TBitmap& picture : {picture_, Checkers()}) {
        std::vector<std::size_t> sizes(101);
        for (int q = 1; q <= 100; ++q)
            sizes[q] = CopyOf(picture, q).SaveToMemory().size();
        std::vector<std::uint64_t> limits = {sizes[90], sizes[90] - 1, (sizes[30] + sizes[90]) / 2, sizes[30], sizes[1]};
        // Where a higher quality gives a smaller file: limits at both sizes.
        for (int q = 2; q <= 90; ++q)
            if (sizes[q] < sizes[q - 1]) {
                limits.push_back(sizes[q]);
                limits.push_back(sizes[q - 1]);
            }
        if (picture.Width() == 300) {
            ASSERT_GT(limits.size(), 5u) << "the checkers' sizes never went down: the case is not tried";
        }
        for (std::uint64_t limit : limits) {
            TJPEGImage image = CopyOf(picture, 90);
            const TLimitedJpeg found = EncodeWithinLimit(image, limit);
            EXPECT_LE(found.data.size(), limit);
            EXPECT_LE(found.encodes, kMostLimitEncodes);
            EXPECT_EQ(image.CompressionQuality(), found.quality);
            EXPECT_EQ(found.data, CopyOf(picture, found.quality).SaveToMemory()) << "limit " << limit;
            EXPECT_EQ(testing::InspectJpeg(found.data).icc, std::vector<std::uint8_t>(3000, 0x5A));
            if (found.quality < 90) {
                EXPECT_GT(sizes[found.quality + 1], limit) << "limit " << limit;
            }
        }
    }
    TJPEGImage image = Copy();
    EXPECT_EQ(EncodeWithinLimit(image, SizeAt(90)).quality, 90);
    image = Copy();
    EXPECT_LT(EncodeWithinLimit(image, SizeAt(90) - 1).quality, 90);
}

TEST_F(JpegWithinLimit, SameFileOnEveryRunAndThread)
{
    const std::uint64_t limit = (SizeAt(40) + SizeAt(80)) / 2;
    TJPEGImage image = Copy();
    const TLimitedJpeg first = EncodeWithinLimit(image, limit);
    image = Copy();
    EXPECT_EQ(EncodeWithinLimit(image, limit).data, first.data);

    std::vector<std::vector<std::uint8_t>> files(4);
    std::vector<std::thread> threads;
    for (auto& file : files)
        threads.emplace_back([&, limit] {
            TJPEGImage own = Copy();
            file = EncodeWithinLimit(own, limit).data;
        });
    for (auto& thread : threads)
        thread.join();
    for (const auto& file : files)
        EXPECT_EQ(file, first.data);
}

TEST_F(JpegWithinLimit, QualityOneTooLargeFailsWithBothSizes)
{
    const std::uint64_t least = SizeAt(1);
    TJPEGImage image = Copy(75);
    try {
        EncodeWithinLimit(image, least - 1);
        FAIL() << "no error raised";
    } catch (const EFileSizeLimit& e) {
        EXPECT_EQ(e.LeastSize(), least);
        EXPECT_EQ(e.Limit(), least - 1);
        EXPECT_EQ(std::string(e.what()),
                  "La foto no cabe en " + std::to_string(least - 1) + " bytes: a calidad 1 ocupa " +
                      std::to_string(least) + " bytes");
        EXPECT_TRUE(testing::IsClearMessage(e.what()));
    }
    EXPECT_EQ(image.CompressionQuality(), 75);
}

TEST(EFileSizeLimit, MessageInPeoplesUnits)
{
    EXPECT_STREQ(EFileSizeLimit(200000, 245123).what(), "La foto no cabe en 200 kB: a calidad 1 ocupa 245,1 kB");
    EXPECT_STREQ(EFileSizeLimit(500, 1500).what(), "La foto no cabe en 500 bytes: a calidad 1 ocupa 1,5 kB");
    // Never "no cabe en 200 kB: ocupa 200 kB".
    EXPECT_STREQ(EFileSizeLimit(200000, 200040).what(),
                 "La foto no cabe en 200000 bytes: a calidad 1 ocupa 200040 bytes");
}

} // namespace
} // namespace redumiro
