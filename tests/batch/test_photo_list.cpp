// Several photos and folders at once: what the program opens with its arguments, the photos a
// list stands for, the names the dialog shows and the output folder beside each photo.
#include "PhotoList.h"

#include "FolderRun.h"
#include "TempFolder.h"
#include "errors.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace redumiro {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using testing::TempFolder;

// Creates the file, or empties an existing one, and writes one byte into it.
void Touch(const std::string& path)
{
    std::ofstream(path) << "x";
}

// a.jpg, b.JPEG, notas.txt, fotos/ (c.jpg, d.jpeg), vacia/, enlace.jpg -> a.jpg, roto.jpg -> nothing,
// and the output folder of an earlier run, redumiro_600x400/ (a.jpg).
class StartPlanTest : public ::testing::Test {
protected:
    // The links use absolute targets built with F; roto.jpg's target is never created.
    void SetUp() override
    {
        Touch(F("a.jpg"));
        Touch(F("b.JPEG"));
        Touch(F("notas.txt"));
        fs::create_directory(F("fotos"));
        Touch(F("fotos/c.jpg"));
        Touch(F("fotos/d.jpeg"));
        fs::create_directory(F("vacia"));
        fs::create_symlink(F("a.jpg"), F("enlace.jpg"));
        fs::create_symlink(F("nada.jpg"), F("roto.jpg"));
        fs::create_directory(F("redumiro_600x400"));
        Touch(F("redumiro_600x400/a.jpg"));
    }
    // Full path of a name inside the temporary folder.
    std::string F(const std::string& name) const { return tmp.File(name); }
    TempFolder tmp;
};

// The cases fix the rules. "--" ends the options and is not kept. A repeated photo, or a link to a
// photo already given, counts once under its first path. The kind follows what is left, so a
// single photo left among dropped arguments gives Photo, and a lone output folder gives Folder.
TEST_F(StartPlanTest, SortsTheArgumentsIntoWhatOpensAndWhatCannot)
{
    // Each case gives the arguments, the expected kind, and the arguments sorted into those kept,
    // missing, not photos, and output folders or copies. The last list defaults to empty, so most
    // cases omit it.
    const struct {
        const char* why;
        Strings args;
        TStartKind kind;
        Strings paths, missing, notPhotos, copies = {};
    } cases[] = {
        {"nothing", {}, TStartKind::Nothing, {}, {}, {}},
        {"only the end of options", {"--"}, TStartKind::Nothing, {}, {}, {}},
        {"one photo", {F("a.jpg")}, TStartKind::Photo, {F("a.jpg")}, {}, {}},
        {"one folder", {F("fotos")}, TStartKind::Folder, {F("fotos")}, {}, {}},
        // One argument keeps its old road: the photo road reports what is wrong with it.
        {"one missing file", {F("x.jpg")}, TStartKind::Photo, {F("x.jpg")}, {}, {}},
        {"one text file", {F("notas.txt")}, TStartKind::Photo, {F("notas.txt")}, {}, {}},
        {"after the end of options", {"--", F("a.jpg")}, TStartKind::Photo, {F("a.jpg")}, {}, {}},
        {"a name like an option after the end of options", {"--", "-raro.jpg"}, TStartKind::Photo, {"-raro.jpg"}, {}, {}},
        {"a name that is not UTF-8", {"\xff foto.jpg"}, TStartKind::Photo, {"\xff foto.jpg"}, {}, {}},
        {"the same photo twice", {F("a.jpg"), F("a.jpg")}, TStartKind::Photo, {F("a.jpg")}, {}, {}},
        {"two photos", {F("a.jpg"), F("b.JPEG")}, TStartKind::List, {F("a.jpg"), F("b.JPEG")}, {}, {}},
        {"photos and a folder, in the order given",
         {F("fotos"), F("b.JPEG"), F("a.jpg")}, TStartKind::List, {F("fotos"), F("b.JPEG"), F("a.jpg")}, {}, {}},
        {"two folders", {F("fotos"), F("vacia")}, TStartKind::List, {F("fotos"), F("vacia")}, {}, {}},
        {"a link to a photo named too counts once",
         {F("a.jpg"), F("enlace.jpg")}, TStartKind::Photo, {F("a.jpg")}, {}, {}},
        {"a missing one and a text file are left out, one photo remains",
         {F("x.jpg"), F("a.jpg"), F("notas.txt")}, TStartKind::Photo, {F("a.jpg")}, {F("x.jpg")}, {F("notas.txt")}},
        {"a broken link is missing", {F("roto.jpg"), F("fotos")}, TStartKind::Folder, {F("fotos")}, {F("roto.jpg")}, {}},
        {"nothing left", {F("x.jpg"), F("notas.txt")}, TStartKind::Nothing, {}, {F("x.jpg")}, {F("notas.txt")}},
        {"everything in a folder: its output folder and copies are left out",
         {F("a.jpg"), F("redumiro_600x400"), F("redumiro_600x400/a.jpg"), F("b.JPEG")}, TStartKind::List,
         {F("a.jpg"), F("b.JPEG")}, {}, {}, {F("redumiro_600x400"), F("redumiro_600x400/a.jpg")}},
        {"one output folder alone opens as any folder", {F("redumiro_600x400")}, TStartKind::Folder,
         {F("redumiro_600x400")}, {}, {}},
        {"relative paths are made absolute, '.' dropped",
         {"a.jpg", "./fotos//c.jpg"}, TStartKind::List, {F("a.jpg"), F("fotos/c.jpg")}, {}, {}},
    };
    // The relative paths are read from the folder they are relative to.
    ASSERT_EQ(::chdir(tmp.Path().c_str()), 0);
    // Every case sees the same working folder, the temporary one set just above.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The second argument is the folder that relative paths are made absolute against.
        const TStartPlan plan = StartPlan(c.args, tmp.Path());
        EXPECT_EQ(plan.kind, c.kind);
        EXPECT_EQ(plan.paths, c.paths);
        EXPECT_EQ(plan.missing, c.missing);
        EXPECT_EQ(plan.notPhotos, c.notPhotos);
        EXPECT_EQ(plan.copies, c.copies);
    }
    // The working folder is moved out of the temporary folder before the fixture removes it.
    ASSERT_EQ(::chdir("/"), 0);
}

