// The folder command from the main window: the dialog's answer, the output folder, the run over
// the ticked photos with its two bars, and the final message.
#include "BatchCommand.h"
#include "DirectoryListBox.h"
#include "TCheckBox.h"
#include "TComponent.h"
#include "controls.h"
#include "FolderCommand.h"
#include "PhotoList.h"
#include "ProgressBarView.h"
#include "RecordingUI.h"
#include "files.h"
#include "folder_fixtures.h"
#include "sample_photos.h"
#include "jpeg_fixtures.h"
#include "photo_fixtures.h"
#include "uprocesarcarpeta.h"
#include "uTablaDataSetGenerico.h"
#include "uredumiro.h"
#include "uvisordetabla.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <memory>
#include <sstream>

namespace redumiro::testing {
namespace {

using Strings = std::vector<std::string>;

class FolderCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("APPDATA", settings.Path().c_str(), 1);
        form = std::make_unique<TForm1>();
        InstallFolderCommand(*form, [this](TfProcesarCarpeta& d) {
            shown = &d;
            shownFolder = d.GetFolder();
            shownSizes = {d.eAnchoMax_px->text().toStdString(), d.eAltoMax_px->text().toStdString()};
            ownedByWindow = d.parentWidget() == form.get();
            return answer(d);
        });
        form->SetLastFolder(photos.Path());
    }

    void TearDown() override { EXPECT_TRUE(shown.isNull()) << "the dialog was not released"; }

    // The user confirms the dialog as it stands.
    static int Confirm(TfProcesarCarpeta& d)
    {
        d.BContinuar->click();
        return d.result();
    }

    void Run() { form->Button5->click(); }

    std::string Output(const std::string& name = "redumiro_600x400") const { return photos.Path(name); }
    // ": de 3,2 MB a 140 kB.", what the photos named and their copies in `folder` weigh together.
    std::string Sizes(const Strings& names, const std::string& folder = "redumiro_600x400") const
    {
        std::uint64_t before = 0, after = 0;
        for (const std::string& name : names) {
            before += std::filesystem::file_size(photos.Path(name));
            after += std::filesystem::file_size(Output(folder) + "/" + name);
        }
        return ": " + BeforeAndAfter(before, after) + ".";
    }
    int FilesPosition() const { return form->pgArchivos->Model().Position(); }
    int FilesMax() const { return form->pgArchivos->Model().Max(); }

    RecordingUI ui;
    PhotoFolder photos, settings;
    std::unique_ptr<TForm1> form;
    std::function<int(TfProcesarCarpeta&)> answer = Confirm;
    QPointer<TfProcesarCarpeta> shown;
    std::string shownFolder;
    std::pair<std::string, std::string> shownSizes;
    bool ownedByWindow = false;
};

TEST_F(FolderCommandTest, ReducesTheTickedPhotosUnderTheirOwnNames)
{
    photos.Photo("playa.jpg", 900, 600);
    photos.Photo("FOTO.JPG", 300, 200);
    photos.Photo("\xff raro.jpeg", 450, 900);
    photos.Text("nota.txt", "hola");

    Run();

    EXPECT_EQ(shownFolder, photos.Path());
    EXPECT_EQ(shownSizes, std::make_pair(std::string("600"), std::string("400")));
    EXPECT_TRUE(ownedByWindow);
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(ui.messages, Strings{"Las fotos reducidas se guardaron en la carpeta: " + Output() +
                                   "\nSe guardaron 3 fotos" + Sizes({"playa.jpg", "FOTO.JPG", "\xff raro.jpeg"})});
    EXPECT_TRUE(FillsBox(Output() + "/playa.jpg", 600, 400));
    EXPECT_EQ(JpegSize(Output() + "/FOTO.JPG"), std::make_pair(300, 200)) << "never enlarged, case kept";
    EXPECT_TRUE(FillsBox(Output() + "/\xff raro.jpeg", 600, 400));
    EXPECT_EQ(JpegSize(Output() + "/\xff raro.jpeg").second, 400);
    EXPECT_EQ(EnumerateFiles(Output(), "txt"), Strings{});
    EXPECT_EQ(FilesPosition(), 3);
    EXPECT_EQ(FilesMax(), 3);
    EXPECT_GT(form->pgArchivo->Model().Position(), 0) << "the photo bar followed the rows";
    EXPECT_EQ(form->GetLastFolder(), photos.Path());
}

// Photos of every kind whose copies would share a name: the window's run and redumiro-batch
// name them alike (a JPEG keeps its name, the others take their whole name with ".jpg"), and
// each copy is a JPEG of its own photo, told by the photo's own width.
TEST_F(FolderCommandTest, ClashingCopyNamesAreTheSameAsTheBatchToolGives)
{
    const std::vector<std::pair<std::string, std::string>> photoAndCopy = {
        {"IMG_0001.HEIC", "IMG_0001.HEIC.jpg"}, {"IMG_0001.JPG", "IMG_0001.JPG"}, {"a.png", "a.png.jpg"},
        {"a.jpg", "a.jpg"}, {"b.webp", "b.jpg"}, {"C.PNG", "C.PNG.jpg"}, {"c.heic", "c.heic.jpg"}};
    Strings copies;
    for (std::size_t i = 0; i < photoAndCopy.size(); ++i) {
        const std::string& name = photoAndCopy[i].first;
        const int width = 40 + 2 * static_cast<int>(i);
        const SamplePicture picture = PhotoLikeSamples(width, 30, 3, 8, static_cast<unsigned>(i));
        std::string extension = name.substr(name.rfind('.') + 1);
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension == "heic")
            WriteBytes(photos.Path(name), EncodeHeif(picture));
        else if (extension == "png")
            WriteBytes(photos.Path(name), EncodePng(picture, {}));
        else if (extension == "webp")
            WriteBytes(photos.Path(name), EncodeWebp(picture));
        else
            photos.Photo(name, width, 30);
        copies.push_back(photoAndCopy[i].second);
    }
    std::sort(copies.begin(), copies.end());

    Run();
    cli::BatchOptions options;
    options.folder = photos.Path();
    options.width = 300;
    options.height = 200;
    std::ostringstream out, err;
    ASSERT_EQ(cli::RunBatch(options, out, err, nullptr), cli::kExitAllWritten) << err.str();

    for (const char* folder : {"redumiro_600x400", "redumiro_300x200"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(CopiesIn(Output(folder)), copies);
        for (std::size_t i = 0; i < photoAndCopy.size(); ++i)
            EXPECT_EQ(JpegSize(Output(folder) + "/" + photoAndCopy[i].second),
                      std::make_pair(40 + 2 * static_cast<int>(i), 30))
                << photoAndCopy[i].second;
    }
    EXPECT_TRUE(ui.errors.empty());
}

