/*
 * Checks TempFolder against the real file system. The first test points TMPDIR at another
 * TempFolder so the new folder's parent can be compared, then leaves an unsearchable folder inside
 * a read-only one for the destructor to remove. The second test puts a directory link inside the
 * folder and checks that the linked folder outside keeps its mode and content.
 */
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace redumiro::testing {
namespace {

namespace fs = std::filesystem;

// Gives only the low twelve permission bits, read with lstat so that a link's own mode is read and
// not its target's; if lstat fails, a test error is recorded and the zeroed status gives 0.
mode_t Mode(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

TEST(TempFolder, IsMadeUnderTmpdirAndRemovedWithReadOnlyFoldersInside)
{
    TempFolder base;
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    // The 1 overwrites any existing TMPDIR so the inner TempFolder must be made under base; the
    // old value, or its absence, is put back before the final check.
    setenv("TMPDIR", base.Path().c_str(), 1);
    std::string made;
    {
        TempFolder folder;
        made = folder.Path();
        EXPECT_EQ(fs::path(made).parent_path(), fs::path(base.Path()));
        EXPECT_EQ(folder.File("a/b.jpg"), made + "/a/b.jpg");
        fs::create_directories(folder.File("fotos/cerrada"));
        std::ofstream(folder.File("fotos/cerrada/foto.jpg")) << "x";
        // Mode 0 makes the inner folder unreadable and unsearchable, and 0555 makes its parent
        // read-only, so a plain recursive delete could not empty either of them.
        ASSERT_EQ(::chmod(folder.File("fotos/cerrada").c_str(), 0), 0);
        ASSERT_EQ(::chmod(folder.File("fotos").c_str(), 0555), 0);
    }
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_FALSE(fs::exists(fs::symlink_status(made)));
}

// Restoring permissions must stop at links: a folder outside the fixture keeps its mode and
// its content.
TEST(TempFolder, RemovalDoesNotFollowLinks)
{
    TempFolder outside;
    fs::create_directory(outside.File("guardada"));
    std::ofstream(outside.File("guardada/foto.jpg")) << "x";
    ASSERT_EQ(::chmod(outside.File("guardada").c_str(), 0555), 0);
    {
        TempFolder folder;
        fs::create_directory_symlink(outside.File("guardada"), folder.File("enlace"));
    }
    EXPECT_EQ(Mode(outside.File("guardada")), 0555u);
    EXPECT_TRUE(fs::exists(outside.File("guardada/foto.jpg")));
}

} // namespace
} // namespace redumiro::testing