TEST(StartProblemsMessage, NamesEachLeftOutArgumentWithItsReason)
{
    // An empty plan gives no message at all.
    EXPECT_EQ(StartProblemsMessage(TStartPlan{}), "");
    TStartPlan plan;
    plan.missing = {"/f/x.jpg"};
    // A single left-out argument takes the singular heading; two or more take the plural one.
    EXPECT_EQ(StartProblemsMessage(plan), "No se puede abrir:\n/f/x.jpg: no existe.");
    plan.notPhotos = {"/f/notas\n.txt"};
    // Missing names come before names that are not photos. A newline inside a name is written as a
    // backslash and "n", so each entry stays on one line.
    EXPECT_EQ(StartProblemsMessage(plan), "No se pueden abrir:\n/f/x.jpg: no existe.\n"
                                          "/f/notas\\n.txt: no es una foto .jpg, .jpeg, .heic, .heif, .hif, .avif, .png o "
                                          ".webp ni una carpeta.");
    plan.notPhotos.clear();
    // Whether a left-out path is a copy or an output folder is told from the disk, so "/" gets the
    // folder wording.
    plan.copies = {"/f/redumiro_600x400/a.jpg", "/"};  // "/" is a folder
    EXPECT_EQ(StartProblemsMessage(plan), "No se pueden abrir:\n/f/x.jpg: no existe.\n"
                                          "/f/redumiro_600x400/a.jpg: es una copia de Redumiro.\n"
                                          "/: es una carpeta de copias de Redumiro.");
    plan.copies.clear();
    // With twelve entries, ten names give ten line breaks after the heading and the summary line
    // adds one, 11 in all. The remaining 12 - 10 = 2 are counted in "y 2 más.".
    plan.missing.assign(12, "x.jpg");
    const std::string many = StartProblemsMessage(plan);
    EXPECT_EQ(std::count(many.begin(), many.end(), '\n'), 11) << many;
    EXPECT_TRUE(many.ends_with("\ny 2 más.")) << many;
}

TEST(IsRunPhotoName, TakesWhatAFolderRunLists)
{
    // Only the name decides, by the last part's extension with letter case aside. A name that is
    // only an extension, a dot in a folder part, and an extension followed by more text are all
    // refused.
    for (const char* name : {"a.jpg", "A.JPG", "b.jpeg", "/c.d/e.JpEg", "x.y.jpg", "IMG_1.HEIC", "c.png", "d.webp"})
        EXPECT_TRUE(IsRunPhotoName(name)) << name;
    for (const char* name : {"a.txt", "jpg", ".jpg", "/fotos.jpg/leeme", "a.jpg.txt", "a.jpgx", ""})
        EXPECT_FALSE(IsRunPhotoName(name)) << name;
}