// A copy's name does not hang on what else is ticked: with the JPEG left out of the run, the
// HEIC photo beside it still takes its whole name, so a later run with both writes no other copy
// of it.
TEST_F(FolderCommandTest, CopyNamesCountThePhotosLeftUnticked)
{
    photos.Photo("IMG_0001.HEIC", 40, 30);
    photos.Photo("IMG_0001.JPG", 30, 40);
    answer = [](TfProcesarCarpeta& d) {
        // Rows: IMG_0001.JPG first, then IMG_0001.HEIC.
        auto* jpeg = dynamic_cast<TCheckBox*>(
            FindComponentByName(d.tablaArchivos->GetCell(1, 3), CheckBoxName(1, 3)));
        EXPECT_NE(jpeg, nullptr);
        if (jpeg)
            jpeg->SetChecked(false);
        EXPECT_EQ(d.GetSelectedFiles(), Strings{"IMG_0001.HEIC"});
        return Confirm(d);
    };

    Run();

    EXPECT_EQ(CopiesIn(Output()), Strings{"IMG_0001.HEIC.jpg"});
    EXPECT_EQ(JpegSize(Output("redumiro_600x400/IMG_0001.HEIC.jpg")), std::make_pair(40, 30));
}

TEST_F(FolderCommandTest, OutputFolderIsNamedAfterTheConvertedSizes)
{
    const struct {
        const char* width;
        const char* height;
        const char* folder;
    } cases[] = {
        {"600", "400", "redumiro_600x400"},
        {"1024", "768", "redumiro_1024x768"},
        {"0600", "400", "redumiro_600x400"},
        {" $400", "+300", "redumiro_1024x300"},
    };
    photos.Photo("playa.jpg", 64, 48);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        ui.messages.clear();
        answer = [&](TfProcesarCarpeta& d) {
            d.eAnchoMax_px->setText(c.width);
            d.eAltoMax_px->setText(c.height);
            return Confirm(d);
        };
        Run();
        EXPECT_EQ(ui.messages, Strings{"Las fotos reducidas se guardaron en la carpeta: " + Output(c.folder) +
                                       "\nSe guardó 1 foto" + Sizes({"playa.jpg"}, c.folder)});
        EXPECT_TRUE(FileExists(Output(c.folder) + "/playa.jpg"));
        // The main window takes the texts as typed, and its frames follow them.
        EXPECT_EQ(form->eAnchoMax->text().toStdString(), c.width);
        EXPECT_EQ(form->eAltoMax->text().toStdString(), c.height);
        EXPECT_EQ(form->GetMaxWidth(), std::stoi(std::string(c.folder).substr(9)));
    }
    EXPECT_TRUE(ui.errors.empty());
}

TEST_F(FolderCommandTest, SecondRunReusesTheFolderAndReplacesTheFiles)
{
    photos.Photo("playa.jpg", 900, 600);
    Run();
    ASSERT_EQ(JpegSize(Output() + "/playa.jpg").first, 600);
    ASSERT_GE(JpegSize(Output() + "/playa.jpg").second, 399);

    photos.Photo("playa.jpg", 1200, 300);
    Run();

    EXPECT_EQ(JpegSize(Output() + "/playa.jpg"), std::make_pair(600, 150));
    EXPECT_EQ(EnumerateFiles(Output(), "jpg"), Strings{"playa.jpg"});
    EXPECT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages.back(),
              "Las fotos reducidas se guardaron en la carpeta: " + Output() + "\nSe guardó 1 foto" + Sizes({"playa.jpg"}));
}

