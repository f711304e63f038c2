// The folder dialog: listing a folder's photos, ticking, validating the sizes, and the folder
// list and drive selector it browses with.
#include "DirectoryListBox.h"
#include "DriveComboBox.h"
#include "RecordingUI.h"
#include "folder_fixtures.h"
#include "uDataSetGenerico.h"
#include "uTablaDataSetGenerico.h"
#include "uprocesarcarpeta.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace redumiro::testing {
namespace {

using Strings = std::vector<std::string>;

// One file row as the table shows it. The defaulted equality and the printer below let EXPECT_EQ
// compare and print whole rows.
struct Row {
    std::string name, extension;
    bool ticked;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << "(" << row.name << ", " << row.extension << ", " << (row.ticked ? "ticked" : "unticked") << ")";
}

// A cell holds its control as an owned component. The first component of the wanted type is
// returned, or nullptr when the cell has none.
template <typename Control>
Control* ControlOf(const TCelda* cell)
{
    for (TComponent* component : OwnedComponents(cell))
        if (auto* control = dynamic_cast<Control*>(component))
            return control;
    return nullptr;
}

// The file rows as the table shows them (the header row left out).
std::vector<Row> ShownRows(const TTablaDataSetGenerico& table)
{
    // Row 0 is the header, so file rows start at 1, and columns 0, 1 and 3 hold name, extension
    // and tick. A missing label reads "?" and a missing check box reads as unticked, so a broken
    // cell fails the comparison instead of crashing.
    std::vector<Row> rows;
    for (int r = 1; r < table.RowCount(); ++r) {
        const TLabel* name = ControlOf<TLabel>(table.GetCell(r, 0));
        const TLabel* extension = ControlOf<TLabel>(table.GetCell(r, 1));
        const TCheckBox* tick = ControlOf<TCheckBox>(table.GetCell(r, 3));
        rows.push_back({name ? name->Caption() : "?", extension ? extension->Caption() : "?",
                        tick && tick->Checked()});
    }
    return rows;
}

// Each test gets a recording UI, a fresh photo folder and a dialog with no owner. The QPointer
// turns null when the dialog is deleted.
class DialogTest : public ::testing::Test {
protected:

    void TearDown() override
    {
        // A dialog already released is skipped. The front() in the failure message is evaluated
        // only when the expectation fails, that is, when the list is not empty.
        if (dialog)
            dialog->Release();
        EXPECT_TRUE(ui.errors.empty()) << ui.errors.front();
    }

    void Untick(int row)
    {
        // Row numbers count the header, so row 1 is the first file. The box is found by the name
        // CheckBoxName gives for that row and column 3.
        auto* box = dynamic_cast<TCheckBox*>(
            FindComponentByName(dialog->tablaArchivos->GetCell(row, 3), CheckBoxName(row, 3)));
        ASSERT_NE(box, nullptr);
        box->SetChecked(false);
    }

    RecordingUI ui;
    PhotoFolder photos;
    QPointer<TfProcesarCarpeta> dialog = new TfProcesarCarpeta(nullptr);
};

// Rows hold only the photos directly in the folder: the text file, the subfolder and the photo
// inside it are left out. Both photos are ticked on opening.
TEST_F(DialogTest, ShowsTheFolderPhotosTickedAndNothingElse)
{
    photos.Photo("playa.jpg", 8, 8);
    photos.Photo("FOTO.JPG", 8, 8);
    photos.Text("nota.txt", "hola");
    photos.Folder("viaje");
    photos.Photo("viaje/dentro.jpg", 8, 8);

    dialog->SetFolder(photos.Path());

    ASSERT_NE(dialog->tablaArchivos, nullptr);
    ASSERT_NE(dialog->dsArchivos, nullptr);
    // The table lives in the scroll area's viewport, which is what the tests scroll when the list
    // is long.
    EXPECT_EQ(dialog->tablaArchivos->parentWidget(), dialog->sb_Archivos->viewport());
    EXPECT_EQ(dialog->tablaArchivos->Name(), "tablaArchivos");
    const TDescripcionDeCampos& fields = dialog->dsArchivos->Fields();
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0].Name, "Archivo");
    EXPECT_EQ(fields[1].Name, "Extensión");
    EXPECT_EQ(fields[2].Name, "Tamaño");
    EXPECT_EQ(fields[3].Name, "Subir");
    // Names come in the folder listing's order: by name, letter case aside.
    EXPECT_EQ(ShownRows(*dialog->tablaArchivos),
              (std::vector<Row>{{"FOTO", ".JPG", true}, {"playa", ".jpg", true}}));
    // The data set stores a ticked box as "-1" in the "Subir" field.
    EXPECT_EQ(dialog->dsArchivos->RecordAt(0)->GetValue(3), "-1");
    // GetSelectedFiles gives bare file names, name and extension joined again, in table order.
    EXPECT_EQ(dialog->GetSelectedFiles(), (Strings{"FOTO.JPG", "playa.jpg"}));
    EXPECT_EQ(dialog->GetFolder(), photos.Path());
}

