// The rules both folder roads share: the size check, the output folder step and the path helpers.
#include "FolderRun.h"
#include "batchpaths.h"
#include "TempFolder.h"
#include "errors.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace redumiro {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The exact texts CheckMaxSize puts in its error field; every case below compares against them
// character for character, so rewording a message breaks these expectations.
const char kWidthNotNumber[] = "El ancho máximo en pixeles debe ser un número entero!";
const char kHeightNotNumber[] = "El alto máximo en pixeles debe ser un número entero!";
const char kWidthTooSmall[] = "El ancho máximo es inferior a 3 pixeles!!!";
const char kHeightTooSmall[] = "El alto máximo es inferior a 3 pixeles!!!";

TEST(CheckMaxSize, NamesTheFirstProblemAndItsSide)
{
    // Each case gives both texts as typed and the expected error, side and numbers. A refused pair
    // expects width and height 0, and an accepted pair expects side Width with an empty error.
    // Together the cases fix the order of the checks: width parsed, height parsed, width at least
    // 3, then height at least 3. So "abc","1" names only the width, and "1","x" reports the
    // height's parse before the width's range.
    const struct {
        const char* why;
        const char* width;
        const char* height;
        const char* error;
        TSizeSide side;
        std::int32_t w, h;
    } cases[] = {
        {"usual", "600", "400", "", TSizeSide::Width, 600, 400},
        {"smallest box", "3", "3", "", TSizeSide::Width, 3, 3},
        {"leading zero and blanks", " 0600", "400", "", TSizeSide::Width, 600, 400},
        {"hexadecimal", "$258", "0x190", "", TSizeSide::Width, 600, 400},
        {"width below 3", "2", "400", kWidthTooSmall, TSizeSide::Width, 0, 0},
        {"negative width", "-600", "400", kWidthTooSmall, TSizeSide::Width, 0, 0},
        {"height below 3", "600", "2", kHeightTooSmall, TSizeSide::Height, 0, 0},
        {"only the width is reported", "abc", "1", kWidthNotNumber, TSizeSide::Width, 0, 0},
        {"empty width", "", "400", kWidthNotNumber, TSizeSide::Width, 0, 0},
        {"empty height", "600", "", kHeightNotNumber, TSizeSide::Height, 0, 0},
        {"a non-number height beats a small width", "1", "x", kHeightNotNumber, TSizeSide::Height, 0, 0},
        {"beyond 32 bits", "4294967296", "400", kWidthNotNumber, TSizeSide::Width, 0, 0},
        {"text after the number", "600px", "400", kWidthNotNumber, TSizeSide::Width, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Both hexadecimal prefixes are read: "$258" is 2*256+5*16+8 = 600 and "0x190" is 256+9*16
        // = 400. " 0600" gives 600, so a leading zero does not mean octal. "-600" parses and then
        // fails the range check. 4294967296 lies past the 32-bit range, and it and "600px" fail as
        // not a number.
        const TSizeCheck check = CheckMaxSize(c.width, c.height);
        EXPECT_EQ(check.error, c.error);
        EXPECT_EQ(check.side, c.side);
        EXPECT_EQ(check.width, c.w);
        EXPECT_EQ(check.height, c.h);
    }
}

// NormalizeFolder resolves a relative path against the current folder, drops empty and "." parts,
// applies ".." and removes the trailing slash. ".." at the root stays at "/". An absolute path
// ignores the current folder, as "/" under "/x" shows.
TEST(FolderPaths, NormalizeTrimAndChain)
{
    const struct {
        const char* path;
        const char* current;
        const char* normalized;
    } cases[] = {
        {"/fotos/", "/", "/fotos"},
        {"/fotos//viaje/./", "/", "/fotos/viaje"},
        {"/fotos/viaje/..", "/", "/fotos"},
        {"/../..", "/", "/"},
        {"/", "/x", "/"},
        {"//", "/x", "/"},
        {"viaje", "/fotos", "/fotos/viaje"},
        {"../otra", "/fotos/viaje", "/fotos/otra"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeFolder(c.path, c.current), c.normalized) << c.path << " in " << c.current;
    // The root comes first, then each deeper folder down to the given one, so "/" alone yields a
    // single entry.
    EXPECT_EQ(FolderChain("/"), Strings{"/"});
    EXPECT_EQ(FolderChain("/home/ana"), (Strings{"/", "/home", "/home/ana"}));

    // TrimFolder strips trailing separators and nothing else: a path made only of slashes keeps
    // one "/", and an empty path stays empty.
    EXPECT_EQ(TrimFolder("/fotos/"), "/fotos");
    EXPECT_EQ(TrimFolder("///"), "/");
    EXPECT_EQ(TrimFolder("enlace/../"), "enlace/..");  // left for the system to resolve
    EXPECT_EQ(TrimFolder(""), "");
}

// Each test gets a fresh temporary root with an empty "fotos" folder in it, and asks for the
// 600x400 output folder inside "fotos".
class OutputFolderTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(fotos_); }

    // The message PrepareOutputFolder raised, or "" when it did not.
    std::string Failure(const std::string& folder) const
    {
        // Only Exception is caught; any other exception type escapes Failure and fails the test as
        // an error.
        try {
            PrepareOutputFolder(folder, 600, 400);
        } catch (const Exception& e) {
            return e.what();
        }
        return {};
    }

    // Members are initialized in declaration order, so folder_ must stay above root_, and root_
    // above fotos_, each being built from the one before.
    testing::TempFolder folder_;
    const std::string root_ = folder_.Path();
    const std::string fotos_ = root_ + "/fotos";
};