// "Incluir subcarpetas" lists the tree by paths and mirrors it; "Solo las fotos nuevas o
// cambiadas" leaves up-to-date copies alone; both are remembered for the next time.
TEST_F(FolderCommandTest, SubfoldersAndOnlyNewPhotosAreRememberedCheckBoxes)
{
    photos.Photo("a.jpg", 900, 600);
    photos.Folder("2024");
    photos.Folder("2024/marzo");
    photos.Photo("2024/b.jpg", 600, 900);
    photos.Photo("2024/marzo/c.jpg", 300, 200);
    const std::string saved = "Las fotos reducidas se guardaron en la carpeta: " + Output() + "\n";

    Strings listed;
    bool subfolders = true, onlyNew = true;
    answer = [&](TfProcesarCarpeta& d) {
        subfolders = d.Descent() == TDescent::Subfolders;
        onlyNew = d.OnlyNewPhotos();
        d.cbSubcarpetas->setChecked(true);
        listed = d.GetSelectedFiles();
        return Confirm(d);
    };
    Run();
    EXPECT_FALSE(subfolders) << "unticked the first time";
    EXPECT_FALSE(onlyNew);
    EXPECT_EQ(listed, (Strings{"a.jpg", "2024/b.jpg", "2024/marzo/c.jpg"}));
    EXPECT_EQ(ui.messages.back(), saved + "Se guardaron 3 fotos" + Sizes({"a.jpg", "2024/b.jpg", "2024/marzo/c.jpg"}));
    EXPECT_EQ(JpegSize(Output() + "/2024/b.jpg"), std::make_pair(266, 400));
    EXPECT_TRUE(FillsBox(Output() + "/2024/marzo/c.jpg", 300, 200));
    EXPECT_EQ(form->MoreSettings().Value(kSubfoldersSettingKey), "1");
    EXPECT_EQ(form->MoreSettings().Value(kOnlyNewSettingKey), "0");

    // Remembered: the dialog opens with the tree listed. Unticked, a run replaces every copy.
    Run();
    EXPECT_TRUE(subfolders);
    EXPECT_FALSE(onlyNew);
    EXPECT_EQ(listed.size(), 3u);
    EXPECT_EQ(ui.messages.back(), saved + "Se guardaron 3 fotos" + Sizes({"a.jpg", "2024/b.jpg", "2024/marzo/c.jpg"}));

    answer = [&](TfProcesarCarpeta& d) {
        onlyNew = d.OnlyNewPhotos();
        d.cbSoloNuevas->setChecked(true);
        return Confirm(d);
    };
    photos.Photo("2024/b.jpg", 900, 600);
    Run();
    EXPECT_EQ(ui.messages.back(), saved + "Se guardó 1 foto" + Sizes({"2024/b.jpg"}) +
                                      "\nSe dejaron como estaban 2 copias al día.");
    EXPECT_EQ(JpegSize(Output() + "/2024/b.jpg"), std::make_pair(600, 399));
    EXPECT_EQ(FilesPosition(), 3);
    Run();
    EXPECT_TRUE(onlyNew);
    EXPECT_EQ(ui.messages.back(), saved + "No se guardó ninguna foto.\nSe dejaron como estaban 3 copias al día.");
    EXPECT_EQ(form->MoreSettings().Value(kOnlyNewSettingKey), "1");
    EXPECT_TRUE(ui.errors.empty());
}

TEST_F(FolderCommandTest, StopsAtAFileThatIsNotAPhotoAndSaysSo)
{
    photos.Photo("a.jpg", 900, 600);
    photos.Text("b.jpg", "esto no es una foto");
    photos.Photo("c.jpg", 900, 600);

    Run();

    EXPECT_TRUE(FileExists(Output() + "/a.jpg"));
    EXPECT_FALSE(FileExists(Output() + "/b.jpg"));
    EXPECT_FALSE(FileExists(Output() + "/c.jpg"));
    EXPECT_EQ(FilesPosition(), 1);
    EXPECT_EQ(FilesMax(), 3);
    // The photo, the reason on a line of its own, where the others went and how many.
    ASSERT_EQ(ui.messages.size(), 1u);
    const std::string& message = ui.messages[0];
    const std::string first = "No se pudo reducir la foto: b.jpg\n";
    ASSERT_EQ(message.substr(0, first.size()), first) << message;
    const std::size_t reasonEnd = message.find('\n', first.size());
    ASSERT_NE(reasonEnd, std::string::npos) << message;
    EXPECT_NE(message.substr(first.size(), reasonEnd - first.size()).find("JPEG"), std::string::npos)
        << "the reason: " << message;
    EXPECT_EQ(message.substr(reasonEnd + 1), "Quedaron sin reducir 2 de las 3 fotos marcadas.\n"
                                             "Las fotos reducidas se guardaron en la carpeta: " +
                                                 Output() + "\nSe guardó 1 foto" + Sizes({"a.jpg"}));
    EXPECT_TRUE(ui.errors.empty());
}

// The dialog starts from the window's metadata choice and the window keeps the one confirmed;
// each choice on the phone's, the camera's and the EXIF-less photo, run after run into the same
// folder: exactly the chosen tags, never the location, the photo's file time, the same picture
// and profile whatever the choice.
TEST_F(FolderCommandTest, MetadataChoicesOnPhotosOfPhonesAndCameras)
{
    WriteSamplePhotos(photos.Path());
    form->cbMetadatos->setCurrentIndex(MetadataChoiceIndex(TMetadataChoice::camera));
    std::vector<std::vector<std::uint8_t>> firstPictures;
    for (const TMetadataChoice choice : kMetadataChoices) {
        SCOPED_TRACE(MetadataChoiceName(choice));
        const TMetadataChoice before = form->MetadataChoice();
        TMetadataChoice shownChoice = kDefaultMetadataChoice;
        answer = [&](TfProcesarCarpeta& d) {
            shownChoice = d.MetadataChoice();
            d.eAnchoMax_px->setText("32");
            d.eAltoMax_px->setText("32");
            d.cbMetadatos->setCurrentIndex(MetadataChoiceIndex(choice));
            return Confirm(d);
        };
        Run();
        EXPECT_EQ(shownChoice, before);
        EXPECT_EQ(form->MetadataChoice(), choice);
        EXPECT_TRUE(ui.errors.empty());
        const auto pictures = ExpectSampleCopies(photos.Path(), Output("redumiro_32x32"), choice);
        if (firstPictures.empty())
            firstPictures = pictures;
        else
            EXPECT_EQ(pictures, firstPictures);
    }
    // Cancelled, the dialog's choice is forgotten.
    answer = [](TfProcesarCarpeta& d) {
        d.cbMetadatos->setCurrentIndex(MetadataChoiceIndex(TMetadataChoice::none));
        return static_cast<int>(QDialog::Rejected);
    };
    Run();
    EXPECT_EQ(form->MetadataChoice(), TMetadataChoice::camera);
}

