// Every case of the bad-input corpus of PNG, WebP, HEIC and AVIF through the common reader and
// through the file road, in a child process with a deadline: each ends as the corpus says, with a picture of the size it
// describes or a clear message, never a crash or a runaway.
#include "PhotoReader.h"
#include "ReducePhotoFile.h"
#include "TempFolder.h"
#include "clear_message.h"
#include "corpus.h"
#include "errors.h"
#include "files.h"
#include "photo_corpus.h"
#include "photo_fixtures.h"

#include <gtest/gtest.h>

#include <iostream>

namespace redumiro::testing {
namespace {

class PhotoCorpusTest : public ::testing::TestWithParam<PhotoCorpusCase> {};

TEST_P(PhotoCorpusTest, ReadsOrFailsClearlyAndQuickly)
{
    const PhotoCorpusCase& c = GetParam();
    const std::vector<std::uint8_t> bytes = c.make();
    const ChildResult run = RunInChild(
        [&]() -> std::string {
            try {
                const std::unique_ptr<TPhotoReader> reader = OpenPhoto(TPhotoSource(bytes));
                TBitmap picture;
                reader->Decode(picture, 1);
                if (picture.Width() != reader->Info().width || picture.Height() != reader->Info().height)
                    return "?the picture is not the size its reader described";
                return "1";
            } catch (const Exception& e) {
                return std::string("0") + e.what();
            }
        },
        kChildDeadline);
    ASSERT_TRUE(run.finished && !run.crashed) << run.Describe();
    ASSERT_FALSE(run.report.empty());
    ASSERT_NE(run.report[0], '?') << run.report;
    const bool decoded = run.report[0] == '1';
    const std::string message = run.report.substr(1);
    if (c.outcome != PhotoOutcome::either) {
        ASSERT_EQ(decoded, c.outcome == PhotoOutcome::decoded) << "\"" << message << "\"";
    }
    if (!decoded) {
        EXPECT_TRUE(MatchesExpected(message, c.message)) << "\"" << message << "\", expected \"" << c.message << "\"";
    }
    std::cout << "[ time     ] " << run.elapsed.count() << " ms\n";
}

// The file road on the same files: a picture that decodes gives a copy, one that does not gives
// the reader's message and leaves no file behind.
TEST_P(PhotoCorpusTest, ReducePhotoFileWritesOrFailsClearlyAndLeavesNothing)
{
    const PhotoCorpusCase& c = GetParam();
    const TempFolder folder;
    const std::string source = folder.File(c.file);
    const std::string destination = folder.File("copia.jpg");
    WriteBytes(source, c.make());
    const ChildResult run = RunInChild(
        [&]() -> std::string {
            std::string error;
            const bool written = ReducePhotoFile(source, destination, 600, 400, nullptr, &error, 0);
            return (written ? "1" : "0") + error;
        },
        kChildDeadline);
    ASSERT_TRUE(run.finished && !run.crashed) << run.Describe();
    ASSERT_FALSE(run.report.empty());
    const bool written = run.report[0] == '1';
    const std::string message = run.report.substr(1);
    if (c.outcome != PhotoOutcome::either) {
        ASSERT_EQ(written, c.outcome == PhotoOutcome::decoded) << "\"" << message << "\"";
    }
    EXPECT_EQ(FileExists(destination), written);
    if (!written) {
        EXPECT_TRUE(IsClearMessage(message)) << message;
        EXPECT_TRUE(MatchesExpected(message, c.message)) << "\"" << message << "\", expected \"" << c.message << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(PhotoCorpus, PhotoCorpusTest, ::testing::ValuesIn(PhotoCorpus()),
                         [](const ::testing::TestParamInfo<PhotoCorpusCase>& info) { return TestName(info.param.file); });

} // namespace
} // namespace redumiro::testing
