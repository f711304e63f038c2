/*
 * Tests copying a photo's modification time onto its copy. ModificationTimeOf reads the time
 * through the photo's descriptor, and SetModificationTime sets it through the copy's. The copy's
 * access time and all of the photo's times must stay unchanged. Both functions raise EInOutError
 * with a Spanish message naming the file when the descriptor is not open.
 */
#include "errors.h"
#include "file_times.h"
#include "TempFolder.h"
#include "clear_message.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace redumiro {
namespace {

// A failed stat is recorded as a test failure, and the zeroed struct is still returned.
struct stat StatusOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status;
}

// Times count as the same only when they agree to the nanosecond.
bool Same(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

class FileTimes : public ::testing::Test {
protected:
    // A file with the given access and modification times.
    std::string File(const std::string& name, timespec accessed, timespec modified)
    {
        const std::string path = folder_.File(name);
        // The content is written before the times are set, because writing would update the
        // modification time.
        std::ofstream(path) << name;
        const timespec times[2] = {accessed, modified};
        // With flags 0, times[0] sets the access time and times[1] the modification time, to the
        // nanosecond.
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        return path;
    }

    testing::TempFolder folder_;
};

TEST_F(FileTimes, CopyTakesThePhotosModificationTimeAndNothingElseChanges)
{
    // Every time has its own nanosecond part, so a copy that kept only seconds would show.
    const std::string photo = File("foto.jpg", {1600000000, 111111111}, {1689350709, 987654321});
    const std::string copy = File("copia.jpg", {1700000000, 222222222}, {1700000000, 333333333});
    const struct stat photoBefore = StatusOf(photo);
    // Both read-only: the photo is never written, and a copy's date is set through whatever
    // descriptor its writer holds.
    const int photoFd = ::open(photo.c_str(), O_RDONLY | O_CLOEXEC);
    const int copyFd = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(photoFd >= 0 && copyFd >= 0);
    SetModificationTime(copyFd, ModificationTimeOf(photoFd, photo), copy);
    ::close(photoFd);
    ::close(copyFd);

    const struct stat copyAfter = StatusOf(copy);
    // The copy's modification time must be the photo's exactly, nanoseconds included.
    EXPECT_TRUE(Same(copyAfter.st_mtim, {1689350709, 987654321}));
    EXPECT_TRUE(Same(copyAfter.st_atim, {1700000000, 222222222})) << "the copy's access time was changed";
    const struct stat photoAfter = StatusOf(photo);
    // The change time is checked too, since any write to the photo or change to its attributes
    // would update it.
    EXPECT_TRUE(Same(photoAfter.st_mtim, photoBefore.st_mtim) && Same(photoAfter.st_ctim, photoBefore.st_ctim) &&
                Same(photoAfter.st_atim, photoBefore.st_atim))
        << "the photo's times changed";
}

TEST_F(FileTimes, FailuresNameTheFile)
{
    const std::string path = folder_.File("foto.jpg");
    // Opened and closed at once, the descriptor number is no longer open, so both calls below must
    // fail.
    const int closed = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(closed);
    try {
        ModificationTimeOf(closed, path);
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        // rfind with position 0 is a starts-with test. After " (" comes the system's reason, which
        // varies.
        EXPECT_EQ(std::string(e.what()).rfind("No se pudo leer el archivo: " + path + " (", 0), 0u) << e.what();
        EXPECT_TRUE(testing::IsClearMessage(e.what()));
    }
    try {
        SetModificationTime(closed, {1689350709, 0}, path);
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("No se pudo poner la fecha de la foto al archivo: " + path + " (", 0), 0u)
            << e.what();
    }
}

} // namespace
} // namespace redumiro