// The window's quality and limit reach every copy; a photo that fits no quality ends the run
// there, as any photo that fails does, and its copy of an earlier run stays as it was.
TEST_F(FolderCommandTest, WindowsQualityAndLimitReachTheCopies)
{
    SaveFixture(photos.Path("a.jpg"), PhotoLikePicture(900, 600, 3, 1));
    SaveFixture(photos.Path("b.jpg"), PhotoLikePicture(900, 600, 3, 2));
    form->eCalidad->setValue(40);
    Run();
    for (const char* name : {"a.jpg", "b.jpg"})
        EXPECT_EQ(InspectJpegFile(Output() + "/" + name).quant, ReferenceQuantTables(40)) << name;
    EXPECT_EQ(ui.messages, Strings{"Las fotos reducidas se guardaron en la carpeta: " + Output() +
                                   "\nSe guardaron 2 fotos" + Sizes({"a.jpg", "b.jpg"})});

    const std::string earlier = Content(Output() + "/a.jpg");
    form->eCalidad->setValue(90);
    form->ePesoMax->setValue(1);
    ui.messages.clear();
    Run();
    ASSERT_EQ(ui.messages.size(), 1u);
    const std::string first = "No se pudo reducir la foto: a.jpg\nLa foto no cabe en 1 kB: a calidad 1 ocupa ";
    EXPECT_EQ(ui.messages[0].rfind(first, 0), 0u) << ui.messages[0];
    EXPECT_TRUE(ui.messages[0].ends_with(" kB\nQuedaron sin reducir 2 de las 2 fotos marcadas.\n"
                                         "Las fotos reducidas se guardaron en la carpeta: " +
                                         Output() + "\nNo se guardó ninguna foto."))
        << ui.messages[0];
    EXPECT_EQ(Content(Output() + "/a.jpg"), earlier);
}

// The dialog starts from the window's quality and limit and offers its presets, the person's own
// included; the window takes back what was chosen there, and the copies are written with it.
TEST_F(FolderCommandTest, DialogStartsFromTheWindowsQualityAndTheWindowTakesItBack)
{
    SaveFixture(photos.Path("a.jpg"), PhotoLikePicture(900, 600, 3, 1));
    form->eCalidad->setValue(75);
    form->ePesoMax->setValue(300);
    SavePreset(form->MoreSettings(), {"Mi blog", 640, 480, 60, 0});
    std::pair<int, int> started;
    std::vector<std::string> offered;
    answer = [&](TfProcesarCarpeta& d) {
        started = {d.eCalidad->value(), d.ePesoMax->value()};
        for (int i = 0; i < d.cbAjuste->count(); ++i)
            offered.push_back(d.cbAjuste->itemText(i).toStdString());
        emit d.cbAjuste->activated(d.cbAjuste->count() - 1);
        return Confirm(d);
    };
    Run();
    EXPECT_EQ(started, std::make_pair(75, 300));
    EXPECT_EQ(offered, (Strings{"(ninguno)", "Correo", "Mensajería", "Web", "Archivo", "Mi blog"}));
    EXPECT_EQ(form->eCalidad->value(), 60);
    EXPECT_EQ(form->ePesoMax->value(), 0);
    EXPECT_EQ(form->eAnchoMax->text(), QStringLiteral("640"));
    EXPECT_EQ(InspectJpegFile(Output("redumiro_640x480") + "/a.jpg").quant, ReferenceQuantTables(60));
}

// Nothing to write, nothing made: no empty output folder.
TEST_F(FolderCommandTest, NothingTickedCreatesNoFolder)
{
    photos.Photo("a.jpg", 90, 60);
    form->pgArchivos->Model().SetPosition(50);
    answer = [](TfProcesarCarpeta& d) {
        d.BSeleccionarNinguno->click();
        return Confirm(d);
    };

    Run();

    EXPECT_FALSE(FolderExists(Output()));
    EXPECT_EQ(EntriesOf(photos.Path()), Strings{"a.jpg"});
    EXPECT_EQ(FilesMax(), 0);
    EXPECT_EQ(FilesPosition(), 0);
    EXPECT_EQ(ui.messages, Strings{"No había ninguna foto marcada; no se guardó nada."});
    EXPECT_TRUE(ui.errors.empty());
}

TEST_F(FolderCommandTest, CancellingChangesNothing)
{
    photos.Photo("a.jpg", 90, 60);
    photos.Folder("otra");
    form->eAnchoMax->setText("700");
    form->eAltoMax->setText("500");
    answer = [&](TfProcesarCarpeta& d) {
        d.dlBox->OpenDirectory(photos.Path("otra"));
        d.eAnchoMax_px->setText("1000");
        d.BCancelar->click();
        return d.result();
    };

    Run();

    EXPECT_EQ(form->eAnchoMax->text(), "700");
    EXPECT_EQ(form->eAltoMax->text(), "500");
    EXPECT_EQ(form->GetLastFolder(), photos.Path());
    EXPECT_EQ(EnumerateFolders(photos.Path()), Strings{"otra"});
    EXPECT_EQ(EnumerateFolders(photos.Path("otra")), Strings{});
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.errors.empty());

    // The next opening shows the same folder as before.
    answer = [](TfProcesarCarpeta& d) { return d.reject(), d.result(); };
    Run();
    EXPECT_EQ(shownFolder, photos.Path());
}

TEST_F(FolderCommandTest, FolderThatCannotBeCreatedIsAnErrorAfterTheSettingsChanged)
{
    photos.Photo("a.jpg", 90, 60);
    photos.Folder("otra");
    photos.Photo("otra/b.jpg", 90, 60);
    photos.Text("otra/redumiro_800x400", "un archivo, no una carpeta");
    answer = [&](TfProcesarCarpeta& d) {
        d.dlBox->OpenDirectory(photos.Path("otra"));
        d.eAnchoMax_px->setText("800");
        return Confirm(d);
    };

    Run();

    EXPECT_EQ(ui.errors, Strings{"Error, no puedo crear la carpeta: " + photos.Path("otra/redumiro_800x400") +
                                 "\nYa existe con ese nombre algo que no es una carpeta."});
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(form->GetLastFolder(), photos.Path("otra"));
    EXPECT_EQ(form->eAnchoMax->text(), "800");
    EXPECT_EQ(FilesPosition(), 0) << "nothing was reduced";
}

