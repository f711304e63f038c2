// The main window: layout, start-up and settings, the photo road and the size controls.
#include "window_fixture.h"
#include "PhotoFormat.h"
#include "QtUserInterface.h"

#include "ProgressBarView.h"
#include "conversions.h"
#include "logo.h"
#include "settings.h"
#include "exif_fixtures.h"
#include "exif_reader.h"
#include "exif_tags.h"
#include "jpeg_fixtures.h"
#include "photo_fixtures.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStatusBar>
#include <QUrl>

#include <set>

#include <fcntl.h>
#include <sys/stat.h>

namespace redumiro::testing {
namespace {

// Checks the window's fixed pixel layout at start-up, before any photo is loaded.
TEST_F(WindowTest, LayoutPlacesTheControls)
{
    TForm1& f = Open();
    EXPECT_EQ(f.size(), QSize(849, 505));
    EXPECT_EQ(f.windowTitle().toStdString(), WindowCaption(BuildWebAddress()));
    EXPECT_EQ(f.palette().color(QPalette::Window), QColor(128, 0, 128));
    EXPECT_EQ(f.Panel1->geometry(), QRect(0, 0, 849, 160));
    EXPECT_EQ(f.Panel1->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(f.StatusBar1->geometry(), QRect(0, 486, 849, 19));
    EXPECT_EQ(f.StatusBar1->palette().color(QPalette::Window), QColor(192, 192, 192));
    EXPECT_EQ(f.ScrollBox1->geometry(), QRect(0, 160, 849, 326));
    EXPECT_EQ(f.font().pixelSize(), 11);
    EXPECT_EQ(f.Label3->font().pixelSize(), 19);
    // caption is compared with a button's text or a group box's title and printed when a geometry
    // differs; for other controls only the geometry is checked.
    struct Place { QWidget* control; QRect geometry; const char* caption; };
    const Place places[] = {
        {f.Image2, {648, 4, 99, 55}, ""},
        {f.btAyuda, {664, 65, 73, 20}, "Tutorial"},
        {f.GroupBox1, {6, 4, 283, 89}, "Procesar de a una foto."},
        {f.btLoadFoto, {39, 19, 99, 25}, "Seleccionar foto"},
        {f.Button3, {170, 19, 89, 25}, "Guardar foto"},
        {f.btTijera, {39, 61, 113, 25}, "Tijera"},
        {f.btCortar, {158, 61, 52, 25}, "Cortar"},
        {f.GroupBox2, {295, 52, 324, 41}, "Procesar una carpeta."},
        {f.Button5, {15, 15, 122, 23}, "Procesar Una Carpeta"},
        {f.pgArchivos, {143, 16, 174, 7}, ""},
        {f.pgArchivo, {143, 26, 174, 7}, ""},
        {f.GroupBox3, {295, 4, 338, 49}, "Dimensiones."},
        {f.btAumentar, {10, 24, 16, 15}, "+"},
        {f.btAchicar, {32, 24, 16, 15}, "-"},
        {f.eAnchoMax, {111, 21, 39, 21}, ""},
        {f.eAltoMax, {200, 21, 41, 21}, ""},
        {f.btAplicar, {247, 17, 75, 25}, "<-aplicar"},
        {f.cbMetadatos, {78, 93, 120, 19}, ""},
    };
    // geometry() is in the parent widget's coordinates, so a control inside a group box is placed
    // relative to that box.
    for (const Place& p : places) {
        EXPECT_EQ(p.control->geometry(), p.geometry) << p.caption;
        if (auto* button = qobject_cast<QPushButton*>(p.control)) {
            EXPECT_EQ(button->text().toStdString(), p.caption);
        }
        if (auto* group = qobject_cast<QGroupBox*>(p.control)) {
            EXPECT_EQ(group->title().toStdString(), p.caption);
        }
    }
    EXPECT_EQ(f.Label1->pos(), QPoint(54, 25));
    EXPECT_EQ(f.Label1->text(), QStringLiteral("Ancho [px]"));
    EXPECT_EQ(f.Label2->text(), QStringLiteral("Alto [px]"));
    EXPECT_EQ(f.Label5->text(), QStringLiteral("Metadatos:"));
    ASSERT_EQ(f.cbMetadatos->count(), 3);
    EXPECT_EQ(f.cbMetadatos->itemText(0), QStringLiteral("Ninguno"));
    EXPECT_EQ(f.cbMetadatos->itemText(1), QStringLiteral("Fecha"));
    EXPECT_EQ(f.cbMetadatos->itemText(2), QString::fromUtf8("Fecha y cámara"));
    EXPECT_EQ(f.MetadataChoice(), TMetadataChoice::date);
    EXPECT_EQ(f.Padre->pos(), QPoint(13, 14));
    // Saving, the scissors and "Cortar" stay unavailable until a photo is loaded.
    EXPECT_FALSE(f.Button3->isEnabled());
    EXPECT_TRUE(f.btTijera->isHidden());
    EXPECT_TRUE(f.btCortar->isHidden());
    EXPECT_TRUE(f.Shape1->isHidden());
    // A cut made before any rectangle is drawn takes these starting bounds.
    EXPECT_EQ(f.Shape1->Bounds(), (TBounds{1, 1, 65, 65}));
    // The image, the frames and the rectangle take no input and let the mouse through, so every
    // press, move and release reaches Padre, where the fixture sends them.
    for (QWidget* w : {static_cast<QWidget*>(f.Image1), static_cast<QWidget*>(f.marcoDerecho),
                       static_cast<QWidget*>(f.marcoEsquina), static_cast<QWidget*>(f.marcoInferior),
                       static_cast<QWidget*>(f.Shape1)}) {
        EXPECT_FALSE(w->isEnabled());
        EXPECT_TRUE(w->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
    // The panel holds the frames of the 600 x 400 box drawn from the image's place at 1, 1.
    EXPECT_EQ(f.Padre->size(), QSize(618, 418));
}

// name labels the instantiated test. file is the settings text, or none for no file at all. width
// and height are the texts the edits must show, and maxWidth and maxHeight the numbers read from
// them.
struct StartCase {
    const char* name;
    std::optional<std::string> file;
    std::string width, height, lastFolder;
    int maxWidth, maxHeight;
};

class StartUpTest : public WindowTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartUpTest, ReadsTheSettingsOrFallsBack)
{
    const StartCase& c = GetParam();
    if (c.file)
        WriteFile("redumiro.ini", *c.file);
    TForm1& f = Open();
    EXPECT_EQ(Text(f.eAnchoMax), c.width);
    EXPECT_EQ(Text(f.eAltoMax), c.height);
    EXPECT_EQ(f.GetLastFolder(), c.lastFolder);
    EXPECT_EQ(f.GetMaxWidth(), c.maxWidth);
    EXPECT_EQ(f.GetMaxHeight(), c.maxHeight);
    // The right frame is 9 wide beside the box, the bottom one 9 tall below it, and the corner 17
    // square, all offset by the image's place at 1, 1.
    EXPECT_EQ(f.marcoDerecho->Bounds(), (TBounds{1 + c.maxWidth, 1, 9, c.maxHeight}));
    EXPECT_EQ(f.marcoInferior->Bounds(), (TBounds{1, 1 + c.maxHeight, c.maxWidth, 9}));
    EXPECT_EQ(f.marcoEsquina->Bounds(), (TBounds{1 + c.maxWidth, 1 + c.maxHeight, 17, 17}));
    // A white corner means both texts were read as numbers.
    EXPECT_EQ(f.marcoEsquina->BrushColor(), QColor(255, 255, 255));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.errors.empty());
}

// A missing file gives 600 x 400. An empty file, or one whose first two lines do not both parse,
// gives 400 x 400 and no folder. Blanks before a number stay in the edit, lines after the third
// are ignored, and "$258" is hexadecimal 0x258 = 600.
INSTANTIATE_TEST_SUITE_P(
    Settings, StartUpTest,
    ::testing::Values(
        StartCase{"NoFile", std::nullopt, "600", "400", "", 600, 400},
        StartCase{"ThreeLines", "800\r\n500\r\n/fotos/viaje\r\n", "800", "500", "/fotos/viaje", 800, 500},
        StartCase{"TwoLines", "700\n300\n", "700", "300", "", 700, 300},
        StartCase{"LettersInFirstLine", "abc\n300\n/fotos\n", "400", "400", "", 400, 400},
        StartCase{"EmptySecondLine", "700\n\n/fotos\n", "400", "400", "", 400, 400},
        StartCase{"EmptyFile", "", "400", "400", "", 400, 400},
        StartCase{"LeadingBlank", "  700\n400\n/f\nignored\n", "  700", "400", "/f", 700, 400},
        StartCase{"Hexadecimal", "$258\r\n400\r\n", "$258", "400", "", 600, 400}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether a settings file holds the line `line` after its first.
bool HasSettingLine(const std::string& content, const std::string& line)
{
    // Needs a CRLF on both sides, so the file's first line never matches and the line sought must
    // itself end in CRLF.
    return content.find("\r\n" + line + "\r\n") != std::string::npos;
}

// The first `count` lines of a settings file, line ends included.
std::string FirstLines(const std::string& content, int count)
{
    // end is the offset just past the last line end found. With fewer than count line ends, the
    // whole content is returned. For "700\r\n300\r\n\r\n" and a count of 3, the third search finds
    // '\n' at offset 11, so 12 characters are kept.
    std::size_t end = 0;
    for (int i = 0; i < count; ++i) {
        end = content.find('\n', end);
        if (end == std::string::npos)
            return content;
        ++end;
    }
    return content.substr(0, end);
}

TEST_F(WindowTest, CloseWritesTheThreeLinesAsTheyStand)
{
    WriteFile("redumiro.ini", "700\n300\n");
    // Closing writes the settings at once. The file read with bare LF ends comes back with CRLF
    // ends and an empty third line, since no folder was set.
    Open().close();
    EXPECT_EQ(FirstLines(ReadFile("redumiro.ini"), 3), "700\r\n300\r\n\r\n");
    EXPECT_TRUE(HasSettingLine(ReadFile("redumiro.ini"), "copy.metadata=date"));

    TForm1& f = Open();
    f.SetLastFolder("/fotos");
    // The text is stored as typed, letters and all, without an error box.
    f.eAnchoMax->setText(QStringLiteral("abc"));
    f.close();
    EXPECT_EQ(FirstLines(ReadFile("redumiro.ini"), 3), "abc\r\n300\r\n/fotos\r\n");
    EXPECT_TRUE(ui.errors.empty());

    // Letters stored at the last close give the 400 x 400 fallback at the next start.
    TForm1& again = Open();
    EXPECT_EQ(Text(again.eAnchoMax), "400");
    EXPECT_EQ(Text(again.eAltoMax), "400");
    EXPECT_EQ(again.GetLastFolder(), "");
}

// Lines after the three are other settings: closing keeps them (also those of a later version)
// after the three lines it rewrites, and adds the window's place after them.
TEST_F(WindowTest, CloseKeepsTheLinesAfterTheThree)
{
    WriteFile("redumiro.ini", "700\r\n300\r\n/f\r\nde_otra_version=1\r\n");
    TForm1& f = Open();
    f.eAnchoMax->setText(QStringLiteral("800"));
    f.close();
    const std::string content = ReadFile("redumiro.ini");
    EXPECT_EQ(FirstLines(content, 4), "800\r\n300\r\n/f\r\nde_otra_version=1\r\n");
    // The window's place starts right after the kept lines, with window.x as its first key.
    EXPECT_EQ(content.substr(FirstLines(content, 4).size(), 9), "window.x=");
    EXPECT_TRUE(HasSettingLine(content, "copy.metadata=date"));
}

// The metadata choice: "Fecha" unless the file says otherwise (a file of an earlier version has
// no line for it), and the one shown at close is written after the three lines.
TEST_F(WindowTest, MetadataChoiceIsReadAndRememberedAfterTheThreeLines)
{
    const struct {
        const char* file;
        TMetadataChoice shown;
    } cases[] = {
        {"700\r\n300\r\n/f\r\n", TMetadataChoice::date},
        {"700\r\n300\r\n/f\r\ncopy.metadata=none\r\n", TMetadataChoice::none},
        {"700\r\n300\r\n/f\r\ncopy.metadata=camera\r\n", TMetadataChoice::camera},
        {"700\r\n300\r\n/f\r\ncopy.metadata=todo\r\n", TMetadataChoice::date},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        WriteFile("redumiro.ini", c.file);
        TForm1& f = Open();
        EXPECT_EQ(f.MetadataChoice(), c.shown);
        EXPECT_EQ(f.cbMetadatos->currentText().toStdString(), MetadataChoiceLabel(c.shown));
        // Each close rewrites the file, and the next case overwrites it before opening.
        f.close();
    }
    TForm1& f = Open();
    f.cbMetadatos->setCurrentIndex(MetadataChoiceIndex(TMetadataChoice::camera));
    f.close();
    const std::string content = ReadFile("redumiro.ini");
    EXPECT_EQ(FirstLines(content, 3), "700\r\n300\r\n/f\r\n");
    EXPECT_TRUE(HasSettingLine(content, "copy.metadata=camera"));
    // A fresh window reads the camera choice back.
    EXPECT_EQ(Open().MetadataChoice(), TMetadataChoice::camera);
}

// A fresh account has no settings folder yet: closing makes it and remembers the sizes.
TEST_F(WindowTest, CloseCreatesAMissingSettingsFolder)
{
    setenv("APPDATA", Path("missing/folder").c_str(), 1);
    TForm1& f = Open();
    f.eAnchoMax->setText(QStringLiteral("800"));
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(ui.errors.empty()) << ui.errors.front();
    // The file is read back through the settings reader rather than compared as text.
    const std::optional<TSettings> settings = ReadSettingsFile(Path("missing/folder/redumiro.ini"));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->width, "800");
    EXPECT_EQ(settings->height, "400");
    EXPECT_EQ(settings->lastFolder, "");
    EXPECT_EQ(settings->Value("copy.metadata"), "date");
}

TEST_F(WindowTest, CloseReportsAnUnwritableSettingsFileAndClosesAllTheSame)
{
    // A plain file stands where a folder of the settings path must go, so the folder cannot be
    // made and the write fails.
    WriteFile("archivo", "no es una carpeta");
    setenv("APPDATA", Path("archivo/folder").c_str(), 1);
    TForm1& f = Open();
    // The window closes even though the write fails; the single error box names the folder path.
    EXPECT_TRUE(f.close());
    EXPECT_FALSE(f.isVisible());
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_NE(ui.errors[0].find(Path("archivo/folder")), std::string::npos) << ui.errors[0];
}

TEST_F(WindowTest, TypingMovesTheFramesOrPaintsThemRed)
{
    TForm1& f = Open();
    const TBounds before = f.marcoDerecho->Bounds();
    // "4a" is no number: all three frames turn red, stay where they were, and the height read
    // before, 400, is kept.
    f.eAltoMax->setText(QStringLiteral("4a"));
    for (TShape* frame : {f.marcoDerecho, f.marcoInferior, f.marcoEsquina})
        EXPECT_EQ(frame->BrushColor(), QColor(255, 0, 0));
    EXPECT_EQ(f.marcoDerecho->Bounds(), before);
    EXPECT_EQ(f.GetMaxHeight(), 400);
    // A valid number turns the frames white again and moves the bottom one to 1 + 300 = 301.
    f.eAltoMax->setText(QStringLiteral("300"));
    for (TShape* frame : {f.marcoDerecho, f.marcoInferior, f.marcoEsquina})
        EXPECT_EQ(frame->BrushColor(), QColor(255, 255, 255));
    EXPECT_EQ(f.marcoInferior->Bounds(), (TBounds{1, 301, 600, 9}));
    EXPECT_EQ(f.GetMaxHeight(), 300);
    // An empty width also paints the frames red, and no message box appears.
    f.eAnchoMax->setText(QString());
    EXPECT_EQ(f.marcoEsquina->BrushColor(), QColor(255, 0, 0));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(WindowTest, ExtremeTypedSizesKeepThePanelWithinQtsLimits)
{
    TForm1& f = Open();
    // The largest and the smallest int are read as they stand, yet the panel's width stays within
    // QWIDGETSIZE_MAX.
    f.eAnchoMax->setText(QStringLiteral("2147483647"));
    f.eAltoMax->setText(QStringLiteral("-2147483648"));
    EXPECT_EQ(f.GetMaxWidth(), 2147483647);
    EXPECT_EQ(f.GetMaxHeight(), -2147483647 - 1);
    EXPECT_LE(f.Padre->width(), QWIDGETSIZE_MAX);
    EXPECT_EQ(f.marcoEsquina->BrushColor(), QColor(255, 255, 255));
    // Plus caps the width at 1600 and leaves the negative height as typed; the panel is then 1 +
    // 1600 + 17 = 1618 wide.
    f.btAumentar->click();
    EXPECT_EQ(Text(f.eAnchoMax), "1600");
    EXPECT_EQ(Text(f.eAltoMax), "-2147483648");
    EXPECT_EQ(f.Padre->width(), 1618);
}

TEST_F(WindowTest, PlusAndMinusStepToTheirLimits)
{
    TForm1& f = Open();
    // Each plus multiplies by 1.25 and rounds halves up: 750 x 1.25 = 937.5 gives 938, and 625 x
    // 1.25 = 781.25 gives 781. 1466 x 1.25 = 1832.5 and 976 x 1.25 = 1220 are capped at 1600 x
    // 1200, where further clicks change nothing.
    const char* grown[][2] = {{"750", "500"}, {"938", "625"}, {"1173", "781"},
                              {"1466", "976"}, {"1600", "1200"}, {"1600", "1200"}};
    for (const auto& expected : grown) {
        f.btAumentar->click();
        EXPECT_EQ(Text(f.eAnchoMax), expected[0]);
        EXPECT_EQ(Text(f.eAltoMax), expected[1]);
    }
    EXPECT_EQ(f.marcoEsquina->Bounds().left, 1601);
    f.eAnchoMax->setText(QStringLiteral("600"));
    f.eAltoMax->setText(QStringLiteral("400"));
    // Each minus multiplies by 0.8 and rounds: 384 x 0.8 = 307.2 gives 307, and 256 x 0.8 = 204.8
    // gives 205.
    const char* shrunk[][2] = {{"480", "320"}, {"384", "256"}, {"307", "205"},
                               {"246", "164"}, {"197", "131"}, {"158", "105"}};
    for (const auto& expected : shrunk) {
        f.btAchicar->click();
        EXPECT_EQ(Text(f.eAnchoMax), expected[0]);
        EXPECT_EQ(Text(f.eAltoMax), expected[1]);
    }
    // Thirty more clicks reach the lower limit: both sides stop at 3, with no message.
    for (int i = 0; i < 30; ++i)
        f.btAchicar->click();
    EXPECT_EQ(Text(f.eAnchoMax), "3");
    EXPECT_EQ(Text(f.eAltoMax), "3");
    EXPECT_EQ(f.GetMaxWidth(), 3);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(WindowTest, StepButtonsNameTheFirstEditThatIsNotANumber)
{
    TForm1& f = Open();
    // Both edits are bad. The width is checked first, so only it is named and it takes the focus.
    f.eAnchoMax->setText(QString());
    f.eAltoMax->setText(QStringLiteral("x"));
    f.btAumentar->click();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], "El Ancho máximo debe ser un número entero!");
    EXPECT_EQ(f.focusWidget(), f.eAnchoMax);

    // Once the width is a number, minus names the height. The width stays 500 because nothing is
    // stepped while an edit is bad.
    f.eAnchoMax->setText(QStringLiteral("500"));
    f.btAchicar->click();
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1], "El Alto máximo debe ser un número entero!");
    EXPECT_EQ(f.focusWidget(), f.eAltoMax);
    EXPECT_EQ(Text(f.eAnchoMax), "500");

    f.btAplicar->click();
    EXPECT_EQ(ui.messages.size(), 2u) << "applying a bad box says nothing";
}

TEST_F(WindowTest, PhotoThatFitsIsShownAsItIsAndSaved)
{
    TForm1& f = Open();
    // The bar is set before the load to show that a photo that fits leaves it untouched.
    f.pgArchivo->Model().SetPosition(7);
    LoadPhoto(500, 300);
    EXPECT_EQ(f.StatusText(), Path("foto.jpg") + "(500, 300)");
    EXPECT_EQ(f.GetPhotoFileName(), Path("foto.jpg"));
    EXPECT_EQ(f.Image1->Picture().Width(), 500);
    EXPECT_EQ(f.Image1->Picture().Height(), 300);
    EXPECT_EQ(f.Image1->pos(), QPoint(0, 0));
    EXPECT_EQ(f.pgArchivo->Model().Position(), 7) << "a plain copy leaves the bar alone";
    EXPECT_TRUE(f.Button3->isEnabled());
    EXPECT_FALSE(f.btTijera->isHidden());
    EXPECT_EQ(ScreenCursor(), std::nullopt) << "the busy cursor is gone";
    // RecordingUI keeps each filter that the open and save dialogs were given.
    ASSERT_EQ(ui.openFilters.size(), 1u);
    EXPECT_EQ(ui.openFilters[0], OpenPhotoFilter);

    // The chosen name has no extension, so the file is written as reducida.jpg.
    ui.saveAnswers.push_back(Path("reducida"));
    f.Button3->click();
    ASSERT_EQ(ui.saveFilters.size(), 1u);
    EXPECT_EQ(ui.saveFilters[0], SavePhotoFilter);
    EXPECT_EQ(ui.saveProposals, std::vector<std::string>{""}) << "a JPEG photo's copy is named by the person";
    TJPEGImage saved;
    saved.LoadFromFile(Path("reducida.jpg"));
    EXPECT_EQ(saved.Width(), 500);
    EXPECT_EQ(saved.Height(), 300);
    EXPECT_TRUE(ui.errors.empty());
}

// The photo is read by its content, so a JPEG named like a phone's HEIC stands for one here.
TEST_F(WindowTest, SavingAPhotoOfAnotherFormatProposesItsNameWithJpg)
{
    TForm1& f = Open();
    // The file holds a JPEG under a .HEIC name. The load goes by the content, the proposed save
    // name by the file name.
    LoadPhoto(50, 30, "IMG_0001.HEIC");
    ASSERT_EQ(f.GetPhotoFileName(), Path("IMG_0001.HEIC"));
    ui.saveAnswers.push_back(Path("IMG_0001.jpg"));
    f.Button3->click();
    EXPECT_EQ(ui.saveProposals, std::vector<std::string>{"IMG_0001.jpg"});
    TJPEGImage saved;
    saved.LoadFromFile(Path("IMG_0001.jpg"));
    EXPECT_EQ(saved.Width(), 50);
    EXPECT_TRUE(ui.errors.empty());
}

// The proposal keeps the name up to its last dot and adds .jpg. A dot in a folder name is not
// taken as an extension. JPEG names in either case propose nothing, and so does an empty path.
TEST(ProposedSaveName, NoneForJpegsTheNameWithJpgForTheRest)
{
    const struct {
        const char* photo;
        const char* proposed;
    } cases[] = {
        {"/fotos/playa.jpg", ""}, {"/fotos/PLAYA.JPEG", ""}, {"/fotos/IMG_0001.HEIC", "IMG_0001.jpg"},
        {"/fotos/captura.png", "captura.jpg"}, {"/fotos.v2/sin_extension", "sin_extension.jpg"},
        {"/fotos/a.b.webp", "a.b.jpg"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProposedSaveName(c.photo), c.proposed) << c.photo;
}

// The first entry takes every kind of photo the window reads in small and capital letters, also
// in the file dialogs that match patterns letter for letter; the two JPEG entries follow as
// they were.
TEST(OpenPhotoFilter, FirstEntryTakesEveryPhotoTypeInEitherCase)
{
    // ToQtNameFilter gives Qt's form of the filter, whose entries are joined by ";;".
    const QStringList entries = ToQtNameFilter(OpenPhotoFilter).split(QStringLiteral(";;"));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[1], QStringLiteral("JPEG Image File (*.jpg)"));
    EXPECT_EQ(entries[2], QStringLiteral("JPEG Image File (*.jpeg)"));
    const QString& first = entries[0];
    ASSERT_TRUE(first.startsWith(QStringLiteral("Fotos (")) && first.endsWith(u')')) << first.toStdString();
    // mid(7, size - 8) drops the 7 characters of "Fotos (" and the closing parenthesis (7 + 1 =
    // 8), which leaves the space-separated patterns.
    const QStringList patterns = first.mid(7, first.size() - 8).split(u' ');
    // wildcardToRegularExpression anchors the pattern to the whole name, and the match is
    // case-sensitive. So "foto.heic.txt" is not taken, and capitals need patterns of their own.
    const auto taken = [&](const std::string& name) {
        for (const QString& pattern : patterns)
            if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern))
                    .match(QString::fromStdString(name))
                    .hasMatch())
                return true;
        return false;
    };
    for (const std::string& extension : PhotoExtensions()) {
        std::string capitals = extension;
        for (char& c : capitals)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(taken("foto." + extension)) << extension;
        EXPECT_TRUE(taken("FOTO." + capitals)) << extension;
    }
    EXPECT_TRUE(taken("IMG_1.HEIC"));
    for (const char* name : {"nota.txt", "foto.gif", "heic", "foto.heic.txt"})
        EXPECT_FALSE(taken(name)) << name;
}