TEST_F(DialogTest, NamesAndExtensionsAsFoundOnDisk)
{
    photos.Photo("a.b.jpg", 8, 8);
    photos.Photo("retrato.JPEG", 8, 8);
    photos.Photo("gato.jpeg", 8, 8);
    photos.Photo("zorro.jpg", 8, 8);
    photos.Photo(".oculta.jpg", 8, 8);
    photos.Folder("album.jpg");
    // Its bytes are kept as they are in both the row and the selected name. It is listed after
    // every ASCII-named ".jpg" photo.
    photos.Photo("\xff\xfe raro.jpg", 8, 8);  // not valid UTF-8: kept as its bytes
    // Listed by name only: the file's content is read when it is reduced.
    for (const char* name : {"IMG_0001.HEIC", "captura.png", "web.WebP", "a.avif", "b.HIF", "c.heif", "d.gif"})
        photos.Text(name, "x");

    // The folder is given with a trailing slash, and GetFolder returns it without one. Names split
    // at the last dot, so "a.b.jpg" shows "a.b" with ".jpg", and each extension keeps its letter
    // case.
    dialog->SetFolder(photos.Path() + "/");

    // Every ".jpg" before every ".jpeg", then the other formats, each group by name.
    EXPECT_EQ(ShownRows(*dialog->tablaArchivos),
              (std::vector<Row>{{"a.b", ".jpg", true},
                                {"zorro", ".jpg", true},
                                {"\xff\xfe raro", ".jpg", true},
                                {"gato", ".jpeg", true},
                                {"retrato", ".JPEG", true},
                                {"IMG_0001", ".HEIC", true},
                                {"c", ".heif", true},
                                {"b", ".HIF", true},
                                {"a", ".avif", true},
                                {"captura", ".png", true},
                                {"web", ".WebP", true}}));
    EXPECT_EQ(dialog->GetSelectedFiles(),
              (Strings{"a.b.jpg", "zorro.jpg", "\xff\xfe raro.jpg", "gato.jpeg", "retrato.JPEG", "IMG_0001.HEIC",
                       "c.heif", "b.HIF", "a.avif", "captura.png", "web.WebP"}));
    EXPECT_EQ(dialog->GetFolder(), photos.Path());
}

// Only the last part of the path is searched for a dot.
TEST(FolderPaths, ExtensionIsTakenAfterTheLastSlash)
{
    EXPECT_EQ(ExtensionOf("/fotos/playa.jpg"), ".jpg");
    EXPECT_EQ(ExtensionOf("/fotos/a.b.JPG"), ".JPG");
    EXPECT_EQ(ExtensionOf("/fotos.x/leeme"), "");
    EXPECT_EQ(ExtensionOf("/fotos/foto."), ".");
}

// Untick(2) clears the second file, b.jpg. The two buttons then clear and set every tick.
TEST_F(DialogTest, SelectNoneThenAll)
{
    photos.Photo("a.jpg", 8, 8);
    photos.Photo("b.jpg", 8, 8);
    photos.Photo("c.jpg", 8, 8);
    dialog->SetFolder(photos.Path());

    Untick(2);
    EXPECT_EQ(dialog->GetSelectedFiles(), (Strings{"a.jpg", "c.jpg"}));
    dialog->BSeleccionarNinguno->click();
    EXPECT_EQ(dialog->GetSelectedFiles(), Strings{});
    dialog->BSeleccionarTodos->click();
    EXPECT_EQ(dialog->GetSelectedFiles(), (Strings{"a.jpg", "b.jpg", "c.jpg"}));
}

// Each photo's file size in its row, and what the ticked ones weigh together as the ticks change.
TEST_F(DialogTest, FileSizesAndTheTotalOfTheTickedOnes)
{
    // Sizes are shown in decimal kilobytes with a comma: 1500 bytes reads "1,5 kB" and 250000
    // reads "250 kB". Below 1000, the bytes are shown as a plain count.
    photos.Text("a.jpg", std::string(1500, 'x'));
    photos.Text("b.jpg", std::string(250000, 'x'));
    photos.Text("c.jpg", std::string(999, 'x'));
    dialog->SetFolder(photos.Path());
    std::vector<std::string> shown;
    for (int r = 1; r < dialog->tablaArchivos->RowCount(); ++r) {
        const TLabel* size = ControlOf<TLabel>(dialog->tablaArchivos->GetCell(r, 2));
        shown.push_back(size ? size->Caption() : "?");
    }
    EXPECT_EQ(shown, (Strings{"1,5 kB", "250 kB", "999 bytes"}));
    // The total is 1500 + 250000 + 999 = 252499 bytes, shown to one decimal as "252,5 kB".
    EXPECT_EQ(dialog->lbMarcadas->text().toStdString(), "3 de 3 fotos marcadas: 252,5 kB");

    // The dialog is shown so the mouse click reaches a widget on screen.
    dialog->show();
    auto* box = dynamic_cast<TCheckBox*>(
        FindComponentByName(dialog->tablaArchivos->GetCell(2, 3), CheckBoxName(2, 3)));
    ASSERT_NE(box, nullptr);
    // A click at x 5 hits the box itself in row 2, b.jpg. The total falls to 1500 + 999 = 2499
    // bytes, "2,5 kB", and with nothing ticked no size is given.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    EXPECT_EQ(dialog->GetSelectedFiles(), (Strings{"a.jpg", "c.jpg"}));
    EXPECT_EQ(dialog->lbMarcadas->text().toStdString(), "2 de 3 fotos marcadas: 2,5 kB");
    dialog->BSeleccionarNinguno->click();
    EXPECT_EQ(dialog->lbMarcadas->text().toStdString(), "0 de 3 fotos marcadas");
    dialog->BSeleccionarTodos->click();
    EXPECT_EQ(dialog->lbMarcadas->text().toStdString(), "3 de 3 fotos marcadas: 252,5 kB");
    dialog->hide();
}

