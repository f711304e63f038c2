// The file system misbehaving under the program's own operations: odd entries in a photo
// folder, files that change between listing and reading, read-only folders, and settings files
// that are damaged or cannot be written.
#include "FolderCommand.h"
#include "RecordingUI.h"
#include "files.h"
#include "folder_fixtures.h"
#include "readonly_folder.h"
#include "uprocesarcarpeta.h"
#include "uredumiro.h"
#include "winLinuxUtils.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

namespace redumiro::testing {
namespace {

using Strings = std::vector<std::string>;

// A photo folder, the main window with the folder command, and the user's answer in the dialog.
class FolderRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("APPDATA", settings.Path().c_str(), 1);
        form = std::make_unique<TForm1>();
        InstallFolderCommand(*form, [this](TfProcesarCarpeta& d) {
            listed = d.GetSelectedFiles();
            beforeConfirm();
            d.BContinuar->click();
            return d.result();
        });
        form->SetLastFolder(photos.Path());
    }

    void Run() { form->Button5->click(); }

    // The one message of a run that ended at `photo`: the photo, the reason on a line of its
    // own, how many ticked photos were left undone, where the photos before it went and how
    // many there were.
    void ExpectFailedAt(const std::string& photo, const Strings& written, int ticked) const
    {
        ASSERT_EQ(ui.messages.size(), 1u);
        const std::string& message = ui.messages[0];
        const std::string first = FailedPhotoMessage + photo + "\n";
        const int count = static_cast<int>(written.size());
        const std::string last = "\n" + UndoneLine(ticked - count, ticked) + "\n" + SavedMessage + Output() +
                                 "\n" + WrittenLine(written);
        ASSERT_GT(message.size(), first.size() + last.size()) << message;
        EXPECT_EQ(message.substr(0, first.size()), first) << message;
        EXPECT_EQ(message.substr(message.size() - last.size()), last) << message;
        const std::string reason = message.substr(first.size(), message.size() - first.size() - last.size());
        EXPECT_FALSE(reason.empty()) << message;
        EXPECT_EQ(reason.find('\n'), std::string::npos) << message;
    }

    std::string Output(const std::string& name = "") const
    {
        return photos.Path("redumiro_600x400") + (name.empty() ? "" : "/" + name);
    }

    // The final message's count of the photos written, with what they and their copies weigh.
    std::string WrittenLine(const Strings& written) const
    {
        TPhotoListRun run;
        run.written = static_cast<std::int32_t>(written.size());
        for (const std::string& name : written) {
            run.photoBytes += std::filesystem::file_size(photos.Path(name));
            run.copyBytes += std::filesystem::file_size(Output(name));
        }
        return PhotosWrittenLine(run);
    }

    RecordingUI ui;
    PhotoFolder photos, settings;
    std::unique_ptr<TForm1> form;
    Strings listed;
    std::function<void()> beforeConfirm = [] {};
};