// "Guardar foto" writes the block the choice keeps of the photo's, sized as the saved preview,
// and gives the file the photo's modification time; the photo's own times stay as they were.
TEST_F(WindowTest, SavedPhotoCarriesTheChosenMetadataAndThePhotosTime)
{
    // IFD 0 holds the make and pointers to an EXIF IFD, which holds the original date, and to a
    // GPS IFD, which holds one rational.
    TiffBuilder block;
    const int exif = block.AddIfd();
    const int gps = block.AddIfd();
    block.Text(0, kTagMake, "Canon").Pointer(0, kTagExifIfd, exif).Pointer(0, 0x8825, gps);
    block.Text(exif, kTagDateTimeOriginal, "2019:12:31 23:59:58").Rational(gps, 0x0002, 40, 1);
    FixtureOptions options;
    options.exif = block.App1();
    SaveFixture(Path("foto.jpg"), PhotoLikePicture(900, 600, 3, 4), options);
    // utimensat takes the access time and then the modification time. The modification time is
    // fixed at a whole second and a half, so a copy that carries it can be told from the moment of
    // saving.
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const timespec times[2] = {now, {1577833198, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path("foto.jpg").c_str(), times, 0), 0);
    struct stat photoBefore {};
    ASSERT_EQ(::stat(Path("foto.jpg").c_str(), &photoBefore), 0);

    TForm1& f = Open();
    ui.openAnswers.push_back(Path("foto.jpg"));
    f.btLoadFoto->click();
    // The 900 x 600 photo scaled into 600 x 400 gives 600 x 399, with the height truncated.
    ASSERT_EQ(f.Image1->size(), QSize(600, 399));  // truncated
    // One copy is saved per choice. Its block must equal what CopyExifPayload builds from the
    // source block for that choice and the preview's 600 x 399 size.
    for (const TMetadataChoice choice : kMetadataChoices) {
        SCOPED_TRACE(MetadataChoiceName(choice));
        f.cbMetadatos->setCurrentIndex(MetadataChoiceIndex(choice));
        const std::string name = std::string("copia_") + MetadataChoiceName(choice) + ".jpg";
        ui.saveAnswers.push_back(Path(name));
        f.Button3->click();
        ASSERT_TRUE(ui.errors.empty()) << ui.errors.front();
        TJPEGImage saved;
        saved.LoadFromFile(Path(name));
        EXPECT_EQ(saved.ExifBlock(), CopyExifPayload(block.App1(), choice, 600, 399));
        // The make survives only under the camera choice.
        EXPECT_EQ(ReadExifFields(saved.ExifBlock()).make.empty(), choice != TMetadataChoice::camera);
        struct stat copy {};
        ASSERT_EQ(::stat(Path(name).c_str(), &copy), 0);
        // The copy's modification time, nanoseconds included, is the photo's, not the moment of
        // the save.
        EXPECT_EQ(copy.st_mtim.tv_sec, times[1].tv_sec);
        EXPECT_EQ(copy.st_mtim.tv_nsec, times[1].tv_nsec);
    }
    struct stat photoAfter {};
    ASSERT_EQ(::stat(Path("foto.jpg").c_str(), &photoAfter), 0);
    // Loading and saving left the photo's own access and modification times unchanged.
    EXPECT_TRUE(photoAfter.st_mtim.tv_sec == photoBefore.st_mtim.tv_sec &&
                photoAfter.st_mtim.tv_nsec == photoBefore.st_mtim.tv_nsec &&
                photoAfter.st_atim.tv_sec == photoBefore.st_atim.tv_sec &&
                photoAfter.st_atim.tv_nsec == photoBefore.st_atim.tv_nsec);

    // A photo that cannot be loaded leaves nothing of the one before for the next save.
    WriteFile("rota.jpg", "no es una foto");
    ui.openAnswers.push_back(Path("rota.jpg"));
    // The failed load raises one error box and drops the EXIF block of the photo before, so the
    // save that follows writes none.
    f.btLoadFoto->click();
    ASSERT_EQ(ui.errors.size(), 1u);
    ui.saveAnswers.push_back(Path("despues.jpg"));
    f.Button3->click();
    TJPEGImage after;
    after.LoadFromFile(Path("despues.jpg"));
    EXPECT_TRUE(after.ExifBlock().empty());
}