// The first call creates fotos/redumiro_600x400 and returns its path. The second call finds the
// folder, returns the same path and keeps the file written in between, so preparing never empties
// an existing output folder.
TEST_F(OutputFolderTest, MadeWhenMissingAndUsedWhenThere)
{
    EXPECT_EQ(PrepareOutputFolder(fotos_, 600, 400), fotos_ + "/redumiro_600x400");
    EXPECT_TRUE(fs::is_directory(fotos_ + "/redumiro_600x400"));
    std::ofstream(fotos_ + "/redumiro_600x400/a.jpg") << "copia";
    EXPECT_EQ(PrepareOutputFolder(fotos_, 600, 400), fotos_ + "/redumiro_600x400");
    EXPECT_TRUE(fs::exists(fotos_ + "/redumiro_600x400/a.jpg"));
    // The root keeps the doubled separator of the name as built.
    EXPECT_EQ(OutputFolderName("/", 600, 400), "//redumiro_600x400");
}

// A directory link standing in the output folder's place and pointing outside "fotos" is accepted,
// and no error is raised.
TEST_F(OutputFolderTest, LinkToAFolderElsewhereIsUsed)
{
    fs::create_directory(root_ + "/otro_disco");
    fs::create_directory_symlink(root_ + "/otro_disco", fotos_ + "/redumiro_600x400");
    EXPECT_EQ(Failure(fotos_), "");
}