// A preset fills the sizes, the quality and the limit; the chooser names the preset the four
// match, "(ninguno)" otherwise.
TEST_F(DialogTest, PresetFillsTheSizesQualityAndLimit)
{
    // Each preset is name, width, height, quality and byte limit, and a limit of 0 reads "sin
    // límite". The chooser starts at "(ninguno)" because 600x400 at 70 matches no preset.
    dialog->eAnchoMax_px->setText("600");
    dialog->eAltoMax_px->setText("400");
    dialog->SetCopyEncoding({70, 0});
    dialog->SetPresets({{"Web", 1200, 800, 82, 0}, {"Mi correo", 1024, 768, 80, 300500}});
    EXPECT_EQ(dialog->cbAjuste->currentText(), QStringLiteral("(ninguno)"));
    EXPECT_EQ(dialog->ePesoMax->text(), QStringLiteral("sin límite"));

    // Index 0 is "(ninguno)", so index 2 is the second preset. Its 300500-byte limit is rounded up
    // to 301 in the kB box, and CopyEncoding reads back 301000.
    emit dialog->cbAjuste->activated(2);
    EXPECT_EQ(dialog->eAnchoMax_px->text(), QStringLiteral("1024"));
    EXPECT_EQ(dialog->eAltoMax_px->text(), QStringLiteral("768"));
    EXPECT_EQ(dialog->eCalidad->value(), 80);
    EXPECT_EQ(dialog->ePesoMax->value(), 301) << "never a stricter limit than the preset's";
    EXPECT_EQ(dialog->CopyEncoding().maxBytes, 301000u);
    EXPECT_EQ(dialog->cbAjuste->currentText(), QStringLiteral("Mi correo"));

    // Editing a size unmatches the preset, and restoring it matches again. The rounded 301 kB
    // still counts as that preset's limit.
    dialog->eAltoMax_px->setText("700");
    EXPECT_EQ(dialog->cbAjuste->currentText(), QStringLiteral("(ninguno)"));
    dialog->eAltoMax_px->setText("768");
    EXPECT_EQ(dialog->cbAjuste->currentText(), QStringLiteral("Mi correo"));
    // Choosing "Web" also brings back its zero limit, rather than keeping the 301 kB.
    emit dialog->cbAjuste->activated(1);
    EXPECT_EQ(dialog->CopyEncoding().quality, 82);
    EXPECT_EQ(dialog->CopyEncoding().maxBytes, 0u);
}

// The dialog opens on the process's working folder. A missing folder and an empty path are both
// ignored, so that folder stays and no table is made. The buttons and GetSelectedFiles still work
// with no table.
TEST_F(DialogTest, MissingRememberedFolderShowsNoTable)
{
    const std::string before = dialog->GetFolder();
    EXPECT_EQ(before, CurrentProcessFolder());
    dialog->SetFolder(photos.Path("ya_no_existe"));
    dialog->SetFolder("");

    EXPECT_EQ(dialog->tablaArchivos, nullptr);
    EXPECT_EQ(dialog->dsArchivos, nullptr);
    EXPECT_EQ(dialog->GetFolder(), before);
    dialog->BSeleccionarTodos->click();
    dialog->BSeleccionarNinguno->click();
    EXPECT_EQ(dialog->GetSelectedFiles(), Strings{});
}

// A folder without photos still gets a table, holding the header row alone.
TEST_F(DialogTest, FolderWithoutPhotosGivesAnEmptyTable)
{
    photos.Text("nota.txt", "hola");
    dialog->SetFolder(photos.Path());
    ASSERT_NE(dialog->tablaArchivos, nullptr);
    EXPECT_EQ(dialog->tablaArchivos->RowCount(), 1);  // the header alone
    EXPECT_EQ(dialog->GetSelectedFiles(), Strings{});
}