TEST_F(WindowTest, LargePhotoIsPreviewedWithinTheBoxAndTheBarFollowsTheRows)
{
    TForm1& f = Open();
    // In the 600 x 400 box the height governs: 1200 x 400 / 900 = 533.3, shown as 533 x 400.
    LoadPhoto(1200, 900);
    EXPECT_EQ(f.StatusText(), Path("foto.jpg") + "(1200, 900)");
    EXPECT_EQ(f.GetFullWidth(), 1200);
    EXPECT_EQ(f.Image1->size(), QSize(533, 400));
    // The file bar counts rows: its maximum is the photo's 900, and it ends full both in the model
    // and in the widget.
    EXPECT_EQ(f.pgArchivo->Model().Max(), 900);
    EXPECT_EQ(f.pgArchivo->Model().Position(), 900);
    EXPECT_EQ(f.pgArchivo->maximum(), 900);
    EXPECT_EQ(f.pgArchivo->value(), 900);
    const TBitmap& preview = f.Image1->Picture();
    // The quadrants meet at the preview's middle, so (10, 10) lies in the first and (520, 390) in
    // the last.
    EXPECT_TRUE(Near(PixelAt(preview, 10, 10), QuadrantColours[0]));
    EXPECT_TRUE(Near(PixelAt(preview, 520, 390), QuadrantColours[3]));

    // Typing alone does not redraw; "<-aplicar" does, from the full-resolution photo.
    f.eAnchoMax->setText(QStringLiteral("300"));
    EXPECT_EQ(f.Image1->size(), QSize(533, 400));
    // A 300-wide box lets the width govern: 900 x 300 / 1200 = 225.
    f.btAplicar->click();
    EXPECT_EQ(f.Image1->size(), QSize(300, 225));
    // Plus steps the box to 375 x 500 and redraws at once: 375 x 900 / 1200 = 281.25, shown as
    // 281.
    f.btAumentar->click();
    EXPECT_EQ(f.Image1->size(), QSize(375, 281));
}