// Each message names the folder it could not create on its first line and gives the reason on the
// second. A regular file and a dangling link in the output folder's place get the same reason,
// since neither is a folder.
TEST_F(OutputFolderTest, FailuresSayWhyOnALineOfTheirOwn)
{
    std::ofstream(fotos_ + "/redumiro_600x400") << "un archivo";
    EXPECT_EQ(Failure(fotos_), "Error, no puedo crear la carpeta: " + fotos_ +
                                   "/redumiro_600x400\nYa existe con ese nombre algo que no es una carpeta.");
    // The file is removed first so the dangling link can take its name.
    fs::remove(fotos_ + "/redumiro_600x400");
    fs::create_symlink(root_ + "/no_existe", fotos_ + "/redumiro_600x400");
    EXPECT_EQ(Failure(fotos_), "Error, no puedo crear la carpeta: " + fotos_ +
                                   "/redumiro_600x400\nYa existe con ese nombre algo que no es una carpeta.");
    // When the photos folder itself is missing, the full output path is still named, with a reason
    // of its own.
    EXPECT_EQ(Failure(root_ + "/falta"),
              "Error, no puedo crear la carpeta: " + root_ + "/falta/redumiro_600x400\nNo existe la carpeta de las fotos.");
    // A name that cannot start a line of its own.
    const std::string odd = root_ + "/a\nb";
    // A regular file whose name holds a newline stands where the path needs a folder. The message
    // writes that newline as a backslash and "n", so the reason still begins the second line, and
    // the reason is that part of the path is not a folder.
    std::ofstream(root_ + "/a\nb") << "un archivo";
    EXPECT_EQ(Failure(odd), "Error, no puedo crear la carpeta: " + root_ +
                                "/a\\nb/redumiro_600x400\nUna parte de la ruta no es una carpeta.");
}

// The relative link "." resolves against the folder holding it, which is "fotos" itself, so copies
// written through it would land on the photos. The message names both the output folder and the
// folder it leads to.
TEST_F(OutputFolderTest, OneThatLeadsBackToThePhotosIsRefused)
{
    fs::create_directory_symlink(".", fotos_ + "/redumiro_600x400");
    EXPECT_EQ(Failure(fotos_), "Error, la carpeta de salida es la propia carpeta de las fotos: " + fotos_ +
                                   "/redumiro_600x400\nLleva a la carpeta " + fotos_ +
                                   ", así que las copias reemplazarían a las fotos; no se reduce ninguna.");
}

// The output folder is swept for what killed writes left, and only for that: files a person
// named, however alike and however old, stay, also in an output folder linked elsewhere.
TEST_F(OutputFolderTest, FilesOfPeopleInTheOutputFolderStay)
{
    const std::string elsewhere = root_ + "/otro_disco";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, fotos_ + "/redumiro_600x400");
    // Names resembling temporary ones, beginning with ".rd", plus an unrelated hidden file. After
    // the sweep, the folder must list exactly these names in this order.
    const Strings names = {".directory", ".rd-a", ".rd-notas", ".rd-x7Kq", ".rd~backup"};
    for (const std::string& name : names) {
        std::ofstream(elsewhere + "/" + name) << "del usuario";
        // Each file's time is set back right after it is written, and the sweep runs once, after
        // all five are in place.
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
        fs::last_write_time(elsewhere + "/" + name, old);
    }
    PrepareOutputFolder(fotos_, 600, 400);
    EXPECT_EQ(testing::EntriesOf(elsewhere), names);
}

// Grouped by extension in the order of PhotoExtensions, whatever the letter case; names that
// only look like a photo's, hidden photos and subfolders' photos are left out.
TEST_F(OutputFolderTest, ListsEveryPhotoFormatGroupedByExtension)
{
    // The names include a GIF, a text file, a bare "heic" and a name ending in ".heic.txt"; ten of
    // them are expected back.
    fs::create_directory(fotos_ + "/sub");
    for (const char* name : {"b.jpeg", "a.JPG", "c.jpg", ".oculta.jpg", "nota.txt", "w.webp", "p.PNG", "v.avif",
                             "IMG_1.HEIC", "h.hif", "e.Heif", "a.png", ".oculta.heic", "heic", "x.heic.txt",
                             "sub/s.heic", "gif.gif"})
        std::ofstream(fotos_ + "/" + name) << "x";
    // A folder whose name ends in ".png" is not a photo.
    fs::create_directory(fotos_ + "/carpeta.png");
    // The groups come as jpg, jpeg, heic, heif, hif, avif, png, webp, each photo given as its full
    // path.
    EXPECT_EQ(ListPhotos(fotos_),
              (Strings{fotos_ + "/a.JPG", fotos_ + "/c.jpg", fotos_ + "/b.jpeg", fotos_ + "/IMG_1.HEIC",
                       fotos_ + "/e.Heif", fotos_ + "/h.hif", fotos_ + "/v.avif", fotos_ + "/a.png",
                       fotos_ + "/p.PNG", fotos_ + "/w.webp"}));
}