TEST_F(DialogTest, OpeningAnotherFolderListsItAllTicked)
{
    photos.Photo("a.jpg", 8, 8);
    photos.Photo("b.jpg", 8, 8);
    photos.Folder("otra");
    photos.Photo("otra/c.jpg", 8, 8);
    photos.Photo("otra/d.jpg", 8, 8);
    dialog->SetFolder(photos.Path());
    // Kept in order to check that opening another folder refills this same table instead of making
    // a new one.
    TTablaDataSetGenerico* table = dialog->tablaArchivos;
    Untick(1);
    Untick(2);

    // The user opens "otra" in the folder list with Enter.
    const Strings& rows = dialog->dlBox->RowFolders();
    // RowFolders gives the folder behind each list row, so the row of "otra" is found by its full
    // path.
    const auto otra = std::find(rows.begin(), rows.end(), photos.Path("otra"));
    ASSERT_NE(otra, rows.end());
    dialog->dlBox->setCurrentRow(static_cast<int>(otra - rows.begin()));
    QTest::keyClick(dialog->dlBox, Qt::Key_Return);

    EXPECT_EQ(dialog->GetFolder(), photos.Path("otra"));
    EXPECT_EQ(dialog->tablaArchivos, table) << "the same table is filled again";
    EXPECT_EQ(dialog->GetSelectedFiles(), (Strings{"c.jpg", "d.jpg"}));
    EXPECT_EQ(dialog->result(), 0) << "Enter in the folder list presses no button";
    EXPECT_TRUE(ui.messages.empty());

    // And back up with a double click on the parent in the chain.
    const int parentRow = dialog->dlBox->ChainLength() - 2;
    // The chain ends with the current folder at ChainLength() - 1, so the row before it is the
    // parent. Coming back ticks a.jpg and b.jpg again.
    QListWidgetItem* parent = dialog->dlBox->item(parentRow);
    emit dialog->dlBox->itemDoubleClicked(parent);
    EXPECT_EQ(dialog->GetFolder(), photos.Path());
    EXPECT_EQ(dialog->GetSelectedFiles(), (Strings{"a.jpg", "b.jpg"}));
}

// Photos and folders opened together: exactly their photos, ticked, each shown from the folder
// they share so that photos of the same name are told apart; the folder list shows that folder
// and cannot be used to leave the list.
TEST_F(DialogTest, ListOfPhotosFromSeveralFolders)
{
    // "casa" is given as a folder and again through gato.jpeg, which counts once. Its text file,
    // and no_elegida.jpg, which was not named, are left out.
    photos.Folder("viaje");
    photos.Folder("viaje/dia 1");
    photos.Folder("casa");
    photos.Photo("viaje/dia 1/playa.jpg", 8, 8);
    photos.Photo("viaje/dia 1/no_elegida.jpg", 8, 8);
    photos.Photo("casa/playa.JPG", 8, 8);
    photos.Photo("casa/gato.jpeg", 8, 8);
    photos.Text("casa/nota.txt", "hola");
    photos.Photo("suelta.jpg", 8, 8);

    dialog->SetPhotoList({photos.Path("viaje/dia 1/playa.jpg"), photos.Path("casa"), photos.Path("suelta.jpg"),
                          photos.Path("casa/gato.jpeg")});

    EXPECT_TRUE(dialog->ListMode());
    // Rows follow the order given, with a folder's photos expanded in place. Within "casa", .JPG
    // comes before .jpeg.
    EXPECT_EQ(ShownRows(*dialog->tablaArchivos),
              (std::vector<Row>{{"viaje/dia 1/playa", ".jpg", true},
                                {"casa/playa", ".JPG", true},
                                {"casa/gato", ".jpeg", true},
                                {"suelta", ".jpg", true}}));
    EXPECT_EQ(dialog->GetSelectedPaths(), (Strings{photos.Path("viaje/dia 1/playa.jpg"), photos.Path("casa/playa.JPG"),
                                                   photos.Path("casa/gato.jpeg"), photos.Path("suelta.jpg")}));
    // GetFolder gives the folder all the photos share.
    EXPECT_EQ(dialog->GetFolder(), photos.Path());
    EXPECT_FALSE(dialog->dlBox->isEnabled());
    EXPECT_FALSE(dialog->DriveComboBox1->isEnabled());
    // rfind with position 0 matches only at the start, so this checks that the label begins with
    // the count.
    EXPECT_EQ(dialog->lbMarcadas->text().toStdString().rfind("4 de 4 fotos marcadas", 0), 0u);

    Untick(2);
    EXPECT_EQ(dialog->GetSelectedPaths(),
              (Strings{photos.Path("viaje/dia 1/playa.jpg"), photos.Path("casa/gato.jpeg"), photos.Path("suelta.jpg")}));
    dialog->BSeleccionarNinguno->click();
    EXPECT_EQ(dialog->GetSelectedPaths(), Strings{});
}