TEST_F(WindowTest, NonNumericBoxStillLoadsThePhotoAtFullSize)
{
    TForm1& f = Open();
    // With the height not a number, the load still shows the photo at full size and takes its
    // width as the target.
    f.eAltoMax->setText(QStringLiteral("alto"));
    LoadPhoto(700, 500);
    EXPECT_EQ(f.Image1->size(), QSize(700, 500));
    EXPECT_EQ(f.GetTargetWidth(), 700);
    // The save converts the box before anything else, so its conversion error, in that wording,
    // comes before any dialog.
    f.Button3->click();
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0], "'alto' is not a valid integer value");
    EXPECT_TRUE(ui.saveFilters.empty()) << "no dialog after the conversion error";
}

TEST_F(WindowTest, NegativeBoxKeepsThePreviousPreview)
{
    TForm1& f = Open();
    LoadPhoto(800, 600);
    ASSERT_EQ(f.Image1->size(), QSize(533, 400));
    // A negative width keeps the 533 x 400 preview and raises no error.
    f.eAnchoMax->setText(QStringLiteral("-50"));
    f.btAplicar->click();
    EXPECT_EQ(f.Image1->size(), QSize(533, 400));
    EXPECT_TRUE(ui.errors.empty());
}

TEST_F(WindowTest, SavingWithoutAPictureWritesNothing)
{
    TForm1& f = Open();
    // The button is enabled by hand with no photo loaded. The click gives a message and opens no
    // dialog.
    f.Button3->setEnabled(true);
    f.Button3->click();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], NothingToSaveMessage);
    EXPECT_TRUE(ui.saveFilters.empty());

    // A box with a 0 gives an empty preview: nothing to save either.
    LoadPhoto(400, 300);
    f.eAnchoMax->setText(QStringLiteral("0"));
    // Applying a width of 0 empties the preview. The button then answers with a second message and
    // writes no file, and SavePhoto called directly throws and writes nothing either.
    f.btAplicar->click();
    EXPECT_TRUE(f.Image1->Picture().Empty());
    ui.saveAnswers.push_back(Path("vacia.jpg"));
    f.Button3->click();
    EXPECT_EQ(ui.messages.size(), 2u);
    EXPECT_TRUE(ui.saveFilters.empty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("vacia.jpg"))));
    EXPECT_THROW(f.SavePhoto(Path("vacia.jpg")), Exception);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("vacia.jpg"))));
}