// A link named like the output folder that leads back to the photos: refused before anything
// is written, the photos as they were.
TEST_F(FolderCommandTest, OutputFolderThatLeadsBackToThePhotosIsRefused)
{
    photos.Photo("a.jpg", 900, 600);
    const std::string before = Content(photos.Path("a.jpg"));
    ASSERT_EQ(::symlink(".", Output().c_str()), 0);

    Run();

    EXPECT_EQ(ui.errors, Strings{"Error, la carpeta de salida es la propia carpeta de las fotos: " + Output() +
                                 "\nLleva a la carpeta " + photos.Path() +
                                 ", así que las copias reemplazarían a las fotos; no se reduce ninguna."});
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(Content(photos.Path("a.jpg")), before);
    EXPECT_EQ(FilesPosition(), 0) << "nothing was reduced";
}

TEST_F(FolderCommandTest, MissingRememberedFolderThenTheUserPicksOne)
{
    photos.Folder("fotos");
    photos.Photo("fotos/a.jpg", 90, 60);
    form->SetLastFolder(photos.Path("ya_no_existe"));
    answer = [&](TfProcesarCarpeta& d) {
        EXPECT_EQ(d.tablaArchivos, nullptr);
        d.dlBox->OpenDirectory(photos.Path("fotos"));
        return Confirm(d);
    };

    Run();

    EXPECT_EQ(form->GetLastFolder(), photos.Path("fotos"));
    EXPECT_TRUE(FileExists(photos.Path("fotos/redumiro_600x400/a.jpg")));
}

// Between two photos the window gets to handle what is pending (repaints, input); within one
// photo the photo bar moves row by row.
// Photos and folders opened together: the dialog lists exactly their photos, ticked, and each
// copy goes into the output folder beside its photo, as a run on that photo's folder would put it.
TEST_F(FolderCommandTest, PhotosFromSeveralFoldersAreReducedBesideEachPhoto)
{
    photos.Folder("a");
    photos.Folder("b");
    photos.Folder("c");
    photos.Photo("a/x.jpg", 900, 600);
    photos.Photo("a/no_elegida.jpg", 900, 600);
    photos.Photo("b/x.jpg", 300, 600);
    photos.Photo("c/y.jpeg", 900, 600);
    photos.Photo("c/z.jpg", 90, 60);
    photos.Text("c/nota.txt", "hola");
    std::vector<std::string> listed;
    answer = [&](TfProcesarCarpeta& d) {
        listed = d.GetSelectedPaths();
        EXPECT_TRUE(d.ListMode());
        return Confirm(d);
    };

    form->OpenList({photos.Path("a/x.jpg"), photos.Path("b/x.jpg"), photos.Path("c")});

    // A folder's photos come as a run of that folder lists them: ".jpg" before ".jpeg".
    EXPECT_EQ(listed, (Strings{photos.Path("a/x.jpg"), photos.Path("b/x.jpg"), photos.Path("c/z.jpg"),
                               photos.Path("c/y.jpeg")}));
    EXPECT_TRUE(FillsBox(photos.Path("a/redumiro_600x400/x.jpg"), 600, 400));
    EXPECT_EQ(JpegSize(photos.Path("b/redumiro_600x400/x.jpg")).second, 400) << "not the other x.jpg's copy";
    EXPECT_TRUE(FillsBox(photos.Path("c/redumiro_600x400/y.jpeg"), 600, 400));
    EXPECT_EQ(JpegSize(photos.Path("c/redumiro_600x400/z.jpg")), std::make_pair(90, 60));
    EXPECT_EQ(EntriesOf(photos.Path("a/redumiro_600x400")), (Strings{kRunSettingsFileName, "x.jpg"}))
        << "only what was listed, and the settings it was written with";
    // So a later run of that folder with the same settings, only new photos, leaves the copy alone.
    const TUpToDateCopies record(photos.Path("a/redumiro_600x400"), TRunSettings{600, 400, {}, kDefaultMetadataChoice});
    EXPECT_TRUE(record.IsUpToDate(photos.Path("a/x.jpg"), photos.Path("a/redumiro_600x400/x.jpg")));
    EXPECT_FALSE(FileExists(Output())) << "no output folder where no photo is";
    EXPECT_EQ(FilesPosition(), 4);
    EXPECT_EQ(FilesMax(), 4);
    EXPECT_TRUE(ui.errors.empty()) << ui.errors.front();
    std::uint64_t before = 0, after = 0;
    for (const char* name : {"a/x.jpg", "b/x.jpg", "c/y.jpeg", "c/z.jpg"}) {
        const std::string photo = photos.Path(name);
        before += std::filesystem::file_size(photo);
        after += std::filesystem::file_size(FolderOfPath(photo) + "/redumiro_600x400/" + photo.substr(photo.rfind('/') + 1));
    }
    EXPECT_EQ(ui.messages, Strings{"Las fotos reducidas se guardaron junto a sus fotos, en las carpetas: " +
                                   photos.Path("a/redumiro_600x400") + ", " + photos.Path("b/redumiro_600x400") +
                                   " y " + photos.Path("c/redumiro_600x400") + "\nSe guardaron 4 fotos: " +
                                   BeforeAndAfter(before, after) + "."});
    EXPECT_EQ(form->GetLastFolder(), photos.Path()) << "the folder the photos share";
}

// The safety rules hold over the whole list: an output folder that cannot be made stops the run
// before any photo is reduced and leaves no new folder behind; no copy replaces a photo of the
// run, even one from another folder of the list.
TEST_F(FolderCommandTest, ListedPhotosKeepTheFolderRunsSafetyRules)
{
    photos.Folder("a");
    photos.Folder("b");
    photos.Photo("a/x.jpg", 900, 600);
    photos.Photo("b/y.jpg", 900, 600);
    photos.Text("b/redumiro_600x400", "un archivo, no una carpeta");
    // As the program does it: an error escaping the command reaches the error box.
    RunGuarded([&] { form->OpenList({photos.Path("a/x.jpg"), photos.Path("b/y.jpg")}); });
    EXPECT_EQ(ui.errors, Strings{"Error, no puedo crear la carpeta: " + photos.Path("b/redumiro_600x400") +
                                 "\nYa existe con ese nombre algo que no es una carpeta."});
    EXPECT_FALSE(FileExists(photos.Path("a/redumiro_600x400"))) << "made for the run, removed with it";
    EXPECT_EQ(FilesPosition(), 0) << "nothing was reduced";
    EXPECT_TRUE(ui.messages.empty());

    // A copy made earlier, opened together with its photo: it is a photo of this run too.
    ui.errors.clear();
    photos.Folder("a/redumiro_600x400");
    photos.Photo("a/redumiro_600x400/x.jpg", 60, 40);
    const std::string earlier = Content(photos.Path("a/redumiro_600x400/x.jpg"));
    RunGuarded([&] { form->OpenList({photos.Path("a/redumiro_600x400/x.jpg"), photos.Path("a/x.jpg")}); });
    EXPECT_EQ(Content(photos.Path("a/redumiro_600x400/x.jpg")), earlier) << "the listed photo was not replaced";
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("No se pudo reducir la foto: " + photos.Path("a/x.jpg") + "\n", 0), 0u)
        << ui.messages[0];
    EXPECT_TRUE(ui.errors.empty());
}

