// The EXIF block of every photo of the bad-input corpus, through what makes a copy's block: it
// ends quickly, and the block holds what the choice keeps of what could be read, no more.
#include "TBitmap.h"
#include "TJPEGImage.h"
#include "TempFolder.h"
#include "copy_metadata.h"
#include "corpus.h"
#include "errors.h"
#include "exiftool.h"

#include <gtest/gtest.h>

#include <set>

namespace redumiro::testing {
namespace {

class MetadataCorpus : public ::testing::TestWithParam<CorpusCase> {};

// Reads the photo's block and makes the copy's for each choice; "" when all went as promised.
std::string CheckCopyBlocks(const std::string& path)
{
    TJPEGImage photo;
    try {
        photo.LoadFromFile(path);
    } catch (const Exception&) {
        return "";  // no photo, no copy
    }
    const std::vector<std::uint8_t>& block = photo.ExifBlock();
    for (const TMetadataChoice choice : kMetadataChoices) {
        const std::string name = MetadataChoiceName(choice);
        const std::vector<std::uint8_t> payload = CopyExifPayload(block, choice, photo.Width(), photo.Height());
        const TExifFields kept = KeptFields(ReadExifFields(block), choice);
        if (payload != CopyExifPayload(block, choice, photo.Width(), photo.Height()))
            return name + ": the block differs from one run to the next";
        if (payload.size() > 65533)
            return name + ": the block is too large for a JPEG segment";
        if (kept == TExifFields{} ? !payload.empty() : ReadExifFields(payload) != kept)
            return name + ": the block does not hold what the choice keeps";
    }
    return "";
}

TEST_P(MetadataCorpus, CopyBlockHoldsWhatTheChoiceKeeps)
{
    const ChildResult run = RunInChild([&] { return CheckCopyBlocks(GetParam().Path()); }, kChildDeadline);
    ASSERT_TRUE(run.finished && !run.crashed) << run.Describe();
    EXPECT_EQ(run.report, "");
}

INSTANTIATE_TEST_SUITE_P(Corpus, MetadataCorpus, ::testing::ValuesIn(ReadCorpus()),
                         [](const ::testing::TestParamInfo<CorpusCase>& info) { return CaseName(info.param); });

// A copy with the widest choice of every photo that loads, all read in one run of exiftool:
// nothing but the copy's tags, no warning, whatever the photo's block held; and the cases made
// to show something do.
TEST(MetadataCorpusWithExiftool, CopiesHoldOnlyTheirTags)
{
    TempFolder folder;
    std::vector<std::string> names, paths;
    for (const CorpusCase& c : ReadCorpus()) {
        if (c.file.rfind("exif_", 0) != 0 && c.file != "good_baseline.jpg")
            continue;
        TJPEGImage photo;
        photo.LoadFromFile(c.Path());
        TJPEGImage copy;
        copy.SetExifPayload(CopyExifPayload(photo.ExifBlock(), TMetadataChoice::camera, 8, 6));
        copy.Assign(TBitmap(8, 6));
        names.push_back(c.file);
        paths.push_back(folder.File(c.file));
        copy.SaveToFile(paths.back());
    }
    ASSERT_GT(names.size(), 10u);
    std::set<std::string> allowed(kCopyDateTags.begin(), kCopyDateTags.end());
    allowed.insert(kCopyCameraTags.begin(), kCopyCameraTags.end());
    allowed.insert(kCopyOwnTags.begin(), kCopyOwnTags.end());
    const auto tags = ExiftoolTagsOfEach(paths);
    std::map<std::string, std::map<std::string, std::string>> copies;
    for (std::size_t i = 0; i < names.size(); ++i) {
        copies[names[i]] = tags[i];
        for (const auto& [tag, value] : tags[i]) {
            const bool metadata = !tag.starts_with("File:") && !tag.starts_with("Composite:") &&
                                  !tag.starts_with("JFIF:") && tag != "ExifTool:ExifToolVersion";
            EXPECT_TRUE(!metadata || allowed.contains(tag)) << names[i] << ": " << tag << "=" << value;
        }
    }
    const auto& phone = copies.at("exif_phone.jpg");
    EXPECT_EQ(phone.at("EXIF:ExifIFD:DateTimeOriginal"), "2023:07:14 18:05:09");
    EXPECT_EQ(phone.at("EXIF:ExifIFD:OffsetTimeOriginal"), "+02:00");
    EXPECT_EQ(phone.at("EXIF:ExifIFD:SubSecTimeOriginal"), "123");
    EXPECT_EQ(phone.at("EXIF:IFD0:Model"), "Pixel 7");
    EXPECT_EQ(copies.at("exif_camera_big_endian.jpg").at("EXIF:ExifIFD:FNumber"), "5.6");
    EXPECT_EQ(copies.at("exif_links_loop.jpg").at("EXIF:ExifIFD:DateTimeOriginal"), "2023:07:14 18:05:09");
    for (const char* nothing : {"exif_dates_not_dates.jpg", "exif_outside_the_block.jpg", "exif_wrong_types.jpg",
                                "exif_no_tiff.jpg", "good_baseline.jpg"})
        EXPECT_FALSE(HasTagIn(copies.at(nothing), "EXIF:")) << nothing;
}

} // namespace
} // namespace redumiro::testing