TEST_F(WindowTest, CancelledDialogsChangeNothing)
{
    TForm1& f = Open();
    LoadPhoto(300, 200);
    const std::string status = f.StatusText();
    f.btLoadFoto->click();  // no answer queued: cancelled
    EXPECT_EQ(f.StatusText(), status);
    f.Button3->click();
    EXPECT_EQ(ui.saveFilters.size(), 1u);
    // The folder holds only the photo: the cancelled save wrote nothing, and the settings file is
    // written only at close.
    EXPECT_EQ(QDir(QString::fromStdString(dir.Path())).entryList(QDir::Files).size(), 1) << "only the photo";
}

TEST_F(WindowTest, PhotoThatCannotBeDecodedIsReportedAndTheOldOneStays)
{
    TForm1& f = Open();
    LoadPhoto(300, 200);
    const std::string status = f.StatusText();
    WriteFile("roto.jpg", "this is not a JPEG file");
    ui.openAnswers.push_back(Path("roto.jpg"));
    f.btLoadFoto->click();
    // The load fails with one error box of two lines: the file first, then the reason, which lists
    // the readable formats.
    ASSERT_EQ(ui.errors.size(), 1u);
    // The file on the first line, the reason on the next.
    const std::string first = "No se pudo abrir la foto: " + Path("roto.jpg") + "\n";
    EXPECT_EQ(ui.errors[0].substr(0, first.size()), first) << ui.errors[0];
    EXPECT_EQ(ui.errors[0].substr(first.size()),
              "El archivo no es una foto que este programa sepa leer (JPEG, HEIC, HEIF, AVIF, PNG o WebP)")
        << ui.errors[0];
    // The photo name is already the broken file's. The status, the full width and the preview
    // still belong to the photo before, and the busy cursor is gone.
    EXPECT_EQ(f.GetPhotoFileName(), Path("roto.jpg"));
    EXPECT_EQ(f.StatusText(), status);
    EXPECT_EQ(f.GetFullWidth(), 300);
    EXPECT_EQ(f.Image1->size(), QSize(300, 200));
    EXPECT_EQ(ScreenCursor(), std::nullopt);
}

TEST_F(WindowTest, ErrorBoxNamesTheFileOnALineOfItsOwn)
{
    TForm1& f = Open();
    struct Case { const char* name; std::optional<std::string> bytes; };
    // The cases cover an empty file, a missing one, and names with a line break, read or missing;
    // each error must have exactly two lines.
    const Case cases[] = {
        {"vacia.jpg", ""},
        {"missing.jpg", std::nullopt},
        {"linea\nrota.jpg", "no es JPEG"},  // a line break in the name stays on its line
        {"falta\nlinea.jpg", std::nullopt},  // also where the reason names the file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The errors are cleared for each case, so the first error is this case's.
        ui.errors.clear();
        if (c.bytes)
            WriteFile(c.name, *c.bytes);
        ui.openAnswers.push_back(Path(c.name));
        f.btLoadFoto->click();
        ASSERT_EQ(ui.errors.size(), 1u);
        const std::string& box = ui.errors[0];
        const std::size_t lineBreak = box.find('\n');
        ASSERT_NE(lineBreak, std::string::npos) << box;
        // PrintableName writes the name so that a line break in it cannot split the first line.
        EXPECT_EQ(box.substr(0, lineBreak), "No se pudo abrir la foto: " + PrintableName(Path(c.name)));
        EXPECT_FALSE(box.substr(lineBreak + 1).empty()) << "the reason follows";
        EXPECT_EQ(box.find('\n', lineBreak + 1), std::string::npos) << "two lines, no more";
    }
}