// A listed photo's copy is named among all the photos of its folder, listed or not, as a run on
// that folder names it: the HEIC photo beside a JPEG of the same name takes its whole name even
// with the JPEG left out of the list. (The photos are JPEGs whatever their names.)
TEST_F(FolderCommandTest, ListedPhotosAreNamedAmongTheirFoldersPhotos)
{
    photos.Folder("a");
    photos.Folder("b");
    photos.Photo("a/IMG_0001.HEIC", 40, 30);
    photos.Photo("a/IMG_0001.JPG", 30, 40);
    photos.Photo("b/b.webp", 42, 30);
    form->OpenList({photos.Path("a/IMG_0001.HEIC"), photos.Path("b/b.webp")});
    EXPECT_TRUE(ui.errors.empty()) << ui.errors.front();
    EXPECT_EQ(EntriesOf(photos.Path("a/redumiro_600x400")), (Strings{kRunSettingsFileName, "IMG_0001.HEIC.jpg"}));
    EXPECT_EQ(JpegSize(photos.Path("a/redumiro_600x400/IMG_0001.HEIC.jpg")), std::make_pair(40, 30));
    EXPECT_EQ(EntriesOf(photos.Path("b/redumiro_600x400")), (Strings{kRunSettingsFileName, "b.jpg"}));
}

TEST(ReducePhotoList, BarsMoveAndEventsRunBetweenFiles)
{
    PhotoFolder photos;
    photos.Photo("a.jpg", 160, 120);
    photos.Photo("b.jpg", 160, 120);
    photos.Folder("salida");

    bool pendingRan = false;
    QTimer::singleShot(0, [&] { pendingRan = true; });
    TProgressBar files, rows;
    std::vector<int> filePositions;
    std::vector<std::pair<int, bool>> rowSteps;  // position, whether the pending event had run
    files.SetListener([&](const TProgressBar& bar) { filePositions.push_back(bar.Position()); });
    rows.SetListener([&](const TProgressBar& bar) { rowSteps.emplace_back(bar.Position(), pendingRan); });

    const TPhotoListRun run =
        ReducePhotoList({"a.jpg", "b.jpg"}, photos.Path(), photos.Path("salida"), 80, 60, files, &rows);

    EXPECT_EQ(run.failedPhoto, std::nullopt);
    EXPECT_EQ(run.written, 2);
    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(files.Max(), 2);
    EXPECT_EQ(filePositions.back(), 2);
    EXPECT_EQ(std::count(filePositions.begin(), filePositions.end(), 1), 1);
    ASSERT_FALSE(rowSteps.empty());
    EXPECT_FALSE(rowSteps.front().second) << "nothing runs before the first photo is done";
    EXPECT_TRUE(rowSteps.back().second) << "the pending event ran between the photos";
    EXPECT_EQ(rows.Position(), rows.Max());
    EXPECT_EQ(JpegSize(photos.Path("salida/b.jpg")), std::make_pair(80, 60));
}

// A photo cut short is written from what it holds, and the run keeps its name for the message.
TEST(ReducePhotoList, KeepsTheNamesOfPhotosCutShort)
{
    PhotoFolder photos;
    photos.Photo("a.jpg", 320, 240);
    photos.Photo("b.jpg", 320, 240);
    const std::string whole = Content(photos.Path("b.jpg"));
    photos.Text("b.jpg", whole.substr(0, whole.size() / 2));
    photos.Folder("salida");
    TProgressBar files;
    const TPhotoListRun run = ReducePhotoList({"a.jpg", "b.jpg"}, photos.Path(), photos.Path("salida"), 80, 60, files, nullptr);
    EXPECT_EQ(run.written, 2);
    EXPECT_EQ(run.cutShortPhotos, std::vector<std::string>{"b.jpg"});
    EXPECT_EQ(JpegSize(photos.Path("salida/b.jpg")), std::make_pair(80, 60));
}

// Escape pressed during a run (it reaches the window between two photos) stops it before the
// next photo; the message says so, where the photos went and how many.
TEST_F(FolderCommandTest, EscapeStopsTheRunAfterThePhotoInProgress)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        photos.Photo(name, 300, 200);
    answer = [this](TfProcesarCarpeta& d) {
        // Delivered with the window's pending events once the first photo is written; the key
        // goes to whichever control has the focus and reaches the window from there.
        QTimer::singleShot(0, form.get(), [this] { QTest::keyClick(form->eAnchoMax, Qt::Key_Escape); });
        return Confirm(d);
    };

    Run();

    EXPECT_EQ(EnumerateFiles(Output(), "jpg"), Strings{"a.jpg"});
    EXPECT_EQ(FilesPosition(), 1);
    EXPECT_EQ(ui.messages, Strings{"Se detuvo el proceso de la carpeta.\n"
                                   "Quedaron sin reducir 2 de las 3 fotos marcadas.\n"
                                   "Las fotos reducidas se guardaron en la carpeta: " +
                                   Output() + "\nSe guardó 1 foto" + Sizes({"a.jpg"})});
    EXPECT_FALSE(form->FolderRunInProgress());

    // The next run starts afresh and goes to the end.
    ui.messages.clear();
    answer = Confirm;
    Run();
    EXPECT_EQ(EnumerateFiles(Output(), "jpg"), (Strings{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].substr(0, 13), "Las fotos red");
}

