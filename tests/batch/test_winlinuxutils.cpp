// File search and the names of a folder run, on real folders made in a temporary directory.
#include "batchpaths.h"
#include "TempFolder.h"
#include "winLinuxUtils.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace redumiro {
namespace {

using Paths = std::vector<std::string>;

// Checks the path helpers of a batch run: dropping a name's last extension, naming the output
// folder after the target size, choosing a JPEG copy name for each photo, and listing files by
// extension from disk. The naming tests are tables of inputs and expected outputs. The
// CopyFileNames test also replays each table in every order of its photos. FindFilesTest builds
// real files, folders and symlinks under a fresh temporary folder before each test, and rebuilds
// every expected path from that folder's root with P so results compare exactly.
struct NameCase {
    const char* path;
    const char* expected;
};

// A row passes only if the part after the last slash loses everything from its last dot on, so
// "/fotos/.jpg" gives an empty name.
TEST(FileNameWithoutExt, KeepsTheNameAndDropsTheLastExtension)
{
    const NameCase cases[] = {
        {"/fotos/playa.jpg", "playa"},
        {"/fotos/a.b.jpg", "a.b"},
        {"/fotos.x/leeme", "leeme"},      // a dot in the folder is not an extension
        {"/fotos/foto.", "foto"},
        {"/fotos/.jpg", ""},
        {"C:foto.jpg", "C:foto"},         // ":" is a plain character on Linux
        {"playa.JPG", "playa"},
        {"sin_extension", "sin_extension"},
        {"/fotos/", ""},
        {"", ""},
        {"/a/b/\xff\xfe.jpeg", "\xff\xfe"},
    };
    // The streamed path names the failing row, which the two compared values alone would not show.
    for (const NameCase& c : cases)
        EXPECT_EQ(FileNameWithoutExt(c.path), c.expected) << "path: " << c.path;
}

TEST(BatchPaths, OutputFolderIsNamedAfterTheSize)
{
    EXPECT_EQ(OutputFolderName("/fotos", 600, 400), "/fotos/redumiro_600x400");
    EXPECT_EQ(OutputFolderName("/fotos", 1024, 768), "/fotos/redumiro_1024x768");
    // The separator is always inserted; the root gives a doubled one, which Linux accepts.
    EXPECT_EQ(OutputFolderName("/", 600, 400), "//redumiro_600x400");
    // The name's letter case is kept, and exactly one slash joins the two parts.
    EXPECT_EQ(JoinPath("/fotos/redumiro_3x3", "FOTO.JPG"), "/fotos/redumiro_3x3/FOTO.JPG");
}

// Each case is a run's photo names and the copy names they get, in the same order; every order
// of the same names must give each photo the same copy name.
TEST(CopyFileNames, JpegsKeepTheirNamesAndTheRestBecomeJpgWithoutClashes)
{
    // Each case carries its reason, which SCOPED_TRACE attaches to any failure inside the loop.
    const struct {
        const char* why;
        std::vector<std::pair<std::string, std::string>> names;  // photo, copy
    } cases[] = {
        {"JPEGs keep their names exactly", {{"a.JPG", "a.JPG"}, {"b.jpeg", "b.jpeg"}, {"c.Jpeg", "c.Jpeg"}}},
        {"other formats become .jpg",
         {{"IMG_0001.HEIC", "IMG_0001.jpg"}, {"x.png", "x.jpg"}, {"y.WebP", "y.jpg"}, {"z.avif", "z.jpg"},
          {"h.hif", "h.jpg"}, {"dos.puntos.heif", "dos.puntos.jpg"}, {"nota", "nota.jpg"}}},
        {"a phone's HEIC beside its JPEG",
         {{"IMG_0001.HEIC", "IMG_0001.HEIC.jpg"}, {"IMG_0001.JPG", "IMG_0001.JPG"}}},
        {"the clash ignores letter case", {{"a.png", "a.png.jpg"}, {"A.JPG", "A.JPG"}}},
        {"and so do accented capitals", {{"ÑANDÚ.png", "ÑANDÚ.png.jpg"}, {"ñandú.jpg", "ñandú.jpg"}}},
        {"a .jpeg does not hold .jpg", {{"a.jpeg", "a.jpeg"}, {"a.png", "a.jpg"}}},
        {"two non-JPEGs wanting one name both keep their extension",
         {{"a.png", "a.png.jpg"}, {"a.webp", "a.webp.jpg"}, {"b.png", "b.jpg"}}},
        {"the whole name taken too: a number before .jpg",
         {{"a.png", "a.png (2).jpg"}, {"a.jpg", "a.jpg"}, {"a.png.jpg", "a.png.jpg"}}},
        // Capitals sort first: "A.png" takes the first free number, then "a.PNG", then "a.png".
        {"numbers go by the byte order of the names",
         {{"a.png", "a.png (4).jpg"}, {"a.PNG", "a.PNG (3).jpg"}, {"A.png", "A.png (2).jpg"},
          {"a.jpg", "a.jpg"}}},
        {"numbers skip names already given",
         {{"a.heic", "a.heic (4).jpg"}, {"a.HEIC", "a.HEIC (3).jpg"}, {"a.jpg", "a.jpg"},
          {"a.heic.jpg", "a.heic.jpg"}, {"a.heic (2).JPG", "a.heic (2).JPG"}}},
        {"a first-round name beats a second-round one",
         {{"x.png.webp", "x.png.jpg"}, {"x.png", "x.png (2).jpg"}, {"x.jpg", "x.jpg"}}},
        {"names in different folders do not clash", {{"viaje/a.png", "viaje/a.jpg"}, {"a.jpg", "a.jpg"}}},
        {"folders differing in letter case alone are one",
         {{"viaje/b.heic", "viaje/b.heic.jpg"}, {"VIAJE/b.jpg", "VIAJE/b.jpg"}}},
        {"a byte that starts no letter", {{"\xc3" "A.png", "\xc3" "A.png.jpg"}, {"\xc3" "a.jpg", "\xc3" "a.jpg"}}},
        {"a dot in a folder is no extension", {{"v.2/foto", "v.2/foto.jpg"}}},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> photos;
        std::vector<std::string> expected;
        for (const auto& [photo, copy] : c.names) {
            photos.push_back(photo);
            expected.push_back(copy);
        }
        EXPECT_EQ(CopyFileNames(photos), expected);
        // Starting from the identity order, the smallest permutation, lets next_permutation visit
        // every other order once: 5 more for a 3-photo row, 119 more for the 5-photo rows.
        std::vector<std::size_t> order(photos.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // The identity order was already checked just above, so the loop begins with the next one.
        while (std::next_permutation(order.begin(), order.end())) {
            std::vector<std::string> shuffled;
            for (const std::size_t i : order)
                shuffled.push_back(photos[i]);
            const std::vector<std::string> copies = CopyFileNames(shuffled);
            // copies[k] belongs to shuffled[k], which is photos[order[k]], so its expected name is
            // expected[order[k]]; ASSERT ends the whole test at the first mismatch rather than
            // repeating it for every later order.
            for (std::size_t k = 0; k < order.size(); ++k)
                ASSERT_EQ(copies[k], expected[order[k]]) << "photo " << shuffled[k];
        }
    }
}

// A fresh folder under the temporary directory, removed with everything in it.
class FindFilesTest : public ::testing::Test {
protected:
    // Creates an empty file. A failed ASSERT here returns only from this helper, so the test body
    // keeps running.
    void File(const std::string& relative)
    {
        const int fd = ::open((root_ + "/" + relative).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << relative;
        ::close(fd);
    }
    void Folder(const std::string& relative)
    {
        // mkdir does not create parents, so tests make a folder before anything inside it.
        ASSERT_EQ(::mkdir((root_ + "/" + relative).c_str(), 0755), 0) << relative;
    }
    void Link(const std::string& target, const std::string& relative)
    {
        // The target is stored as given, so a relative target such as ".." resolves from the
        // link's own folder.
        ASSERT_EQ(::symlink(target.c_str(), (root_ + "/" + relative).c_str()), 0) << relative;
    }
    // list is taken by value so a test can seed it; FindFiles appends to it and the result is
    // returned.
    Paths Find(const std::vector<std::string>& extensions, bool recurse, Paths list = {})
    {
        FindFiles(root_, extensions, list, recurse);
        return list;
    }
    std::string P(const std::string& relative) const { return root_ + "/" + relative; }

    // folder_ is declared before root_ and so is built first, which lets root_'s initializer read
    // its path.
    testing::TempFolder folder_;
    const std::string root_ = folder_.Path();
};

TEST_F(FindFilesTest, ListsMatchingFilesWithAndWithoutTrailingSlash)
{
    File("playa.jpg");
    File("FOTO.JPG");
    File("nota.txt");
    // A bare "jpg" has no dot before the extension, so it must not match.
    File("jpg");            // no dot before the extension
    Folder("album.jpg");    // a folder is never a file
    File(".oculta.jpg");    // hidden
    // The expected order puts "FOTO.JPG" first because 'F' sorts before 'p' in byte order.
    const Paths expected{P("FOTO.JPG"), P("playa.jpg")};

    EXPECT_EQ(Find({"jpg"}, false), expected);
    Paths withSlash;
    // A trailing slash on the root must still give the same paths, with no doubled separator.
    FindFiles(root_ + "/", {"jpg"}, withSlash, false);
    EXPECT_EQ(withSlash, expected);
}

TEST_F(FindFilesTest, GroupsByExtensionInTheOrderGivenWithoutRemovingDuplicates)
{
    File("b.jpeg");
    File("c.jpg");
    File("a.jpeg");
    File("d.JPG");

    // The expected result is grouped by extension in the order asked, each group sorted, with
    // "jpg" also matching "d.JPG". Asking for an extension twice lists its files twice.
    EXPECT_EQ(Find({"jpg", "jpeg"}, false),
              (Paths{P("c.jpg"), P("d.JPG"), P("a.jpeg"), P("b.jpeg")}));
    EXPECT_EQ(Find({"jpg", "jpg"}, false),
              (Paths{P("c.jpg"), P("d.JPG"), P("c.jpg"), P("d.JPG")}));
}

TEST_F(FindFilesTest, AppendsAfterWhatTheListHeld)
{
    File("playa.jpg");
    // The two seeded entries stay in front, untouched.
    EXPECT_EQ(Find({"jpg"}, false, {"ya", "ya"}), (Paths{"ya", "ya", P("playa.jpg")}));
}

TEST_F(FindFilesTest, KeepsNamesThatAreNotUtf8ByteForByte)
{
    // 0xff and 0xfe never occur in valid UTF-8. Only the count and presence are checked, not the
    // order.
    File("\xff\xfe.jpg");
    File("caf\xe9.jpg");  // Latin-1 e acute
    const Paths found = Find({"jpg"}, false);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NE(std::find(found.begin(), found.end(), P("\xff\xfe.jpg")), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), P("caf\xe9.jpg")), found.end());
}

TEST_F(FindFilesTest, DescendsDepthFirstOnlyWhenAsked)
{
    File("raiz.jpg");
    Folder("x");
    File("x/x1.jpg");
    Folder("x/y");
    File("x/y/y1.jpg");
    Folder("z");
    File("z/z1.jpg");
    Folder(".secreto");
    File(".secreto/s.jpg");

    EXPECT_EQ(Find({"jpg"}, false), (Paths{P("raiz.jpg")}));
    // Depth-first: everything under x, including x/y, comes before z, and the hidden folder
    // .secreto is skipped.
    EXPECT_EQ(Find({"jpg"}, true),
              (Paths{P("raiz.jpg"), P("x/x1.jpg"), P("x/y/y1.jpg"), P("z/z1.jpg")}));
}

TEST_F(FindFilesTest, FollowsFolderLinksButNotBackUpTheTree)
{
    File("raiz.jpg");
    Folder("x");
    File("x/x1.jpg");
    // Following this link would re-enter the root forever, and the expected list holds nothing
    // reached through it.
    Link("..", "x/arriba");         // back to the root: would never end
    Link(root_ + "/x", "vinculo");  // a second way into x: listed again
    // x1.jpg appears twice, once under each path that reaches it, and "vinculo" sorts before "x".
    EXPECT_EQ(Find({"jpg"}, true),
              (Paths{P("raiz.jpg"), P("vinculo/x1.jpg"), P("x/x1.jpg")}));
}

TEST_F(FindFilesTest, MissingOrEmptyFolderAddsNothing)
{
    Paths list{"ya"};
    // Neither a missing folder nor an empty root path adds anything to the list or fails.
    FindFiles(root_ + "/no_existe", {"jpg"}, list, true);
    FindFiles("", {"jpg"}, list, true);
    EXPECT_EQ(list, (Paths{"ya"}));
}

} // namespace
} // namespace redumiro