// Long folder names would push the tick column out of view: the dialog opens wider instead.
TEST_F(DialogTest, AListOfLongPathsOpensWideEnoughForItsTicks)
{
    // With these folder names, the rows need more than the default width of 547. The viewport must
    // hold the whole table without a horizontal scroll bar.
    const std::string longer = "un viaje larguísimo por toda la costa del sur";
    photos.Folder(longer);
    photos.Folder("otra carpeta con un nombre también bastante largo");
    photos.Photo(longer + "/playa.jpg", 8, 8);
    photos.Photo("otra carpeta con un nombre también bastante largo/playa.jpg", 8, 8);
    dialog->SetPhotoList({photos.Path(longer + "/playa.jpg"),
                          photos.Path("otra carpeta con un nombre también bastante largo/playa.jpg")});
    dialog->show();
    // Lets the layout settle after show, before the widths are read.
    QApplication::processEvents();
    EXPECT_GT(dialog->width(), 547);
    EXPECT_GE(dialog->sb_Archivos->viewport()->width(), dialog->tablaArchivos->width());
    EXPECT_FALSE(dialog->sb_Archivos->horizontalScrollBar()->isVisible());
}

TEST_F(DialogTest, ListOfPhotosOfOneFolderShowsTheirBareNames)
{
    photos.Photo("a.jpg", 8, 8);
    photos.Photo("b.jpg", 8, 8);
    photos.Photo("c.jpg", 8, 8);
    // In list mode the given order is kept, c.jpg before a.jpg.
    dialog->SetPhotoList({photos.Path("c.jpg"), photos.Path("a.jpg")});
    EXPECT_EQ(ShownRows(*dialog->tablaArchivos), (std::vector<Row>{{"c", ".jpg", true}, {"a", ".jpg", true}}));
    EXPECT_EQ(dialog->GetSelectedFiles(), (Strings{"c.jpg", "a.jpg"}));
}

// One size-validation case. A null message means the sizes are accepted; focusOnWidth says which
// edit should hold the focus after a refusal.
struct SizeCase {
    const char* why;
    const char* width;
    const char* height;
    const char* message;  // nullptr: accepted
    bool focusOnWidth;
};

// The file check boxes are reached from the size boxes with Tab, one after another, and Space
// ticks or unticks the one with the focus.
TEST_F(DialogTest, CheckBoxesAreReachedWithTabAndToggledWithSpace)
{
    photos.Photo("a.jpg", 8, 8);
    photos.Photo("b.jpg", 8, 8);
    dialog->SetFolder(photos.Path());
    dialog->show();
    // The dialog must be the active window for focusWidget to report its focus.
    QApplication::setActiveWindow(dialog);
    dialog->eAnchoMax_px->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), dialog->eAnchoMax_px);

    // Tab until the focus stands on a check box, at most once round every control.
    const auto tabToCheckBox = [&]() -> TCheckBox* {
        // The 40 Tabs bound the search, so a tab order that never reaches a check box fails
        // instead of looping.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (auto* box = dynamic_cast<TCheckBox*>(QApplication::focusWidget()))
                return box;
        }
        return nullptr;
    };
    TCheckBox* first = tabToCheckBox();
    ASSERT_NE(first, nullptr) << "Tab never reached a check box";
    // The first box reached is row 1's, so Space unticks a.jpg; one more Tab must land on row 2's
    // box.
    EXPECT_EQ(first->Name(), CheckBoxName(1, 3));
    QTest::keyClick(first, Qt::Key_Space);
    EXPECT_EQ(dialog->GetSelectedFiles(), Strings{"b.jpg"});

    QTest::keyClick(first, Qt::Key_Tab);
    auto* second = dynamic_cast<TCheckBox*>(QApplication::focusWidget());
    ASSERT_NE(second, nullptr) << "the next Tab goes to the next row's check box";
    EXPECT_EQ(second->Name(), CheckBoxName(2, 3));
    QTest::keyClick(second, Qt::Key_Space);
    EXPECT_EQ(dialog->GetSelectedFiles(), Strings{});
    QTest::keyClick(second, Qt::Key_Space);
    EXPECT_EQ(dialog->GetSelectedFiles(), Strings{"b.jpg"});
    dialog->hide();
}