TEST_F(StartPlanTest, ListedPhotosTakeEachFoldersPhotosOnce)
{
    // Folders are expanded in place into their photos. A photo named again after its folder adds
    // nothing, and neither does the empty folder. a.jpg is dropped because the link named before
    // it already stands for that file.
    EXPECT_EQ(ListedPhotos({F("b.JPEG"), F("fotos"), F("fotos/c.jpg"), F("vacia"), F("enlace.jpg"), F("a.jpg")}),
              (Strings{F("b.JPEG"), F("fotos/c.jpg"), F("fotos/d.jpeg"), F("enlace.jpg")}));
    // An empty list gives an empty result.
    EXPECT_EQ(ListedPhotos({}), Strings{});
}

TEST(ShownNames, TellPhotosOfTheSameNameApart)
{
    // CommonFolder compares whole folder names, so "/f/ab" and "/f/a" share "/f". When nothing
    // else is shared, absolute paths share "/" and relative ones share "". ShownNames gives each
    // path relative to that folder, in the order given.
    const struct {
        const char* why;
        Strings paths;
        std::string common;
        Strings shown;
    } cases[] = {
        {"none", {}, "", {}},
        {"one folder: bare names", {"/f/a.jpg", "/f/b.jpg"}, "/f", {"a.jpg", "b.jpg"}},
        {"one photo", {"/f/g/a.jpg"}, "/f/g", {"a.jpg"}},
        {"same names in two folders", {"/f/b/x.jpg", "/f/c/x.jpg"}, "/f", {"b/x.jpg", "c/x.jpg"}},
        {"a folder whose name starts like another's", {"/f/ab/x.jpg", "/f/a/y.jpg"}, "/f", {"ab/x.jpg", "a/y.jpg"}},
        {"one photo above the others", {"/f/g/h/x.jpg", "/f/y.jpg"}, "/f", {"g/h/x.jpg", "y.jpg"}},
        {"nothing in common but the root", {"/a/x.jpg", "/b/y.jpg"}, "/", {"a/x.jpg", "b/y.jpg"}},
        {"photos in the root", {"/x.jpg", "/y.jpg"}, "/", {"x.jpg", "y.jpg"}},
        {"relative, one folder", {"f/x.jpg", "f/y.jpg"}, "f", {"x.jpg", "y.jpg"}},
        {"relative, no folder in common", {"x.jpg", "f/y.jpg"}, "", {"x.jpg", "f/y.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(CommonFolder(c.paths), c.common);
        EXPECT_EQ(ShownNames(c.paths), c.shown);
    }
}

TEST(PrepareOutputFolders, OneBesideEachFolderOfPhotos)
{
    TempFolder tmp;
    fs::create_directories(tmp.File("a"));
    fs::create_directories(tmp.File("b"));
    // "a" appears twice among the photos, yet gets one output folder. The map is keyed by each
    // photo folder.
    const auto outputs = PrepareOutputFolders({tmp.File("a/x.jpg"), tmp.File("b/y.jpg"), tmp.File("a/z.jpg")}, 60, 40);
    EXPECT_EQ(outputs, (std::map<std::string, std::string>{{tmp.File("a"), tmp.File("a/redumiro_60x40")},
                                                           {tmp.File("b"), tmp.File("b/redumiro_60x40")}}));
    EXPECT_TRUE(fs::is_directory(tmp.File("a/redumiro_60x40")));
    EXPECT_TRUE(fs::is_directory(tmp.File("b/redumiro_60x40")));
}

TEST(PrepareOutputFolders, OneThatFailsLeavesNoNewFolderBehind)
{
    // All or nothing: "c" fails because a file holds the output folder's name. The folder made for
    // "a" in the same call is taken away again, the one that already existed for "b" stays, and
    // the file in "c" is left as it was.
    TempFolder tmp;
    for (const char* folder : {"a", "b", "c"})
        fs::create_directories(tmp.File(folder));
    fs::create_directories(tmp.File("b/redumiro_60x40"));  // made by an earlier run: it stays
    Touch(tmp.File("c/redumiro_60x40"));                   // a file where the folder would go
    try {
        PrepareOutputFolders({tmp.File("a/x.jpg"), tmp.File("b/y.jpg"), tmp.File("c/z.jpg")}, 60, 40);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        // The error names the output path that could not be made.
        EXPECT_NE(std::string(e.what()).find(tmp.File("c/redumiro_60x40")), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(tmp.File("a/redumiro_60x40")));
    EXPECT_TRUE(fs::is_directory(tmp.File("b/redumiro_60x40")));
    EXPECT_TRUE(fs::is_regular_file(tmp.File("c/redumiro_60x40")));
}

} // namespace
} // namespace redumiro
