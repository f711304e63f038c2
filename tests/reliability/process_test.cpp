// Faults that need a process of their own: the disk filling up in the middle of a folder run,
// and the error paths of the JPEG reader checked for leaks over many rounds.
#include "FolderCommand.h"
#include "ReducePhotoFile.h"
#include "TBitmap.h"
#include "TJPEGImage.h"
#include "corpus.h"
#include "folder_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>

#include <malloc.h>
#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace redumiro::testing {
namespace {

using Strings = std::vector<std::string>;

// A photo of noise: its reduced copy stays large however it is compressed.
void NoisePhoto(const std::string& path, int width, int height)
{
    std::mt19937 random(9);
    TBitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < 3 * width; ++x)
            row[x] = static_cast<std::uint8_t>(random());
    }
    TJPEGImage jpeg;
    jpeg.Assign(bitmap);
    jpeg.SaveToFile(path);
}

// The disk fills while the second photo is written (a file-size limit in a child process, with
// SIGXFSZ ignored so that the write fails instead of killing the process): the run stops at
// that photo, the copy of the first stays whole, the old copy of the second is untouched, and no
// temporary file is left behind.
TEST(DiskFull, FolderRunStopsAtThePhotoThatDoesNotFitAndKeepsTheRest)
{
    PhotoFolder photos;
    photos.Photo("a.jpg", 120, 80);
    NoisePhoto(photos.Path("b.jpg"), 1200, 800);
    photos.Photo("c.jpg", 120, 80);
    photos.Folder("redumiro_600x400");
    const std::string output = photos.Path("redumiro_600x400");
    std::ofstream(output + "/b.jpg", std::ios::binary) << "copia de la vez anterior";

    const ChildResult run = RunInChild(
        [&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{64 * 1024, 64 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            TProgressBar files, rows;
            const TPhotoListRun result =
                ReducePhotoList({"a.jpg", "b.jpg", "c.jpg"}, photos.Path(), output, 600, 400, files, &rows);
            return result.failedPhoto.value_or("(none)") + "|" + std::to_string(files.Position()) + "|" +
                   std::to_string(result.written);
        },
        kChildDeadline);

    ASSERT_TRUE(run.finished && !run.crashed) << run.Describe();
    EXPECT_EQ(run.report, "b.jpg|1|1") << "the photo the run stopped at, the files bar, the count";
    EXPECT_EQ(EntriesOf(output), (Strings{"a.jpg", "b.jpg"}));
    EXPECT_EQ(JpegSize(output + "/a.jpg"), std::make_pair(120, 80));
    EXPECT_EQ(Content(output + "/b.jpg"), "copia de la vez anterior");
}

// Reads and reduces one corpus file, whatever the outcome.
void ReadAndReduce(const CorpusCase& c, const std::string& destination)
{
    try {
        TJPEGImage jpeg;
        TBitmap bitmap;
        jpeg.LoadFromFile(c.Path());
        jpeg.AssignTo(bitmap);
    } catch (const std::exception&) {
    }
    std::string error;
    ReducePhotoFile(c.Path(), destination, 600, 400, nullptr, &error);
}

// Every corpus file that fails, read and reduced many times over: the memory in use must not
// grow. Under AddressSanitizer LeakSanitizer checks the child; otherwise the allocator's count of
// bytes in use after the rounds is compared with the count after the first round. A file that
// takes more than three seconds is left out: the corpus test reports it as too slow already.
TEST(ErrorPaths, FailingCorpusFilesLeakNothing)
{
    const TempFolder folder;
    const std::string destination = folder.File("redumiro-leak-check.jpg");
    std::vector<CorpusCase> failing;
    for (const CorpusCase& c : ReadCorpus()) {
        if (c.written)
            continue;
        const ChildResult probe = RunInChild([&] { return ReadAndReduce(c, destination), std::string(); },
                                             std::chrono::seconds(10));
        if (probe.finished && probe.elapsed < std::chrono::seconds(3))
            failing.push_back(c);
        else
            std::cout << "[ left out ] " << c.file << ": " << probe.Describe() << "\n";
    }
    ASSERT_GT(failing.size(), 30u);

    const ChildResult run = RunInChild(
        [&] {
            const auto round = [&] {
                for (const CorpusCase& c : failing)
                    ReadAndReduce(c, destination);
            };
            round();
#if defined(__SANITIZE_ADDRESS__)
            for (int i = 0; i < 3; ++i)
                round();
            return std::string(__lsan_do_recoverable_leak_check() == 0 ? "no leak" : "leak, see the report above");
#else
            const std::size_t before = mallinfo2().uordblks;
            for (int i = 0; i < 10; ++i)
                round();
            const std::size_t after = mallinfo2().uordblks;
            return after <= before + 64 * 1024
                       ? std::string("no leak")
                       : "bytes in use grew from " + std::to_string(before) + " to " + std::to_string(after);
#endif
        },
        std::chrono::seconds(300));

    ASSERT_TRUE(run.finished && !run.crashed) << run.Describe();
    EXPECT_EQ(run.report, "no leak");
    EXPECT_FALSE(std::filesystem::exists(destination));
}

} // namespace
} // namespace redumiro::testing