// "hoja.jpeg" is written as "hoja.jpeg.jpg": the question is about that file, the one that would
// be lost, and "No" writes nothing.
TEST_F(WindowTest, ReplacingAFileAsksAboutTheNameReallyWritten)
{
    TForm1& f = Open();
    // hoja.jpeg does not end in .jpg, so the first save writes hoja.jpeg.jpg. That file did not
    // exist, so no question is asked and hoja.jpeg keeps its bytes.
    LoadPhoto(300, 200);
    WriteFile("hoja.jpeg", "otra foto");
    ui.saveAnswers.push_back(Path("hoja.jpeg"));
    f.Button3->click();
    EXPECT_TRUE(ui.questions.empty()) << "hoja.jpeg.jpg did not exist; hoja.jpeg is not touched";
    EXPECT_EQ(ReadFile("hoja.jpeg"), "otra foto");
    const std::string firstSave = ReadFile("hoja.jpeg.jpg");
    ASSERT_FALSE(firstSave.empty());

    // The second save, at width 100 and with the same choice, asks about hoja.jpeg.jpg; "No"
    // leaves the first save's bytes.
    f.eAnchoMax->setText(QStringLiteral("100"));
    f.btAplicar->click();
    ui.saveAnswers.push_back(Path("hoja.jpeg"));
    ui.yesNoAnswers.push_back(false);
    f.Button3->click();
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0], "El archivo " + Path("hoja.jpeg.jpg") + " ya existe.\n¿Desea reemplazarlo?");
    EXPECT_EQ(ReadFile("hoja.jpeg.jpg"), firstSave) << "\"No\" writes nothing";

    ui.saveAnswers.push_back(Path("hoja.jpeg"));
    ui.yesNoAnswers.push_back(true);
    // "Yes" replaces the file with the 100-wide preview.
    f.Button3->click();
    EXPECT_EQ(ui.questions.size(), 2u);
    TJPEGImage saved;
    saved.LoadFromFile(Path("hoja.jpeg.jpg"));
    EXPECT_EQ(saved.Width(), 100);

    // A dangling link at the name counts as a file there.
    ASSERT_TRUE(QFile::link(QString::fromStdString(Path("nada")), QString::fromStdString(Path("enlace.jpg"))));
    ui.saveAnswers.push_back(Path("enlace.jpg"));
    f.Button3->click();
    EXPECT_EQ(ui.questions.size(), 3u);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("nada"))));
    EXPECT_TRUE(ui.errors.empty());
}

TEST_F(WindowTest, SaveThatFailsNamesTheFileOnOneLine)
{
    TForm1& f = Open();
    LoadPhoto(300, 200);
    // The folder "no\nexiste" does not exist, so the write fails. The one-line error names the
    // file through PrintableName, and the status is not replaced.
    const std::string target = Path("no\nexiste/foto.jpg");
    ui.saveAnswers.push_back(target);
    f.Button3->click();
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0].find('\n'), std::string::npos) << ui.errors[0];
    EXPECT_NE(ui.errors[0].find(PrintableName(target)), std::string::npos) << ui.errors[0];
    EXPECT_EQ(f.StatusText(), Path("foto.jpg") + "(300, 200)") << "no save, no new status";
}

TEST_F(WindowTest, StatusAfterASaveSaysWhereAndHowBig)
{
    TForm1& f = Open();
    // 1200 x 800 previews at 600 x 400, the size the status reports.
    LoadPhoto(1200, 800);
    ui.saveAnswers.push_back(Path("reducida"));
    f.Button3->click();
    const auto bytes = static_cast<std::uintmax_t>(QFileInfo(QString::fromStdString(Path("reducida.jpg"))).size());
    ASSERT_GT(bytes, 0u);
    EXPECT_EQ(f.StatusText(), SavedStatus(Path("reducida.jpg"), 600, 400, bytes));
    // 41 x 1024 + 600 = 42584 bytes shows as 42,6 kB: kilobytes of 1000 bytes with a decimal
    // comma. 1023 bytes shows as 1 kB with no decimal, and counts under 1000 stay in bytes. A
    // quality is added when given, the size is left out when there is none, and a line break in
    // the name is written as \n.
    EXPECT_EQ(SavedStatus("/f/a.jpg", 600, 400, 41 * 1024 + 600), "Foto guardada en /f/a.jpg (600 x 400 px, 42,6 kB)");
    EXPECT_EQ(SavedStatus("/f/a.jpg", 3, 3, 999), "Foto guardada en /f/a.jpg (3 x 3 px, 999 bytes)");
    EXPECT_EQ(SavedStatus("/f/a.jpg", 3, 3, 1023, 61), "Foto guardada en /f/a.jpg (3 x 3 px, 1 kB, calidad 61)");
    EXPECT_EQ(SavedStatus("/f/a\nb.jpg", 3, 3, std::nullopt), "Foto guardada en /f/a\\nb.jpg (3 x 3 px)");

    // Cancelled or refused: the status stays.
    const std::string status = f.StatusText();
    // reducida.jpg exists now, so this save stops at the replace question, which has no answer
    // queued.
    ui.saveAnswers.push_back(Path("reducida.jpg"));
    f.Button3->click();
    EXPECT_EQ(f.StatusText(), status);
}

// Keys of the window: Ctrl+O, Ctrl+S (only while "Guardar foto" is enabled), F1, Ctrl+Q, and
// Enter in a size box as "<-aplicar".
TEST_F(WindowTest, KeysDoWhatTheirButtonsDo)
{
    TForm1& f = Open();
    // Shortcuts reach only the active window, so it is made active first.
    QApplication::setActiveWindow(&f);
    f.eAnchoMax->setFocus();
    // Sends the key to whichever widget holds the focus, as typing would.
    const auto key = [&](QKeyCombination combination) {
        QTest::keyClick(QApplication::focusWidget(), combination.key(), combination.keyboardModifiers());
    };

    // Ctrl+S does nothing while "Guardar foto" is disabled: no save dialog is recorded.
    key(Qt::CTRL | Qt::Key_S);
    EXPECT_TRUE(ui.saveFilters.empty()) << "nothing to save yet: the key does nothing";

    SaveFixture(Path("foto.jpg"), PictureOf(QuadrantBitmap(1200, 900, 600, 450)));
    ui.openAnswers.push_back(Path("foto.jpg"));
    key(Qt::CTRL | Qt::Key_O);
    ASSERT_EQ(ui.openFilters.size(), 1u);
    EXPECT_EQ(f.GetPhotoFileName(), Path("foto.jpg"));
    EXPECT_EQ(f.Image1->size(), QSize(533, 400));

    ui.saveAnswers.push_back(Path("reducida.jpg"));
    key(Qt::CTRL | Qt::Key_S);
    EXPECT_EQ(ui.saveFilters.size(), 1u);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(Path("reducida.jpg"))));

    // Enter in either size box redraws the preview as "<-aplicar" does.
    f.eAnchoMax->setFocus();
    f.eAnchoMax->setText(QStringLiteral("300"));
    // Return in the width box applies a 300 x 400 box, so 1200 x 900 becomes 300 x 225.
    QTest::keyClick(f.eAnchoMax, Qt::Key_Return);
    EXPECT_EQ(f.Image1->size(), QSize(300, 225));
    f.eAltoMax->setFocus();
    f.eAltoMax->setText(QStringLiteral("150"));
    // Keypad Enter in the height box applies a 300 x 150 box. The height governs, and the width
    // comes out at 199.
    QTest::keyClick(f.eAltoMax, Qt::Key_Enter);
    EXPECT_EQ(f.Image1->size(), QSize(199, 150));

    key(Qt::Key_F1);
    // F1 records one opened address, as "Tutorial" does.
    EXPECT_EQ(ui.urls.size(), 1u);

    // Ctrl+Q closes the normal way, and that close writes redumiro.ini.
    key(Qt::CTRL | Qt::Key_Q);
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(Path("redumiro.ini")))) << "closed the normal way";
    EXPECT_TRUE(ui.errors.empty());
}