// The cases fix how a path splits. The folder part keeps "/" for a file at the root and is empty
// for a bare name. The extension starts at the last dot of the last part only, so "/a.b/leeme" has
// none, a name that is only ".jpg" still has that extension, and a trailing dot gives ".".
TEST(FolderPaths, PartsOfAPathAndTheTwoJoins)
{
    const struct {
        const char* path;
        const char* last;
        const char* folder;
        const char* extension;
    } cases[] = {
        {"/fotos/playa.jpg", "playa.jpg", "/fotos", ".jpg"},
        {"/playa.jpg", "playa.jpg", "/", ".jpg"},
        {"playa.JPG", "playa.JPG", "", ".JPG"},
        {"/a.b/leeme", "leeme", "/a.b", ""},
        {"/fotos/.jpg", ".jpg", "/fotos", ".jpg"},
        {"foto.", "foto.", "", "."},
        {"/fotos/", "", "/fotos", ""},
        {"/", "", "/", ""},
        {"", "", "", ""},
    };
    // A path ending in "/" has an empty last part, and its folder part is the path without that
    // slash.
    for (const auto& c : cases) {
        EXPECT_EQ(LastPart(c.path), c.last) << c.path;
        EXPECT_EQ(FolderPart(c.path), c.folder) << c.path;
        EXPECT_EQ(ExtensionPart(c.path), c.extension) << c.path;
    }
    // ChildPath adds a separator only where the parent lacks one at its end. JoinPath always
    // inserts "/", so joining under the root gives "//a.jpg".
    EXPECT_EQ(ChildPath("/", "fotos"), "/fotos");
    EXPECT_EQ(ChildPath("/fotos/", "a.jpg"), "/fotos/a.jpg");
    EXPECT_EQ(ChildPath("/fotos", "a.jpg"), "/fotos/a.jpg");
    EXPECT_EQ(JoinPath("/", "a.jpg"), "//a.jpg");
}

// Accepted names are exactly "redumiro_", digits, a lowercase "x" and digits, with nothing after.
// Only the shape is checked, so "redumiro_0x07", with a zero width and a leading zero, passes.
TEST(FolderPaths, OutputFolderShapeIsExact)
{
    for (const char* name : {"redumiro_600x400", "redumiro_3x3", "redumiro_0x07", "redumiro_123456789x1"})
        EXPECT_TRUE(IsOutputFolderName(name)) << name;
    // Refused: a missing number on either side, trailing text or slash, a capital in the prefix or
    // in the "x", a missing underscore, a sign, a third number, a prefix before "redumiro", and
    // the empty name.
    for (const char* name : {"redumiro_600x", "redumiro_x400", "redumiro_600x400b", "redumiro_600x400/",
                             "Redumiro_600x400", "redumiro600x400", "redumiro_600X400", "redumiro_-6x4",
                             "redumiro_6x4x2", "redumiro_", "xredumiro_6x4", ""})
        EXPECT_FALSE(IsOutputFolderName(name)) << name;
}