// Escape with no run going on, or on the last photo, changes nothing.
TEST_F(FolderCommandTest, EscapeOutsideARunOrAtTheLastPhotoDoesNothing)
{
    photos.Photo("a.jpg", 300, 200);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    answer = [this](TfProcesarCarpeta& d) {
        QTimer::singleShot(0, form.get(), [this] { QTest::keyClick(form.get(), Qt::Key_Escape); });
        return Confirm(d);
    };
    Run();
    EXPECT_EQ(ui.messages, Strings{"Las fotos reducidas se guardaron en la carpeta: " + Output() +
                                   "\nSe guardó 1 foto" + Sizes({"a.jpg"})});
}

// Closing the window during a run stops it after the photo in progress, shows the message, and
// then closes the window (which ends the program).
TEST_F(FolderCommandTest, ClosingDuringARunStopsItAndThenCloses)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        photos.Photo(name, 300, 200);
    form->show();
    bool closeAccepted = true;
    answer = [&](TfProcesarCarpeta& d) {
        QTimer::singleShot(0, form.get(), [&] { closeAccepted = form->close(); });
        return Confirm(d);
    };

    Run();

    EXPECT_FALSE(closeAccepted) << "the window stays until the photo in progress is done";
    EXPECT_EQ(EnumerateFiles(Output(), "jpg"), Strings{"a.jpg"});
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("Se detuvo el proceso de la carpeta.\n", 0), 0u) << ui.messages[0];
    EXPECT_FALSE(form->isVisible()) << "closed once the run stopped";
    EXPECT_TRUE(FileExists(settings.Path("redumiro.ini"))) << "closed the normal way, settings written";
}

// While the copies are being written, what could disturb the run waits: its buttons and edits
// are disabled, and their keys, a drop and a drag of the frames do nothing. Escape and closing
// still stop the run (tests above). Once it has ended, everything is as it was, "Guardar foto"
// (enabled by the photo loaded before) included.
TEST_F(FolderCommandTest, CommandsThatWouldDisturbTheRunWaitUntilItEnds)
{
    photos.Photo("a.jpg", 300, 200);
    photos.Photo("b.jpg", 300, 200);
    form->show();
    QApplication::setActiveWindow(form.get());
    ui.openAnswers.push_back(photos.Path("a.jpg"));
    form->btLoadFoto->click();
    ASSERT_TRUE(form->Button3->isEnabled());
    ui.openFilters.clear();
    const std::pair<const char*, QWidget*> commands[] = {
        {"Seleccionar foto", form->btLoadFoto}, {"Guardar foto", form->Button3}, {"Tijera", form->btTijera},
        {"+", form->btAumentar}, {"-", form->btAchicar}, {"ancho", form->eAnchoMax}, {"alto", form->eAltoMax},
        {"<-aplicar", form->btAplicar}, {"Procesar Una Carpeta", form->Button5}, {"Metadatos", form->cbMetadatos},
        {"Ajuste", form->cbAjuste}, {"Guardar ajuste", form->btGuardarAjuste}, {"Calidad", form->eCalidad},
        {"Peso máximo", form->ePesoMax}};
    std::vector<std::string> enabledDuringTheRun;
    bool dropAccepted = true;
    answer = [&](TfProcesarCarpeta& d) {
        QTimer::singleShot(0, form.get(), [&] {
            for (const auto& [name, control] : commands)
                if (control->isEnabled())
                    enabledDuringTheRun.push_back(name);
            QTest::mouseClick(form->btLoadFoto, Qt::LeftButton);
            QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
            QTest::keyClick(keys, Qt::Key_O, Qt::ControlModifier);
            QTest::keyClick(keys, Qt::Key_S, Qt::ControlModifier);
            const QPoint corner = form->marcoEsquina->geometry().center();
            QTest::mousePress(form->Padre, Qt::LeftButton, {}, corner);
            QTest::mouseMove(form->Padre, corner - QPoint(200, 100));
            QTest::mouseRelease(form->Padre, Qt::LeftButton, {}, corner - QPoint(200, 100));
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(QString::fromStdString(photos.Path("b.jpg")))});
            QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(form.get(), &enter);
            dropAccepted = enter.isAccepted();
        });
        return Confirm(d);
    };

    Run();

    EXPECT_EQ(enabledDuringTheRun, Strings{});
    EXPECT_TRUE(ui.openFilters.empty()) << "no photo dialog during the run";
    EXPECT_TRUE(ui.saveFilters.empty()) << "no save dialog during the run";
    EXPECT_FALSE(dropAccepted);
    EXPECT_EQ(form->eAnchoMax->text(), "600") << "the frames did not move";
    EXPECT_EQ(form->GetPhotoFileName(), photos.Path("a.jpg"));
    EXPECT_EQ(EnumerateFiles(Output(), "jpg"), (Strings{"a.jpg", "b.jpg"})) << "the run went on to the end";
    for (const auto& [name, control] : commands)
        EXPECT_TRUE(control->isEnabled()) << name << " after the run";
    EXPECT_TRUE(form->CommandsEnabled());
}

// The dialog opens centred on the main window.
TEST_F(FolderCommandTest, DialogOpensCentredOnTheWindow)
{
    form->show();
    form->move(300, 250);
    QPoint dialogCentre, windowCentre;
    answer = [&](TfProcesarCarpeta& d) {
        d.show();
        dialogCentre = d.geometry().center();
        windowCentre = form->geometry().center();
        return d.reject(), d.result();
    };
    Run();
    EXPECT_LE((dialogCentre - windowCentre).manhattanLength(), 1) << "dialog centred at " << dialogCentre.x()
                                                                   << "," << dialogCentre.y();
}

