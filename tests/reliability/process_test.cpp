// Faults that need a process of their own: the disk filling up in the middle of a folder run,
// and the error paths of the JPEG reader checked for leaks over many rounds.
#include "FolderCommand.h"
#include "ReducePhotoFile.h"
#include "TBitmap.h"
#include "TJPEGImage.h"
#include "corpus.h"
#include "TempFolder.h"
#include "files.h"
#include "folder_fixtures.h"
#include "jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <sys/wait.h>
#include <fcntl.h>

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
    SaveFixture(path, PictureOf(bitmap));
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
            LetWritesFailPastTheSizeLimit();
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
    EXPECT_EQ(CopiesIn(output), (Strings{"a.jpg", "b.jpg"}));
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

// Whether `pid` ignores `signal`, from the SigIgn mask of /proc/PID/status.
bool Ignores(pid_t pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigIgn:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// A photo saved past a file-size limit (ulimit -f) must be an error box naming the file, not a
// window gone with the user's crop: the window ignores SIGXFSZ from its first step (as
// redumiro-batch does, whose end-to-end tests run it under a limit), so that the write fails and
// says so.
TEST(FileSizeLimit, TheWindowLetsTheWriteFailInsteadOfDying)
{
    const TempFolder home;
    const char program[] = REDUMIRO_BINARY_DIR "/app/redumiro";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("HOME", home.Path().c_str(), 1);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, STDOUT_FILENO);
        ::dup2(devnull, STDERR_FILENO);
        ::execl(program, program, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // The window runs until it is killed: its mask is read while it starts.
    bool ignored = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (!ignored && std::chrono::steady_clock::now() < deadline && ::waitpid(pid, &status, WNOHANG) == 0) {
        ignored = Ignores(pid, SIGXFSZ);
        if (!ignored)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(ignored);
}

} // namespace
} // namespace redumiro::testing