// A tree with every kind of subfolder the listing must enter or leave alone.
class PhotoTreeTest : public ::testing::Test {
protected:
    // The tree is built under "arbol" in the temporary folder, with each file's parent folders
    // made before it is written. Exact output-folder names, near misses of that shape, a hidden
    // folder and an empty one sit beside ordinary folders.
    void SetUp() override
    {
        for (const char* name :
             {"a.jpg", "b.HEIC", "nota.txt", ".oculta.jpg", "2024/marzo/playa.webp", "2024/z.jpeg",
              "sub/x.png", "sub/deep/y.jpg", "redumiro_600x400/copia.jpg", "redumiro_12x3/otra/copia.jpg",
              "redumiro_600x400b/e.jpg", "Redumiro_1x1/f.jpg", ".oculta/g.jpg", "fuera/h.jpg"}) {
            fs::create_directories(fs::path(Tree(name)).parent_path());
            std::ofstream(Tree(name)) << "x";
        }
        fs::create_directory(Tree("vacia"));
        fs::create_directory_symlink(Tree("sub"), Tree("enlace_a_sub"));
        fs::create_directory_symlink("..", Tree("sub/deep/vuelta"));  // would loop
        fs::create_directory_symlink(folder_.File("fuera"), Tree("afuera"));  // would leave the tree
        // The link to folder_/fuera is made while nothing is there yet. Moving arbol/fuera to that
        // place gives the link a real target outside the tree and takes h.jpg out of it.
        fs::rename(Tree("fuera"), folder_.File("fuera"));
        fs::create_symlink("a.jpg", Tree("enlace.jpg"));        // a linked file is a photo
        fs::create_symlink("no_existe.jpg", Tree("roto.jpg"));  // a dangling one is not
    }
    // Maps a path relative to the tree to its full path under "arbol".
    std::string Tree(const std::string& relative) const { return folder_.File("arbol/" + relative); }

    // Reduces the listed photos to their paths relative to the listed folder, so the expectations
    // do not depend on where the temporary folder lies.
    static Strings Relative(const std::vector<TListedPhoto>& photos)
    {
        Strings relative;
        for (const TListedPhoto& photo : photos)
            relative.emplace_back(photo.Relative());
        return relative;
    }

    testing::TempFolder folder_;
};

// The order is depth-first, with each folder's own photos before its subfolders. First come the
// root's three photos, then "2024" with z.jpeg before "marzo", then the two near-miss names, then
// "sub" and its "deep". Left out: the exact output-folder shapes, the hidden folder and photo, the
// linked folders (the looping one and the one leading out included), the dangling link and the
// text file.
TEST_F(PhotoTreeTest, SubfoldersListDepthFirstLeavingOursHiddenAndLinkedOnes)
{
    const std::vector<TListedPhoto> photos = ListPhotos(folder_.File("arbol"), TDescent::Subfolders);
    EXPECT_EQ(Relative(photos), (Strings{"a.jpg", "enlace.jpg", "b.HEIC", "2024/z.jpeg", "2024/marzo/playa.webp",
                                         "Redumiro_1x1/f.jpg", "redumiro_600x400b/e.jpg", "sub/x.png",
                                         "sub/deep/y.jpg"}));
    ASSERT_FALSE(photos.empty());
    // Each listed photo also carries its full path, built from the folder as given.
    EXPECT_EQ(photos[3].path, Tree("2024/z.jpeg"));
    // A folder given with its trailing "/" and the root's own form give the same relative paths.
    EXPECT_EQ(Relative(ListPhotos(folder_.File("arbol/"), TDescent::Subfolders)), Relative(photos));
    // With the trailing slash, the full path still has a single separator before the name.
    EXPECT_EQ(ListPhotos(folder_.File("arbol/"), TDescent::Subfolders)[0].path, Tree("a.jpg"));
}

// ThisFolder stops at the top level. A missing folder or an empty path gives an empty list rather
// than an error.
TEST_F(PhotoTreeTest, ThisFolderAloneAndMissingFolders)
{
    EXPECT_EQ(Relative(ListPhotos(folder_.File("arbol"), TDescent::ThisFolder)),
              (Strings{"a.jpg", "enlace.jpg", "b.HEIC"}));
    EXPECT_TRUE(ListPhotos(folder_.File("no_existe"), TDescent::Subfolders).empty());
    EXPECT_TRUE(ListPhotos("", TDescent::Subfolders).empty());
    // Given as the folder itself, an output folder is listed: only its subfolders are left alone.
    EXPECT_EQ(Relative(ListPhotos(Tree("redumiro_12x3"), TDescent::Subfolders)), Strings{"otra/copia.jpg"});
}