// A click on "Procesar Una Carpeta" while a run is going on starts nothing.
TEST_F(FolderCommandTest, SecondClickDuringARunStartsNothing)
{
    photos.Photo("a.jpg", 300, 200);
    photos.Photo("b.jpg", 300, 200);
    int dialogs = 0;
    answer = [&](TfProcesarCarpeta& d) {
        ++dialogs;
        QTimer::singleShot(0, form.get(), [this] { form->Button5->click(); });
        return Confirm(d);
    };

    Run();

    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(EnumerateFiles(Output(), "jpg"), (Strings{"a.jpg", "b.jpg"}));
    EXPECT_EQ(ui.messages.size(), 1u);
}

TEST(FinalMessage, SaysWhatTheRunDid)
{
    const std::string out = "/fotos/redumiro_600x400";
    const std::string saved = "Las fotos reducidas se guardaron en la carpeta: /fotos/redumiro_600x400\n";
    struct Case { const char* name; TPhotoListRun run; std::string message; };
    const Case cases[] = {
        {"complete", {3, std::nullopt, "", false, {}, 3, 3249000, 140000},
         saved + "Se guardaron 3 fotos: de 3,2 MB a 140 kB."},
        {"nothing ticked", {0, std::nullopt, "", false, {}, 0}, saved + "No se guardó ninguna foto."},
        {"failed at the first", {0, "a\nb.jpg", "El archivo no es una foto JPEG (JPEG error #53)", false, {}, 4},
         "No se pudo reducir la foto: a\\nb.jpg\nEl archivo no es una foto JPEG (JPEG error #53)\n"
         "Quedaron sin reducir 4 de las 4 fotos marcadas.\n" + saved + "No se guardó ninguna foto."},
        {"failed at the last", {2, "c.jpg", "No se pudo leer el archivo", false, {}, 3, 2500, 1200},
         "No se pudo reducir la foto: c.jpg\nNo se pudo leer el archivo\n"
         "Quedó sin reducir 1 de las 3 fotos marcadas.\n" + saved + "Se guardaron 2 fotos: de 2,5 kB a 1,2 kB."},
        {"failed, the only one", {0, "a.jpg", "", false, {}, 1},
         "No se pudo reducir la foto: a.jpg\nQuedó sin reducir la única foto marcada.\n" + saved +
             "No se guardó ninguna foto."},
        {"stopped", {2, std::nullopt, "", true, {}, 5, 612000000, 18049999},
         "Se detuvo el proceso de la carpeta.\nQuedaron sin reducir 3 de las 5 fotos marcadas.\n" + saved +
             "Se guardaron 2 fotos: de 612 MB a 18 MB."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FinalMessage(c.run, out), c.message) << c.name;
    EXPECT_EQ(FinalMessage({0, "a.jpg", "No se pudo leer el archivo: /f/a\nb.jpg", false, {}, 1}, "/f"),
              "No se pudo reducir la foto: a.jpg\nNo se pudo leer el archivo: /f/a\\nb.jpg\n"
              "Quedó sin reducir la única foto marcada.\n"
              "Las fotos reducidas se guardaron en la carpeta: /f\nNo se guardó ninguna foto.")
        << "a reason that names a file stays on its one line";
    EXPECT_EQ(FinalMessage({1, std::nullopt, "", false, {}, 1, 999, 1000}, "/f\to"),
              "Las fotos reducidas se guardaron en la carpeta: /f\\to\nSe guardó 1 foto: de 999 bytes a 1 kB.");
}

TEST(FinalMessage, NamesTheOutputFoldersOfAListedRun)
{
    const TPhotoListRun run{2, std::nullopt, "", false, {}, 2, 2500, 1200};
    const std::string written = "\nSe guardaron 2 fotos: de 2,5 kB a 1,2 kB.";
    EXPECT_EQ(FinalMessage(run, Strings{"/a/r"}), FinalMessage(run, "/a/r")) << "one folder, as a folder's run";
    EXPECT_EQ(FinalMessage(run, Strings{"/a/r", "/b\n/r"}),
              std::string(SavedInFoldersMessage) + "/a/r y /b\\n/r" + written);
    EXPECT_EQ(FinalMessage(run, Strings{"1", "2", "3", "4", "5", "6", "7"}),
              std::string(SavedInFoldersMessage) + "1, 2, 3, 4, 5 y 2 más" + written);
}

// Photos written from data that ended early are named last, whatever else the run did: one by
// name, a few on one line, many by their first names and a count.
TEST(FinalMessage, NamesThePhotosThatWereCutShort)
{
    const std::string saved = "Las fotos reducidas se guardaron en la carpeta: /f\n";
    const std::string note = "\nSolo se redujo la parte que se pudo leer.";
    struct Case { const char* name; std::vector<std::string> cut; std::string ending; };
    const Case cases[] = {
        {"one", {"a\xE2\x80\xAE.jpg"}, "Aviso, la foto está incompleta: a\\u202E.jpg"},
        {"two", {"a.jpg", "b.jpg"}, "Aviso, 2 fotos están incompletas: a.jpg y b.jpg"},
        {"five", {"a", "b", "c", "d", "e"}, "Aviso, 5 fotos están incompletas: a, b, c, d y e"},
        {"seven", {"a", "b", "c", "d", "e", "f", "g"}, "Aviso, 7 fotos están incompletas: a, b, c, d, e y 2 más"},
    };
    for (const Case& c : cases) {
        TPhotoListRun run{static_cast<std::int32_t>(c.cut.size()), std::nullopt, "", false, c.cut};
        EXPECT_EQ(FinalMessage(run, "/f"),
                  saved + PhotosWrittenLine(run) + "\n" + c.ending + note) << c.name;
    }
    const TPhotoListRun stopped{1, std::nullopt, "", true, {"a.jpg"}, 3};
    EXPECT_TRUE(FinalMessage(stopped, "/f").ends_with("\nAviso, la foto está incompleta: a.jpg" + note));
}

} // namespace
} // namespace redumiro::testing