TEST_F(DialogTest, ValidatesTheWidthFirstThenTheHeight)
{
    // The same check order as CheckMaxSize. " 600" and "$190" (0x190 = 400) are accepted.
    const SizeCase cases[] = {
        {"width below 3", "2", "400", "El ancho máximo es inferior a 3 pixeles!!!", true},
        {"smallest accepted", "3", "3", nullptr, false},
        {"only the width is reported", "abc", "1", "El ancho máximo en pixeles debe ser un número entero!", true},
        {"empty height", "600", "", "El alto máximo en pixeles debe ser un número entero!", false},
        {"height below 3", "600", "2", "El alto máximo es inferior a 3 pixeles!!!", false},
        {"a non-number height beats a small width", "1", "x", "El alto máximo en pixeles debe ser un número entero!", false},
        {"negative width", "-600", "400", "El ancho máximo es inferior a 3 pixeles!!!", true},
        {"beyond 32 bits", "4294967296", "400", "El ancho máximo en pixeles debe ser un número entero!", true},
        {"blanks before and hexadecimal", " 600", "$190", nullptr, false},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh dialog is made per case, since an accepted case closes its dialog with Accepted.
        QPointer<TfProcesarCarpeta> d = new TfProcesarCarpeta(nullptr);
        ui.messages.clear();
        d->eAnchoMax_px->setText(QString::fromUtf8(c.width));
        d->eAltoMax_px->setText(QString::fromUtf8(c.height));
        d->BContinuar->click();
        // A refusal shows exactly one message, keeps the dialog open with result 0 and puts the
        // focus on the edit at fault.
        if (c.message) {
            EXPECT_EQ(ui.messages, Strings{c.message});
            EXPECT_EQ(d->result(), 0);
            EXPECT_EQ(d->focusWidget(), c.focusOnWidth ? d->eAnchoMax_px : d->eAltoMax_px);
        } else {
            EXPECT_TRUE(ui.messages.empty());
            EXPECT_EQ(d->result(), QDialog::Accepted);
        }
        // Release deletes the dialog at once, so its QPointer is null straight after.
        d->Release();
        EXPECT_TRUE(d.isNull());
    }
}

// Cancel closes without reading the sizes, so the invalid width raises no message.
TEST_F(DialogTest, CancelClosesWithCancel)
{
    dialog->eAnchoMax_px->setText("abc");  // not even looked at
    dialog->BCancelar->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(ui.messages.empty());
}

// The dialog is 547 by 540. Panel1 is the top strip, 105 pixels high. Panel2 is the 120-pixel
// column below it on the right, starting at x 547 - 120 = 427, and Panel3 fills the rest.
TEST_F(DialogTest, LayoutOfTheDialog)
{
    EXPECT_EQ(dialog->windowTitle(), "Procesar Carpeta");
    EXPECT_EQ(dialog->size(), QSize(547, 540));
    dialog->show();
    struct Place {
        QWidget* control;
        QWidget* parent;
        QRect geometry;
        const char* text;
    };
    const Place places[] = {
        {dialog->eAnchoMax_px, dialog->Panel1, {145, 29, 48, 21}, ""},
        {dialog->eAltoMax_px, dialog, {145, 56, 48, 21}, ""},
        {dialog->DriveComboBox1, dialog->Panel1, {1, 81, 163, 19}, nullptr},
        {dialog->cbMetadatos, dialog->Panel1, {280, 29, 120, 21}, nullptr},
        {dialog->BSeleccionarTodos, dialog->Panel2, {6, 17, 107, 25}, "Seleccionar Todos"},
        {dialog->BSeleccionarNinguno, dialog->Panel2, {6, 48, 107, 25}, "Seleccionar Ninguno"},
        {dialog->BContinuar, dialog->Panel2, {5, 159, 107, 25}, "Procesar FOTOS"},
        {dialog->BCancelar, dialog->Panel2, {6, 228, 105, 25}, "Cancelar"},
    };
    // Text is compared for buttons only; the texts given for the edits and the combo boxes are not
    // checked.
    for (const Place& p : places) {
        SCOPED_TRACE(p.control->metaObject()->className());
        EXPECT_EQ(p.control->parentWidget(), p.parent);
        EXPECT_EQ(p.control->geometry(), p.geometry);
        if (auto* button = qobject_cast<QPushButton*>(p.control)) {
            EXPECT_EQ(button->text().toStdString(), p.text);
        }
    }
    // Each label must end at or before the x where its control starts: 145 for the edits, 280 for
    // the metadata chooser.
    EXPECT_EQ(dialog->Label3->text(), "Ancho Máximo [Pixels]:");
    EXPECT_EQ(dialog->Label3->pos(), QPoint(28, 32));
    EXPECT_EQ(dialog->Label1->text(), "Alto Máximo [Pixels]:");
    EXPECT_EQ(dialog->Label1->pos(), QPoint(28, 56));
    EXPECT_LE(dialog->Label3->geometry().right(), 145) << "the label runs under its edit";
    EXPECT_EQ(dialog->Label2->text(), "Metadatos:");
    EXPECT_LE(dialog->Label2->geometry().right(), 280);
    ASSERT_EQ(dialog->cbMetadatos->count(), 3);
    EXPECT_EQ(dialog->cbMetadatos->itemText(0).toStdString(), "Ninguno");
    EXPECT_EQ(dialog->cbMetadatos->itemText(1).toStdString(), "Fecha");
    EXPECT_EQ(dialog->cbMetadatos->itemText(2).toStdString(), "Fecha y cámara");
    // The metadata chooser starts on "Fecha", the date choice.
    EXPECT_EQ(dialog->MetadataChoice(), TMetadataChoice::date);
    EXPECT_EQ(dialog->Panel1->geometry(), QRect(0, 0, 547, 105));
    EXPECT_EQ(dialog->Panel2->geometry(), QRect(547 - 120, 105, 120, 540 - 105));
    EXPECT_EQ(dialog->Panel3->geometry(), QRect(0, 105, 547 - 120, 540 - 105));
    EXPECT_EQ(dialog->dlBox->width(), 169);
    dialog->hide();
}