// A FIFO, a link to a device, a dangling link and a folder, all named like photos, are never
// listed, so the run can neither block on them nor stop at them.
TEST_F(FolderRunTest, EntriesThatAreNotFilesAreNeitherListedNorRead)
{
    photos.Photo("a.jpg", 90, 60);
    ASSERT_EQ(::mkfifo(photos.Path("fifo.jpg").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", photos.Path("cero.jpg").c_str()), 0);
    ASSERT_EQ(::symlink(photos.Path("no-existe.jpg").c_str(), photos.Path("colgante.jpg").c_str()), 0);
    photos.Folder("carpeta.jpg");

    Strings found;
    FindFiles(photos.Path(), {"jpg"}, found, false);
    EXPECT_EQ(found, Strings{photos.Path("a.jpg")});

    Run();
    EXPECT_EQ(listed, Strings{"a.jpg"});
    EXPECT_EQ(ui.messages, Strings{SavedMessage + Output() + "\n" + WrittenLine({"a.jpg"})});
    EXPECT_EQ(CopiesIn(Output()), Strings{"a.jpg"});
}

struct ChangeCase {
    const char* name;
    std::function<void(const PhotoFolder&)> change;  // done to b.jpg after it was listed
    bool written;                                    // b.jpg is still reduced
};

class ChangedAfterListingTest : public FolderRunTest, public ::testing::WithParamInterface<ChangeCase> {};

// A file that changes after the dialog listed it fails on its own: the run stops there with a
// message that names it, the photo before it stays written, nothing half-written is left.
TEST_P(ChangedAfterListingTest, FailsAloneAndNamesTheFile)
{
    const ChangeCase& c = GetParam();
    photos.Photo("a.jpg", 90, 60);
    photos.Photo("b.jpg", 900, 600);
    photos.Photo("c.jpg", 90, 60);
    beforeConfirm = [&] { c.change(photos); };

    Run();

    EXPECT_EQ(listed, (Strings{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_TRUE(ui.errors.empty());
    if (c.written) {
        // Only a photo cut short is still written: from what it holds, and named as such.
        EXPECT_EQ(ui.messages, Strings{SavedMessage + Output() + "\n" + WrittenLine({"a.jpg", "b.jpg", "c.jpg"}) + "\n" +
                                       CutShortPhotoMessage + "b.jpg\n" + CutShortPhotoNote});
        EXPECT_EQ(CopiesIn(Output()), (Strings{"a.jpg", "b.jpg", "c.jpg"}));
        return;
    }
    ExpectFailedAt("b.jpg", {"a.jpg"}, 3);
    EXPECT_EQ(CopiesIn(Output()), Strings{"a.jpg"});
    EXPECT_EQ(JpegSize(Output("a.jpg")), std::make_pair(90, 60));
}

void Replace(const PhotoFolder& p, const std::function<void(const std::string&)>& make)
{
    std::filesystem::remove(p.Path("b.jpg"));
    make(p.Path("b.jpg"));
}

void CutTo(const std::string& path, double share)
{
    const std::string bytes = Content(path);
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(bytes.size() * share));
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, ChangedAfterListingTest,
    ::testing::Values(
        ChangeCase{"Deleted", [](const PhotoFolder& p) { std::filesystem::remove(p.Path("b.jpg")); }, false},
        ChangeCase{"EmptiedToZeroBytes", [](const PhotoFolder& p) { CutTo(p.Path("b.jpg"), 0); }, false},
        ChangeCase{"CutInsideTheHeader", [](const PhotoFolder& p) { std::filesystem::resize_file(p.Path("b.jpg"), 100); },
                   false},
        // Data that ends early is decoded as far as it goes, and said to be.
        ChangeCase{"CutInsideTheScan", [](const PhotoFolder& p) { CutTo(p.Path("b.jpg"), 0.6); }, true},
        ChangeCase{"ReplacedByAFifo",
                   [](const PhotoFolder& p) { Replace(p, [](const std::string& b) { ::mkfifo(b.c_str(), 0644); }); },
                   false},
        ChangeCase{"ReplacedByALinkToDevZero",
                   [](const PhotoFolder& p) {
                       Replace(p, [](const std::string& b) { EXPECT_EQ(::symlink("/dev/zero", b.c_str()), 0); });
                   },
                   false},
        ChangeCase{"ReplacedByAFolder",
                   [](const PhotoFolder& p) { Replace(p, [](const std::string& b) { ::mkdir(b.c_str(), 0755); }); },
                   false},
        ChangeCase{"MadeUnreadable",
                   [](const PhotoFolder& p) {
                       // Root reads whatever the permissions say; an unreadable file is then
                       // one whose content is gone.
                       ::chmod(p.Path("b.jpg").c_str(), 0);
                       if (::geteuid() == 0)
                           CutTo(p.Path("b.jpg"), 0);
                   },
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// p1.jpg is a link to the one file it has, in the output folder, where p2.jpg's copy would go:
// that copy is refused and the file stays.
TEST_F(FolderRunTest, PhotoLinkedIntoTheOutputFolderKeepsItsFile)
{
    photos.Folder("redumiro_600x400");
    photos.Photo("redumiro_600x400/p2.jpg", 1200, 800);
    photos.Photo("p2.jpg", 300, 200);
    ASSERT_EQ(::symlink("redumiro_600x400/p2.jpg", photos.Path("p1.jpg").c_str()), 0);
    const std::string p1 = Content(Output("p2.jpg"));

    Run();

    ExpectFailedAt("p2.jpg", {"p1.jpg"}, 2);
    EXPECT_NE(ui.messages[0].find("(es la foto " + photos.Path("p1.jpg") + ", que también se está reduciendo"),
              std::string::npos)
        << ui.messages[0];
    EXPECT_TRUE(Content(Output("p2.jpg")) == p1) << "p1.jpg's file was replaced";
    EXPECT_EQ(JpegSize(Output("p1.jpg")), std::make_pair(600, 400));
}

TEST_F(FolderRunTest, ReadOnlyOutputFolderStopsAtTheFirstPhotoAndWritesNothing)
{
    photos.Photo("a.jpg", 90, 60);
    photos.Photo("b.jpg", 90, 60);
    photos.Folder("redumiro_600x400");
    std::ofstream(Output("a.jpg"), std::ios::binary) << "salida anterior";
    ReadOnlyFolder readOnly(Output());
    if (!readOnly.Ok())
        GTEST_SKIP() << readOnly.Why();

    Run();

    ExpectFailedAt("a.jpg", {}, 2);
    EXPECT_EQ(EntriesOf(Output()), Strings{"a.jpg"}) << readOnly.Why();
    EXPECT_EQ(Content(Output("a.jpg")), "salida anterior");
    EXPECT_EQ(form->pgArchivos->Model().Position(), 0);
}

TEST_F(FolderRunTest, ReadOnlyPhotoFolderCannotTakeTheOutputFolder)
{
    photos.Photo("a.jpg", 90, 60);
    ReadOnlyFolder readOnly(photos.Path());
    if (!readOnly.Ok())
        GTEST_SKIP() << readOnly.Why();

    Run();

    // The reason depends on how the folder was made read-only.
    const Strings reasons = {"Permiso denegado.", "El sistema de archivos es de solo lectura."};
    ASSERT_EQ(ui.errors.size(), 1u);
    const std::string first = CannotCreateFolderMessage + Output() + "\n";
    EXPECT_EQ(ui.errors[0].substr(0, first.size()), first);
    EXPECT_NE(std::find(reasons.begin(), reasons.end(), ui.errors[0].substr(first.size())), reasons.end())
        << ui.errors[0];
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(EntriesOf(photos.Path()), Strings{"a.jpg"});
}

// "Guardar foto" where the file cannot be written: the error box names the file, nothing is left
// behind, and the next save to a sound place works.
TEST_F(FolderRunTest, SaveThatCannotBeWrittenIsReportedAndTheWindowGoesOn)
{
    const std::string photo = std::string(REDUMIRO_TEST_DATA) + "/corpus/good_baseline.jpg";
    ui.openAnswers.push_back(photo);
    form->btLoadFoto->click();
    ASSERT_TRUE(ui.errors.empty());
    photos.Folder("solo-lectura");
    std::ofstream(photos.Path("solo-lectura/vieja.jpg"), std::ios::binary) << "foto anterior";
    photos.Folder("carpeta.jpg");
    ReadOnlyFolder readOnly(photos.Path("solo-lectura"));

    Strings targets = {photos.Path("falta/foto.jpg"), photos.Path("carpeta.jpg")};
    if (readOnly.Ok()) {
        targets.push_back(photos.Path("solo-lectura/nueva.jpg"));
        targets.push_back(photos.Path("solo-lectura/vieja.jpg"));
    }
    for (const std::string& target : targets) {
        ui.errors.clear();
        ui.saveAnswers.push_back(target);
        ui.yesNoAnswers = {true};  // asked where something already has the name
        form->Button3->click();
        ASSERT_EQ(ui.errors.size(), 1u) << target;
        EXPECT_EQ(ui.errors[0].rfind("No se pudo escribir el archivo: " + target + " (", 0), 0u) << ui.errors[0];
    }
    EXPECT_EQ(EntriesOf(photos.Path()), (Strings{"carpeta.jpg", "solo-lectura"}));
    EXPECT_TRUE(EntriesOf(photos.Path("carpeta.jpg")).empty());
    EXPECT_EQ(EntriesOf(photos.Path("solo-lectura")), Strings{"vieja.jpg"});
    EXPECT_EQ(Content(photos.Path("solo-lectura/vieja.jpg")), "foto anterior");

    ui.errors.clear();
    ui.saveAnswers.push_back(photos.Path("buena"));
    form->Button3->click();
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(JpegSize(photos.Path("buena.jpg")), std::make_pair(160, 120));
}

// The window's settings file, damaged or out of reach.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("APPDATA", folder.Path().c_str(), 1);
    }
    std::string File() const { return folder.Path("redumiro.ini"); }

    RecordingUI ui;
    PhotoFolder folder;
};

TEST_F(SettingsTest, ReadOnlyFolderKeepsTheOldFileAndTheWindowStillCloses)
{
    const std::string old = "700\r\n500\r\n/fotos\r\n";
    std::ofstream(File(), std::ios::binary) << old;
    TForm1 form;
    form.show();
    form.eAnchoMax->setText("800");
    ReadOnlyFolder readOnly(folder.Path());
    if (!readOnly.Ok())
        GTEST_SKIP() << readOnly.Why();

    EXPECT_TRUE(form.close());

    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0].rfind("No se pudo escribir el archivo: " + File() + " (", 0), 0u) << ui.errors[0];
    EXPECT_EQ(Content(File()), old);
    EXPECT_EQ(EntriesOf(folder.Path()), Strings{"redumiro.ini"}) << "a temporary file was left";
}

struct DamagedSettings {
    const char* name;
    std::string content;
    std::string width, height, lastFolder;
};

class DamagedSettingsTest : public SettingsTest, public ::testing::WithParamInterface<DamagedSettings> {};

// Whatever the file holds, the window opens; the folder line travels byte for byte and is written
// back as it came, followed by the window's place and nothing else.
TEST_P(DamagedSettingsTest, WindowOpensAndWritesBackWhatItTook)
{
    const DamagedSettings& c = GetParam();
    std::ofstream(File(), std::ios::binary) << c.content;
    {
        TForm1 form;
        form.show();
        EXPECT_EQ(EditText(form.eAnchoMax), c.width);
        EXPECT_EQ(EditText(form.eAltoMax), c.height);
        EXPECT_EQ(form.GetLastFolder(), c.lastFolder);
        form.close();
    }
    EXPECT_TRUE(ui.errors.empty());
    const std::string threeLines = c.width + "\r\n" + c.height + "\r\n" + c.lastFolder + "\r\n";
    const std::string written = Content(File());
    EXPECT_EQ(written.compare(0, threeLines.size(), threeLines), 0) << written.substr(0, 200);
    EXPECT_EQ(written.compare(threeLines.size(), 9, "window.x="), 0) << written.substr(0, 200);
    const std::optional<TSettings> settings = ReadSettingsFile(File());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->more.size(), 6u) << "the window's five lines and the metadata choice";
    EXPECT_EQ(settings->Value("copy.metadata"), "date");
}

std::string RandomBytes(std::size_t size)
{
    std::mt19937 random(5);
    std::string bytes(size, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random() & 0xFF);
    return bytes;
}

const std::string kLongFolder = "/fotos/" + std::string(200000, 'x');

INSTANTIATE_TEST_SUITE_P(
    Reliability, DamagedSettingsTest,
    ::testing::Values(
        DamagedSettings{"RandomBytes", RandomBytes(3000), "400", "400", ""},
        DamagedSettings{"NulBytesInTheNumbers", std::string("7\0" "00\n500\n/f\n", 11), "400", "400", ""},
        DamagedSettings{"NonUtf8Folder", "640\r\n480\r\n/fotos/a\xf1o \xe9t\xe9 \xff\r\n", "640", "480",
                        "/fotos/a\xf1o \xe9t\xe9 \xff"},
        DamagedSettings{"NonUtf8Width", "\xff\xfe" "640\n480\n/f\n", "400", "400", ""},
        DamagedSettings{"MegabyteOfDigits", std::string(1 << 20, '9') + "\n480\n/f\n", "400", "400", ""},
        DamagedSettings{"VeryLongFolderLine", "640\r\n480\r\n" + kLongFolder + "\r\n", "640", "480", kLongFolder},
        DamagedSettings{"OnlyCarriageReturns", "640\r480\r/f\r", "400", "400", ""},
        DamagedSettings{"CrLfThenExtraLines", "640\r\n480\r\n/f\r\nmore\r\n" + RandomBytes(100), "640", "480", "/f"}),
    [](const auto& info) { return std::string(info.param.name); });

// Something other than a file at the settings path: the window neither blocks nor fails to open.
TEST_F(SettingsTest, FifoInPlaceOfTheFileIsNotReadAndIsReplacedAtClose)
{
    ASSERT_EQ(::mkfifo(File().c_str(), 0644), 0);
    TForm1 form;
    form.show();
    EXPECT_EQ(EditText(form.eAnchoMax), "600");
    EXPECT_EQ(EditText(form.eAltoMax), "400");
    form.close();
    EXPECT_TRUE(ui.errors.empty());
    const std::string threeLines = "600\r\n400\r\n\r\n";
    EXPECT_EQ(Content(File()).substr(0, threeLines.size()), threeLines);
}

TEST_F(SettingsTest, FolderInPlaceOfTheFileIsReportedAtClose)
{
    folder.Folder("redumiro.ini");
    TForm1 form;
    form.show();
    EXPECT_EQ(EditText(form.eAnchoMax), "600");
    EXPECT_TRUE(form.close());
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0].rfind("No se pudo escribir el archivo: " + File() + " (", 0), 0u) << ui.errors[0];
    EXPECT_TRUE(FolderExists(File()));
}

} // namespace
} // namespace redumiro::testing