// Sends a drag enter and, only if the window accepts it, the drop at a fixed point; a refused
// enter ends here without a drop.
void Drop(QWidget* target, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return;
    QDropEvent drop(QPointF(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // What the drop asks for runs once the drop itself has been handled.
    QCoreApplication::sendPostedEvents(target);
}

TEST_F(WindowTest, DroppedPhotoIsLoadedAndDroppedFolderOpensTheFolderDialog)
{
    TForm1& f = Open();
    std::vector<std::string> folders;
    std::vector<std::vector<std::string>> lists;
    // The command gets an empty list for a single folder and the list of paths otherwise; the two
    // kinds are recorded apart.
    f.SetFolderCommand([&](const std::string& folder, const std::vector<std::string>& list) {
        if (list.empty())
            folders.push_back(folder);
        else
            lists.push_back(list);
    });

    SaveFixture(Path("playa.jpg"), PictureOf(QuadrantBitmap(800, 600, 400, 300)));
    // A dropped photo is loaded directly, without the open dialog.
    Drop(&f, {QUrl::fromLocalFile(QString::fromStdString(Path("playa.jpg")))});
    EXPECT_EQ(f.GetPhotoFileName(), Path("playa.jpg"));
    EXPECT_EQ(f.StatusText(), Path("playa.jpg") + "(800, 600)");
    EXPECT_TRUE(f.Button3->isEnabled());
    EXPECT_TRUE(ui.openFilters.empty()) << "no dialog for a dropped photo";

    ASSERT_TRUE(QDir(QString::fromStdString(dir.Path())).mkdir(QStringLiteral("viaje")));
    // A dropped folder calls the command with that folder.
    Drop(&f, {QUrl::fromLocalFile(QString::fromStdString(Path("viaje")))});
    EXPECT_EQ(folders, std::vector<std::string>{Path("viaje")});
    EXPECT_EQ(f.GetLastFolder(), "") << "the last folder changes only when the dialog is confirmed";

    // A file that is not a photo: the box of "Seleccionar foto", the photo shown stays.
    WriteFile("nota.jpg", "hola");
    Drop(&f, {QUrl::fromLocalFile(QString::fromStdString(Path("nota.jpg")))});
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0].rfind("No se pudo abrir la foto: " + Path("nota.jpg") + "\n", 0), 0u) << ui.errors[0];
    // The photo shown stays the 800-wide one.
    EXPECT_EQ(f.GetFullWidth(), 800);

    // Something that is no local file is refused at the door.
    Drop(&f, {QUrl(QStringLiteral("https://example.org/foto.jpg"))});
    // The enter is refused, so no error box appears and the photo name stays nota.jpg, the file
    // that failed.
    EXPECT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(f.GetPhotoFileName(), Path("nota.jpg"));

    // Several photos and folders: the folder dialog lists them, as when given to the program.
    Drop(&f, {QUrl::fromLocalFile(QString::fromStdString(Path("playa.jpg"))),
              QUrl::fromLocalFile(QString::fromStdString(Path("viaje"))),
              QUrl(QStringLiteral("https://example.org/otra.jpg"))});
    // The non-local address is left out of the list, and the mixed drop raises no error.
    EXPECT_EQ(lists, (std::vector<std::vector<std::string>>{{Path("playa.jpg"), Path("viaje")}}));
    EXPECT_EQ(folders.size(), 1u);
    EXPECT_EQ(ui.errors.size(), 1u);
}

TEST_F(WindowTest, OpenStartNamesWhatCannotOpenThenOpensTheRest)
{
    TForm1& f = Open();
    std::vector<std::vector<std::string>> lists;
    std::size_t messagesBeforeTheDialog = 0;
    f.SetFolderCommand([&](const std::string&, const std::vector<std::string>& list) {
        // Records how many messages existed when the folder command was called, to check their
        // order.
        messagesBeforeTheDialog = ui.messages.size();
        lists.push_back(list);
    });

    TStartPlan plan;
    plan.kind = TStartKind::List;
    plan.paths = {Path("a.jpg"), Path("viaje")};
    plan.missing = {Path("x.jpg")};
    // The plan lists two paths and one missing file. The message about the missing one comes
    // first; then the command gets the two paths.
    f.OpenStart(plan);
    EXPECT_EQ(lists, std::vector<std::vector<std::string>>{plan.paths});
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], "No se puede abrir:\n" + Path("x.jpg") + ": no existe.");
    EXPECT_EQ(messagesBeforeTheDialog, 1u) << "the message comes before the dialog";

    // Nothing left to open: the message alone.
    f.OpenStart(TStartPlan{TStartKind::Nothing, {}, {}, {Path("notas.txt")}, {}});
    EXPECT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(lists.size(), 1u);

    // One photo takes the one-photo road.
    SaveFixture(Path("FOTO.jpg"), PictureOf(QuadrantBitmap(640, 480, 320, 240)));
    // A Photo plan loads the photo with no command call and no message.
    f.OpenStart(TStartPlan{TStartKind::Photo, {Path("FOTO.jpg")}, {}, {}, {}});
    EXPECT_EQ(f.StatusText(), Path("FOTO.jpg") + "(640, 480)");
    EXPECT_EQ(lists.size(), 1u);
    EXPECT_EQ(ui.messages.size(), 2u);
}

TEST_F(WindowTest, OpenPathLoadsAPhotoAsTheDialogWould)
{
    TForm1& f = Open();
    SaveFixture(Path("FOTO.jpg"), PictureOf(QuadrantBitmap(640, 480, 320, 240)));
    f.OpenPath(Path("FOTO.jpg"));
    EXPECT_EQ(f.StatusText(), Path("FOTO.jpg") + "(640, 480)");
    EXPECT_EQ(f.Image1->size(), QSize(533, 400));
    EXPECT_FALSE(f.btTijera->isHidden());
    EXPECT_TRUE(f.Button3->isEnabled());
    // A missing file throws Exception, and "Guardar foto" stays enabled for the photo loaded
    // before.
    EXPECT_THROW(f.OpenPath(Path("no_existe.jpg")), Exception);
    EXPECT_TRUE(f.Button3->isEnabled());
}