// A folder of thousands of photos: every one is listed and ticked, only the rows in view have
// widgets, and both selection buttons reach the rows out of view.
TEST_F(DialogTest, AFolderOfThousandsOfPhotos)
{
    // Hard links to one small photo give 3000 listed files at the cost of one file's data.
    photos.Photo("original.jpg", 8, 8);
    for (int i = 0; i < 3000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
        std::filesystem::create_hard_link(photos.Path("original.jpg"), photos.Path(name));
    }
    dialog->show();
    dialog->SetFolder(photos.Path());
    QCoreApplication::processEvents();

    TTablaDataSetGenerico& table = *dialog->tablaArchivos;
    // 3000 links, the original and the header make 3002 rows.
    EXPECT_EQ(table.RowCount(), 3002);
    EXPECT_LT(table.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 40)
        << "panels for the rows in view only";
    Strings files = dialog->GetSelectedFiles();
    ASSERT_EQ(files.size(), 3001u);
    // The zero-padded numbers sort in number order, so entry 1234 is IMG_1234.jpg, and
    // "original.jpg" comes after every "IMG_" name.
    EXPECT_EQ(files[1234], "IMG_1234.jpg");
    EXPECT_EQ(files.back(), "original.jpg");

    dialog->BSeleccionarNinguno->click();
    EXPECT_EQ(dialog->GetSelectedFiles(), Strings{});
    QScrollBar* bar = dialog->sb_Archivos->verticalScrollBar();
    bar->setValue(bar->maximum());
    // Once scrolled to the end, the point 8 pixels above the viewport's bottom falls in the last
    // row. Its parents are climbed up to the row widget.
    const QWidget* last = dialog->sb_Archivos->viewport()->childAt(20, dialog->sb_Archivos->viewport()->height() - 8);
    while (last && !dynamic_cast<const TFila*>(last))
        last = last->parentWidget();
    ASSERT_NE(last, nullptr);
    const auto& lastRow = *static_cast<const TFila*>(last);
    // Index 3001 is the last file row, counting the header as 0.
    EXPECT_EQ(table.IndexOfRow(&lastRow), 3001);
    EXPECT_EQ(ControlOf<TLabel>(lastRow.Cells()[0])->Caption(), "original");
    EXPECT_FALSE(ControlOf<TCheckBox>(lastRow.Cells()[3])->Checked());

    dialog->BSeleccionarTodos->click();
    files = dialog->GetSelectedFiles();
    EXPECT_EQ(files.size(), 3001u);
    // The row built after scrolling while nothing was ticked is ticked by the later click.
    EXPECT_TRUE(ControlOf<TCheckBox>(lastRow.Cells()[3])->Checked());
    dialog->hide();
}

// The table is the dialog's child, and both QPointers turn null right after Release, without
// running the event loop.
TEST_F(DialogTest, ReleaseFreesTheDialog)
{
    photos.Photo("a.jpg", 8, 8);
    dialog->SetFolder(photos.Path());
    QPointer<TTablaDataSetGenerico> table = dialog->tablaArchivos;
    dialog->Release();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(table.isNull());
}

// The folder list: the chain down to the current folder, then its visible subfolders.
TEST_F(DialogTest, FolderListShowsTheChainThenTheSubfolders)
{
    // A hidden folder and a file sit among the subfolders, and only "A" and "b" may be listed.
    photos.Folder("fotos");
    photos.Folder("fotos/b");
    photos.Folder("fotos/A");
    photos.Folder("fotos/.oculta");
    photos.Text("fotos/c.jpg", "");
    TDirectoryListBox& list = *dialog->dlBox;
    ASSERT_TRUE(list.SetDirectory(photos.Path("fotos/")));

    // The chain runs from "/" to the current folder, and its length is what ChainLength reports.
    // "A" comes before "b" among the subfolders after it.
    Strings expected = FolderChain(photos.Path("fotos"));
    ASSERT_EQ(expected.front(), "/");
    ASSERT_EQ(expected.back(), photos.Path("fotos"));
    EXPECT_EQ(list.ChainLength(), static_cast<int>(expected.size()));
    expected.push_back(photos.Path("fotos/A"));
    expected.push_back(photos.Path("fotos/b"));
    EXPECT_EQ(list.RowFolders(), expected);
    EXPECT_EQ(list.currentRow(), list.ChainLength() - 1);
    // The root row shows "/", and every other row shows only its own folder name.
    EXPECT_EQ(list.item(0)->text(), "/");
    EXPECT_EQ(list.item(list.ChainLength() - 1)->text(), "fotos");
    EXPECT_EQ(list.item(list.count() - 1)->text(), "b");

    // A file is refused with false, and the current folder stays.
    EXPECT_FALSE(list.SetDirectory(photos.Path("fotos/c.jpg")));
    EXPECT_EQ(list.Directory(), photos.Path("fotos"));
    ASSERT_TRUE(list.SetDirectory("/"));
    EXPECT_EQ(list.ChainLength(), 1);
    // The dialog's folder follows the list box.
    EXPECT_EQ(dialog->GetFolder(), "/");
}