// Copies land in the photo's own subfolders inside the output folder, made as needed, and no link
// in the output tree lets one out of it; the output folder itself may still be a link.
TEST_F(OutputFolderTest, CopiesMirrorTheTreeAndNeverLeaveIt)
{
    // Because the output folder is a link to a folder outside "fotos", the subfolders made for
    // copies appear in that outside folder.
    const std::string elsewhere = root_ + "/otro_disco";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, fotos_ + "/redumiro_600x400");
    TOutputTree tree(PrepareOutputFolder(fotos_, 600, 400, TDescent::Subfolders));
    const std::string out = fotos_ + "/redumiro_600x400";
    // CopyPath joins the output folder, the photo's relative folder and the name. An empty
    // relative folder puts the copy straight into the output folder, and "2024/marzo" is created
    // on the way, as seen through the link.
    EXPECT_EQ(tree.CopyPath("", "a.jpg"), out + "/a.jpg");
    EXPECT_EQ(tree.CopyPath("2024/marzo", "b.jpg"), out + "/2024/marzo/b.jpg");
    EXPECT_TRUE(fs::is_directory(elsewhere + "/2024/marzo"));
    // A second copy into the same subfolder reuses the folders already made, without error.
    EXPECT_EQ(tree.CopyPath("2024/marzo", "c.jpg"), out + "/2024/marzo/c.jpg");

    // Links to an outside folder, one at the first level and one inside "2024", plus a regular
    // file named "archivo", are laid in the output tree so every refused case below has something
    // to stop at.
    const std::string outside = root_ + "/fuera";
    fs::create_directory(outside);
    fs::create_directory_symlink(outside, elsewhere + "/enlace");
    fs::create_directory_symlink(outside, elsewhere + "/2024/enlace");
    std::ofstream(elsewhere + "/archivo") << "x";
    // A link or a file blocks at the first such part of the path, and only that part is named, not
    // the whole requested folder. A path with ".." or an empty part is refused as an invalid
    // argument, with the whole path named.
    const struct {
        const char* folder;
        std::string message;
    } refused[] = {
        {"enlace", "Error, no puedo crear la carpeta: " + out + "/enlace\nEs un enlace; las copias no salen de la carpeta de salida."},
        {"2024/enlace/x", "Error, no puedo crear la carpeta: " + out + "/2024/enlace\nEs un enlace; las copias no salen de la carpeta de salida."},
        {"archivo/x", "Error, no puedo crear la carpeta: " + out + "/archivo\nYa existe con ese nombre algo que no es una carpeta."},
        {"a/../b", "Error, no puedo crear la carpeta: " + out + "/a/../b\nArgumento no válido."},
        {"a//b", "Error, no puedo crear la carpeta: " + out + "/a//b\nArgumento no válido."},
    };
    // Every refused folder must throw Exception; a returned path means the copy would have been
    // taken, and the test fails.
    for (const auto& c : refused) {
        try {
            tree.CopyPath(c.folder, "d.jpg");
            ADD_FAILURE() << c.folder << " was taken";
        } catch (const Exception& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // The folder the links lead to stays empty, so no refused path wrote through a link.
    EXPECT_TRUE(testing::EntriesOf(outside).empty());
    EXPECT_FALSE(fs::exists(elsewhere + "/a"));  // a path refused makes nothing
}

// The record begins with the header "redumiro-ajustes 1". Box, quality, byte limit and metadata
// follow, one per line in that order, each line ending in a newline. Parsing the record back gives
// equal settings, also with the default encoding.
TEST(RunSettings, RecordReadsBackAndAnythingElseIsNoRecord)
{
    // The aggregate runs width, height, encoding as quality and byte limit, then the metadata
    // choice, as the record text shows.
    const TRunSettings settings{600, 400, {82, 500000}, TMetadataChoice::camera};
    const std::string record = FormatRunSettings(settings);
    EXPECT_EQ(record, "redumiro-ajustes 1\ncaja=600x400\ncalidad=82\npeso_max=500000\nmetadatos=camera\n");
    EXPECT_EQ(ParseRunSettings(record), settings);
    const TRunSettings plain{3, 3, {}, TMetadataChoice::none};
    EXPECT_EQ(ParseRunSettings(FormatRunSettings(plain)), plain);
    // Parsing is strict. An empty text, a missing last newline, another version, a box without
    // height, quality 101, a negative limit, an unknown metadata word, keys out of order, an extra
    // key and CRLF line ends each give no record at all rather than a partial one.
    for (const char* damaged : {
             "",
             "redumiro-ajustes 1\ncaja=600x400\ncalidad=82\npeso_max=500000\nmetadatos=camera",  // cut short
             "redumiro-ajustes 2\ncaja=600x400\ncalidad=82\npeso_max=500000\nmetadatos=camera\n",
             "redumiro-ajustes 1\ncaja=600x\ncalidad=82\npeso_max=500000\nmetadatos=camera\n",
             "redumiro-ajustes 1\ncaja=600x400\ncalidad=101\npeso_max=500000\nmetadatos=camera\n",
             "redumiro-ajustes 1\ncaja=600x400\ncalidad=82\npeso_max=-1\nmetadatos=camera\n",
             "redumiro-ajustes 1\ncaja=600x400\ncalidad=82\npeso_max=500000\nmetadatos=todo\n",
             "redumiro-ajustes 1\ncalidad=82\ncaja=600x400\npeso_max=500000\nmetadatos=camera\n",
             "redumiro-ajustes 1\ncaja=600x400\ncalidad=82\npeso_max=500000\nmetadatos=camera\nmas=1\n",
             "redumiro-ajustes 1\r\ncaja=600x400\r\ncalidad=82\r\npeso_max=500000\r\nmetadatos=camera\r\n",
         })
        EXPECT_EQ(ParseRunSettings(damaged), std::nullopt) << damaged;
}

// Which copies count as up to date: the photo's own time, written since the record, with the
// record's settings; anything else is made again.
class UpToDateTest : public OutputFolderTest {
protected:
    // Each test starts with a prepared 600x400 output folder and two photos, a.jpg and b.jpg, with
    // no copies yet.
    void SetUp() override
    {
        OutputFolderTest::SetUp();
        out_ = PrepareOutputFolder(fotos_, 600, 400);
        std::ofstream(fotos_ + "/a.jpg") << "foto";
        std::ofstream(fotos_ + "/b.jpg") << "foto";
    }
    // A copy as a run writes it: after the record, with its photo's modification time.
    void Copy(const std::string& name) const
    {
        // The copy gets exactly its photo's modification time, which is what IsUpToDate compares.
        // It is written after the TUpToDateCopies object in use was made.
        std::ofstream(out_ + "/" + name) << "copia";
        fs::last_write_time(out_ + "/" + name, fs::last_write_time(fotos_ + "/" + name));
    }
    bool UpToDate(const TUpToDateCopies& copies, const std::string& name) const
    {
        // Both paths are given in full: the photo in "fotos" and the copy of the same name in the
        // output folder.
        return copies.IsUpToDate(fotos_ + "/" + name, out_ + "/" + name);
    }
    std::string out_;
    // Quality 90, a limit of 0 and the date metadata serve as every test's run settings.
    const TRunSettings settings_{600, 400, {90, 0}, TMetadataChoice::date};
};

// A copy written after the object was made counts for that same object. A second object with
// unchanged settings counts both copies as well.
TEST_F(UpToDateTest, CopiesOfTheSameSettingsAndTimesAreLeftAlone)
{
    {
        const TUpToDateCopies first(out_, settings_);
        EXPECT_FALSE(UpToDate(first, "a.jpg"));  // no copy yet
        Copy("a.jpg");
        Copy("b.jpg");
        EXPECT_TRUE(UpToDate(first, "a.jpg"));
    }
    const TUpToDateCopies again(out_, settings_);
    EXPECT_TRUE(UpToDate(again, "a.jpg"));
    EXPECT_TRUE(UpToDate(again, "b.jpg"));

    // The photo changed since (its time moves on by a nanosecond).
    fs::last_write_time(fotos_ + "/b.jpg", fs::last_write_time(fotos_ + "/b.jpg") + std::chrono::nanoseconds(1));
    // One nanosecond of difference makes the copy stale, so the times must be equal, not merely in
    // order.
    EXPECT_FALSE(UpToDate(again, "b.jpg"));
    // A link in the copy's place is no copy, even to a file of the right time.
    fs::rename(out_ + "/a.jpg", out_ + "/c.jpg");
    // The relative link a.jpg points to c.jpg, which holds the real copy with the right time. It
    // still counts as no copy, because the link itself is refused.
    fs::create_symlink("c.jpg", out_ + "/a.jpg");
    EXPECT_FALSE(UpToDate(again, "a.jpg"));
}

// A run with nothing to write has no output folder: its record must not land at the root ("" +
// "/" + name), which a run as root could write.
TEST_F(UpToDateTest, NoFolderNoRecord)
{
    // Whether the root already holds a file of that name is noted first. The check then asks only
    // that constructing with an empty folder created none.
    const std::string atRoot = std::string("/") + kRunSettingsFileName;
    const bool there = fs::exists(atRoot);
    const TUpToDateCopies none("", settings_);
    EXPECT_EQ(fs::exists(atRoot), there);
    // With no output folder no copy is up to date, even when photo and copy are the same file.
    EXPECT_FALSE(none.IsUpToDate(fotos_ + "/a.jpg", fotos_ + "/a.jpg"));
}

// The cases share one folder and run in sequence. Each first makes a.jpg up to date under
// settings_, then changes one setting or the record itself and builds a new object, which must
// find the earlier copy stale.
TEST_F(UpToDateTest, OtherSettingsOrABadRecordMakeEveryCopyStale)
{
    const std::string record = out_ + "/" + kRunSettingsFileName;
    const struct {
        const char* why;
        std::function<TRunSettings()> change;
    } cases[] = {
        {"quality", [&] { TRunSettings s = settings_; s.encoding.quality = 80; return s; }},
        {"size limit", [&] { TRunSettings s = settings_; s.encoding.maxBytes = 200000; return s; }},
        {"metadata", [&] { TRunSettings s = settings_; s.metadata = TMetadataChoice::none; return s; }},
        {"box", [&] { TRunSettings s = settings_; s.height = 401; return s; }},
        {"record damaged", [&] { std::ofstream(record) << "redumiro-ajustes 1\ncaja=6"; return settings_; }},
        {"record removed", [&] { fs::remove(record); return settings_; }},
        {"record a folder", [&] { fs::remove(record); fs::create_directory(record); return settings_; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        { const TUpToDateCopies before(out_, settings_); Copy("a.jpg"); ASSERT_TRUE(UpToDate(before, "a.jpg")); }
        // The change runs after the earlier object is gone, so only the next object sees a damaged
        // or removed record.
        const TRunSettings other = c.change();
        const TUpToDateCopies after(out_, other);
        EXPECT_FALSE(UpToDate(after, "a.jpg"));
        // Copies written from now on count, for the settings now recorded.
        Copy("a.jpg");
        // A copy written after the new object counts again, except when a folder stands at the
        // record's name; then nothing counts as up to date.
        EXPECT_EQ(UpToDate(after, "a.jpg"), !fs::is_directory(record));
        // The folder is removed so the next case can write a record again.
        if (fs::is_directory(record))
            fs::remove(record);
    }
}

} // namespace
} // namespace redumiro