// Every kind of photo the readers take opens in the window by its content, upright, and is saved
// as a JPEG of the preview with the EXIF the choice keeps; a broken one is refused with its
// library's code, the photo shown staying.
TEST_F(WindowTest, PhotosOfEveryKindOpenUprightAndAreSavedAsJpeg)
{
    TiffBuilder block;
    const int exifIfd = block.AddIfd();
    // IFD 0 holds orientation 6 and a pointer to an EXIF IFD with the original date; only the HEIC
    // case carries this block.
    block.Short(0, 0x0112, 6).Pointer(0, kTagExifIfd, exifIfd).Text(exifIfd, kTagDateTimeOriginal, "2024:05:01 10:20:30");
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int width, height;            // upright
        int shownWidth, shownHeight;  // in the 600 x 400 box (900 x 600 gives 600 x 399, truncated)
        bool dated;
    };
    // The HEIC case is stored 900 x 600 with orientation 6. It opens upright as 600 x 900 and fits
    // the box at 600 x 400 / 900 = 266.7, shown as 266. The PNG named .jpg is read by its content.
    const Case cases[] = {
        {"captura.png", EncodePng(PhotoLikeSamples(900, 600, 4, 8, 1), {.colourType = 6}), 900, 600, 600, 399, false},
        {"png_con_nombre.jpg", EncodePng(PhotoLikeSamples(300, 200, 3, 16, 2), {.bitDepth = 16}), 300, 200, 300, 200, false},
        // A phone's portrait: on its side, irot and the EXIF orientation both saying the turn.
        {"IMG_0001.HEIC", EncodeHeif(PhotoLikeSamples(900, 600, 3, 8, 3), {.orientation = 6, .exif = block.Tiff()}), 600, 900,
         266, 400, true},
        {"web.webp", EncodeWebp(PhotoLikeSamples(900, 600, 3, 8, 4)), 900, 600, 600, 399, false},
        {"foto.avif", EncodeHeif(PhotoLikeSamples(900, 600, 3, 8, 5), {.av1 = true}), 900, 600, 600, 399, false},
    };
    TForm1& f = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Path(c.name), c.bytes);
        f.OpenPath(Path(c.name));
        EXPECT_EQ(f.StatusText(), Path(c.name) + "(" + std::to_string(c.width) + ", " + std::to_string(c.height) + ")");
        EXPECT_EQ(f.GetFullWidth(), c.width);
        EXPECT_EQ(f.Image1->size(), QSize(c.shownWidth, c.shownHeight));
        const std::string copy = Path(std::string("copia_") + c.name + ".jpg");
        ui.saveAnswers.push_back(copy);
        f.Button3->click();
        ASSERT_TRUE(ui.errors.empty()) << ui.errors.front();
        // The saved JPEG has the preview's size, and it keeps the original date only when the
        // source had one.
        const JpegFacts saved = InspectJpegFile(copy);
        EXPECT_EQ(saved.width, c.shownWidth);
        EXPECT_EQ(saved.height, c.shownHeight);
        TJPEGImage written;
        written.LoadFromFile(copy);
        EXPECT_EQ(ReadExifFields(written.ExifBlock()).original.has_value(), c.dated);
    }

    std::vector<std::uint8_t> broken = EncodeHeif(PhotoLikeSamples(300, 200, 3, 8, 6));
    // Half a HEIF file cannot be decoded. The error names the file and carries the HEIF library's
    // code, and the 900-wide AVIF shown before stays.
    broken.resize(broken.size() / 2);
    WriteBytes(Path("rota.heic"), broken);
    ui.openAnswers.push_back(Path("rota.heic"));
    f.btLoadFoto->click();
    ASSERT_EQ(ui.errors.size(), 1u);
    const std::string first = "No se pudo abrir la foto: " + Path("rota.heic") + "\n";
    EXPECT_EQ(ui.errors[0].rfind(first, 0), 0u) << ui.errors[0];
    EXPECT_NE(ui.errors[0].find(" (HEIF error "), std::string::npos) << ui.errors[0];
    EXPECT_EQ(f.GetFullWidth(), 900) << "the photo shown stays";
}

TEST_F(WindowTest, SaveNameGetsJpgUnlessItEndsInIt)
{
    struct Case { const char* chosen; const char* written; };
    // A name that already ends in .jpg, in any letter case, is kept. Anything else gets .jpg
    // added, including .jpeg and a name that is only ".jpg".
    const Case cases[] = {
        {"/f/x.jpg", "/f/x.jpg"}, {"/f/x.JpG", "/f/x.JpG"}, {"/f/x", "/f/x.jpg"},
        {"/f/x.jpeg", "/f/x.jpeg.jpg"}, {".jpg", ".jpg.jpg"}, {"a.jpg", "a.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithJpgExtension(c.chosen), c.written);
}

TEST(Tutorial, CaptionAndPageFollowTheWebAddress)
{
    // The caption adds the web address after two spaces, or nothing when the address is empty.
    EXPECT_EQ(WindowCaption(""), "Redumiro.");
    EXPECT_EQ(WindowCaption("https://fotos.example.net"), "Redumiro.  https://fotos.example.net");

    const std::vector<std::string> pages{"/opt/r/bin/../share/redumiro/tutorial/index.html",
                                         "/usr/share/redumiro/tutorial/index.html",
                                         "/src/docs/tutorial/index.html"};
    // only builds an existence check that knows just the paths it is given.
    const auto only = [](std::set<std::string> present) {
        return [present](const std::string& path) { return present.count(path) > 0; };
    };
    const auto none = only({});
    // With a web address, the tutorial is the page under it; a final slash on the address is
    // dropped first.
    EXPECT_EQ(TutorialAddress("https://fotos.example.net", pages, none),
              "https://fotos.example.net/redumiro/index.php")
        << "with an address, the maker's page whatever is installed";
    EXPECT_EQ(TutorialAddress("https://fotos.example.net/", pages, none),
              "https://fotos.example.net/redumiro/index.php")
        << "an address written with its final slash gives the same page";
    // With no address, the first existing page in the list's order is opened as a file URL,
    // percent-encoded where needed. With none, the result is nullopt.
    EXPECT_EQ(TutorialAddress("", pages, only({pages[0], pages[1], pages[2]})),
              "file:///opt/r/bin/../share/redumiro/tutorial/index.html")
        << "the copy beside the program comes first";
    EXPECT_EQ(TutorialAddress("", pages, only({pages[1], pages[2]})),
              "file:///usr/share/redumiro/tutorial/index.html");
    EXPECT_EQ(TutorialAddress("", pages, only({pages[2]})), "file:///src/docs/tutorial/index.html");
    EXPECT_EQ(TutorialAddress("", pages, none), std::nullopt);
    EXPECT_EQ(TutorialAddress("", {"/home/ana/mis fotos/índice.html"}, only({"/home/ana/mis fotos/índice.html"})),
              "file:///home/ana/mis%20fotos/%C3%ADndice.html");

    // Three places are searched. The first lies under the program's folder, reached through "../";
    // the others end as checked.
    const std::vector<std::string> looked = TutorialPages("/opt/r/bin");
    ASSERT_EQ(looked.size(), 3u);
    EXPECT_EQ(looked[0].rfind("/opt/r/bin/../", 0), 0u) << looked[0];
    EXPECT_TRUE(looked[0].ends_with("/redumiro/tutorial/index.html")) << looked[0];
    EXPECT_TRUE(looked[1].ends_with("/redumiro/tutorial/index.html")) << looked[1];
    EXPECT_TRUE(looked[2].ends_with("/docs/tutorial/index.html")) << looked[2];
}

TEST_F(WindowTest, TutorialAndFolderCommand)
{
    TForm1& f = Open();
    f.btAyuda->click();
    // What the button opens depends on what is installed, so the expected address is worked out
    // the same way.
    const std::optional<std::string> expected =
        TutorialAddress(BuildWebAddress(), TutorialPages(QCoreApplication::applicationDirPath().toStdString()),
                        [](const std::string& path) { return QFile::exists(QString::fromStdString(path)); });
    if (expected) {
        EXPECT_EQ(ui.urls, std::vector<std::string>{*expected});
        EXPECT_TRUE(ui.messages.empty());
    } else {
        EXPECT_TRUE(ui.urls.empty());
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].rfind(TutorialMissingMessage, 0), 0u) << ui.messages[0];
    }
    ui.messages.clear();

    f.Button5->click();  // no command installed: nothing happens
    int runs = 0;
    // The command receives the last folder, and the Exception it throws reaches the error box with
    // its text.
    f.SetFolderCommand([&](const std::string& folder, const std::vector<std::string>&) {
        ++runs;
        EXPECT_EQ(folder, f.GetLastFolder());
        throw Exception("carpeta");
    });
    f.Button5->click();
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(ui.errors.size(), 1u) << "an error escaping a handler reaches the error box";
    EXPECT_EQ(ui.errors[0], "carpeta");
}

} // namespace
} // namespace redumiro::testing