TEST(DriveSelector, ListsTheVolumesAUserWouldPick)
{
    // A mount table in the usual text form: an escaped space, pseudo and memory file systems,
    // read-only images, network shares, a mounted file, a repeated line and a malformed one.
    const std::string mounts =
        "/dev/sda2 / ext4 rw,relatime 0 0\n"
        "proc /proc proc rw,nosuid 0 0\n"
        "sysfs /sys sysfs rw 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "tmpfs /tmp tmpfs rw 0 0\n"
        "/dev/sda1 /boot/efi vfat rw 0 0\n"
        "/dev/sda3 /home ext4 rw 0 0\n"
        "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
        "/dev/loop4 /srv/imagen squashfs ro 0 0\n"
        "/dev/sdb1 /media/ana/MI\\040USB vfat rw 0 0\n"
        "/dev/sdc1 /run/media/ana/CAMARA exfat rw 0 0\n"
        "//nas/fotos /mnt/nas cifs rw 0 0\n"
        "servidor:/datos /datos nfs4 rw 0 0\n"
        "/dev/sda2 /etc/hosts ext4 rw 0 0\n"
        "/dev/sdd1 /discos/fotos ext4 rw 0 0\n"
        "/dev/sdb1 /media/ana/MI\\040USB vfat rw 0 0\n"
        "malformed\n";
    // Only these paths count as folders, so the mounted file is dropped and the test needs no real
    // mounts.
    const Strings folders{"/", "/home", "/home/ana", "/media/ana/MI USB", "/run/media/ana/CAMARA",
                          "/mnt/nas", "/datos", "/boot/efi", "/srv/imagen", "/discos/fotos"};
    const auto isFolder = [&](const std::string& p) {
        return std::find(folders.begin(), folders.end(), p) != folders.end();
    };
    // The root comes first, the second argument right after it, then the kept mounts in table
    // order, with "\040" read as a space. Pseudo and memory file systems, squashfs images,
    // /boot/efi, the repeated line and the malformed line are left out, while another vfat mount
    // and the network shares stay.
    EXPECT_EQ(ListVolumes(mounts, "/home/ana", isFolder),
              (Strings{"/", "/home/ana", "/home", "/media/ana/MI USB", "/run/media/ana/CAMARA", "/mnt/nas",
                       "/datos", "/discos/fotos"}));
    // With an empty table and a second argument that is not a folder, only "/" remains.
    EXPECT_EQ(ListVolumes("", "/no/existe", isFolder), Strings{"/"});
}

TEST(DriveSelector, VolumeHoldingAFolder)
{
    // VolumeHolding gives the index of the deepest volume holding the folder, comparing whole
    // folder names. A folder whose name only begins like a deeper volume's falls under "/home",
    // and -1 means no volume holds it.
    const Strings volumes{"/", "/home/ana", "/home", "/media/ana/USB"};
    EXPECT_EQ(VolumeHolding(volumes, "/"), 0);
    EXPECT_EQ(VolumeHolding(volumes, "/usr/share"), 0);
    EXPECT_EQ(VolumeHolding(volumes, "/home/ana/fotos"), 1);
    EXPECT_EQ(VolumeHolding(volumes, "/home/anabel"), 2);
    EXPECT_EQ(VolumeHolding(volumes, "/media/ana/USB"), 3);
    EXPECT_EQ(VolumeHolding({"/home"}, "/usr"), -1);
}

TEST_F(DialogTest, ChoosingAVolumeOpensItAsAChangeOfFolder)
{
    photos.Photo("a.jpg", 8, 8);
    dialog->SetFolder(photos.Path());
    TDriveComboBox& drives = *dialog->DriveComboBox1;
    ASSERT_FALSE(drives.Volumes().empty());
    EXPECT_EQ(drives.Volumes().front(), "/");
    // The selector starts on the volume that holds the current folder.
    EXPECT_EQ(drives.currentIndex(), VolumeHolding(drives.Volumes(), photos.Path()));

    // Choosing a volume opens it like any change of folder, listing its photos all ticked; the
    // temporary folder's a.jpg is not among them.
    drives.ChooseVolume(0);

    EXPECT_EQ(dialog->GetFolder(), "/");
    EXPECT_EQ(drives.currentIndex(), 0);
    ASSERT_NE(dialog->dsArchivos, nullptr);
    const Strings files = dialog->GetSelectedFiles();
    EXPECT_EQ(files.size(), static_cast<std::size_t>(dialog->dsArchivos->RecordCount()))
        << "the root's photos (if any) are listed, all ticked";
    EXPECT_EQ(std::count(files.begin(), files.end(), "a.jpg"), 0);
}

} // namespace
} // namespace redumiro::testing
