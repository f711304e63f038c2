// The main window's quality, size limit and presets: what they fill, what they write, what the
// copy is said to weigh, and what the settings file keeps of them.
#include "file_size.h"
#include "window_fixture.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>

namespace redumiro::testing {
namespace {

class WindowCopyTest : public WindowTest {
protected:
    // A photo with detail, whose copy's size depends on the quality.
    void LoadDetailedPhoto(int width, int height)
    {
        SaveFixture(Path("foto.jpg"), PhotoLikePicture(width, height, 3, 7));
        ui.openAnswers.push_back(Path("foto.jpg"));
        form->btLoadFoto->click();
    }

    // "Guardar foto" into `name`; its size in bytes, or nothing when no file was written.
    std::optional<std::uintmax_t> Save(const std::string& name)
    {
        ui.saveAnswers.push_back(Path(name));
        form->Button3->click();
        const QFileInfo file(QString::fromStdString(Path(name)));
        if (!file.exists())
            return std::nullopt;
        return static_cast<std::uintmax_t>(file.size());
    }

    std::vector<std::string> Presets() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < form->cbAjuste->count(); ++i)
            names.push_back(form->cbAjuste->itemText(i).toStdString());
        return names;
    }
};

TEST_F(WindowCopyTest, ControlsSitUnderTheBoxAndStartAtNinetyWithoutALimit)
{
    TForm1& f = Open();
    EXPECT_EQ(f.Panel1->geometry(), QRect(0, 0, 849, 160));
    EXPECT_EQ(f.GroupBox4->geometry(), QRect(6, 113, 560, 45));
    EXPECT_EQ(f.GroupBox4->title(), QStringLiteral("Calidad y peso."));
    EXPECT_EQ(f.Label6->text(), QStringLiteral("Calidad"));
    EXPECT_EQ(f.Label7->text(), QStringLiteral("Peso máximo [kB]"));
    EXPECT_EQ(f.btGuardarAjuste->text(), QStringLiteral("Guardar ajuste"));
    EXPECT_EQ(f.eCalidad->value(), 90);
    EXPECT_EQ(f.eCalidad->minimum(), 1);
    EXPECT_EQ(f.eCalidad->maximum(), 100);
    EXPECT_EQ(f.ePesoMax->value(), 0);
    EXPECT_EQ(f.ePesoMax->text(), QStringLiteral("sin límite"));
    EXPECT_EQ(Presets(), (std::vector<std::string>{"(ninguno)", "Correo", "Mensajería", "Web", "Archivo"}));
    EXPECT_EQ(f.cbAjuste->currentIndex(), 0);
    for (QWidget* w : std::initializer_list<QWidget*>{f.GroupBox4, f.lbCopia})
        EXPECT_TRUE(f.Panel1->rect().contains(w->geometry())) << w->geometry().x();
}

// A preset fills the box, the quality and the limit, and the chooser names the preset the three
// match; saving asks for a name and the settings file keeps it with the last quality and limit.
TEST_F(WindowCopyTest, PresetsFillSaveAndAreRemembered)
{
    WriteFile("redumiro.ini", "700\r\n300\r\n/f\r\nde_otra_version=1\r\n");
    TForm1& f = Open();
    f.cbAjuste->setCurrentIndex(1);
    emit f.cbAjuste->activated(1);  // as a person's choice
    EXPECT_EQ(Text(f.eAnchoMax), "1600");
    EXPECT_EQ(Text(f.eAltoMax), "1200");
    EXPECT_EQ(f.eCalidad->value(), 90);
    EXPECT_EQ(f.ePesoMax->value(), 500);
    EXPECT_EQ(f.GetMaxWidth(), 1600) << "the frames follow the box";
    EXPECT_EQ(f.cbAjuste->currentText(), QStringLiteral("Correo"));

    f.eCalidad->setValue(75);
    EXPECT_EQ(f.cbAjuste->currentText(), QStringLiteral("(ninguno)"));

    // A shipped preset's name is refused and nothing is saved; a cancelled name saves nothing.
    ui.textAnswers.push_back(std::string("correo"));
    f.btGuardarAjuste->click();
    ASSERT_EQ(ui.errors.size(), 1u);
    f.btGuardarAjuste->click();
    EXPECT_EQ(Presets().size(), 5u);

    ui.textAnswers.push_back(std::string("Mi blog"));
    f.btGuardarAjuste->click();
    EXPECT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(Presets().back(), "Mi blog");
    EXPECT_EQ(f.cbAjuste->currentText(), QStringLiteral("Mi blog"));
    EXPECT_EQ(ui.textPrompts.back(), "Nombre del ajuste:|");

    f.eAnchoMax->setText(QStringLiteral("640"));
    EXPECT_EQ(f.cbAjuste->currentText(), QStringLiteral("(ninguno)"));
    f.close();
    const std::string written = ReadFile("redumiro.ini");
    EXPECT_EQ(written.rfind("640\r\n1200\r\n/f\r\nde_otra_version=1\r\npreset.1=1600x1200;75;500000;Mi blog\r\n", 0), 0u)
        << written;
    EXPECT_NE(written.find("\r\ncopy.quality=75\r\ncopy.max_size=500000\r\n"), std::string::npos) << written;

    TForm1& again = Open();
    EXPECT_EQ(again.eCalidad->value(), 75);
    EXPECT_EQ(again.ePesoMax->value(), 500);
    EXPECT_EQ(Presets().back(), "Mi blog");
    const int mine = again.cbAjuste->count() - 1;
    again.eAnchoMax->setText(QStringLiteral("300"));
    emit again.cbAjuste->activated(mine);
    EXPECT_EQ(Text(again.eAnchoMax), "1600");
}

// What the copy will weigh is what "Guardar foto" writes, at the quality set or the one the
// limit chose; a limit no quality meets is said beside the preview and refused on saving.
TEST_F(WindowCopyTest, CopySizeShownIsTheFileSaved)
{
    TForm1& f = Open();
    LoadDetailedPhoto(1200, 800);
    const std::string photo = ", " + FormatFileSize(QFileInfo(QString::fromStdString(Path("foto.jpg"))).size());
    f.UpdateCopySize();
    const std::optional<std::uintmax_t> atNinety = Save("90.jpg");
    ASSERT_TRUE(atNinety);
    EXPECT_EQ(f.CopySizeText(), "Copia: 600 x 400 px, " + FormatFileSize(*atNinety) + "\nFoto: 1200 x 800 px" + photo);
    EXPECT_EQ(f.lbCopia->text().toStdString(), f.CopySizeText());
    EXPECT_EQ(InspectJpegFile(Path("90.jpg")).quant, ReferenceQuantTables(90));

    f.eCalidad->setValue(30);
    f.UpdateCopySize();
    const std::optional<std::uintmax_t> atThirty = Save("30.jpg");
    ASSERT_TRUE(atThirty);
    EXPECT_LT(*atThirty, *atNinety);
    EXPECT_EQ(InspectJpegFile(Path("30.jpg")).quant, ReferenceQuantTables(30));
    EXPECT_EQ(f.CopySizeText(), "Copia: 600 x 400 px, " + FormatFileSize(*atThirty) + "\nFoto: 1200 x 800 px" + photo);

    // A limit between the two: a quality between them, said beside the preview and after saving.
    f.eCalidad->setValue(90);
    const int limitKilobytes = static_cast<int>((*atThirty + *atNinety) / 2000);
    f.ePesoMax->setValue(limitKilobytes);
    f.UpdateCopySize();
    const std::optional<std::uintmax_t> limited = Save("limite.jpg");
    ASSERT_TRUE(limited);
    EXPECT_LE(*limited, static_cast<std::uintmax_t>(limitKilobytes) * 1000);
    int chosen = 0;
    const auto quant = InspectJpegFile(Path("limite.jpg")).quant;
    for (int q = 31; q < 90 && !chosen; ++q)
        if (quant == ReferenceQuantTables(q))
            chosen = q;
    ASSERT_NE(chosen, 0);
    const std::string atChosen = FormatFileSize(*limited) + ", calidad " + std::to_string(chosen);
    EXPECT_EQ(f.CopySizeText(), "Copia: 600 x 400 px, " + atChosen + "\nFoto: 1200 x 800 px" + photo);
    EXPECT_TRUE(f.StatusText().ends_with(atChosen + ")")) << f.StatusText();

    f.ePesoMax->setValue(1);
    f.UpdateCopySize();
    EXPECT_NE(f.CopySizeText().find("Copia: 600 x 400 px, no cabe: "), std::string::npos) << f.CopySizeText();
    EXPECT_FALSE(Save("nada.jpg"));
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0].rfind("No se pudo guardar la foto: " + Path("nada.jpg") + "\nLa foto no cabe en 1 kB: a calidad 1 ocupa ", 0), 0u)
        << ui.errors[0];
}

// The size follows the preview without holding it up: right after the box changes the preview is
// new and the size still the old one; a moment later the size is the new one's.
TEST_F(WindowCopyTest, CopySizeFollowsThePreview)
{
    TForm1& f = Open();
    LoadDetailedPhoto(1200, 800);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.CopySizeText().empty(); }));
    const std::string before = f.CopySizeText();
    f.eAnchoMax->setText(QStringLiteral("300"));
    f.btAplicar->click();
    EXPECT_EQ(f.Image1->Picture().Width(), 300);
    EXPECT_EQ(f.CopySizeText(), before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.CopySizeText() != before; }));
    EXPECT_EQ(f.CopySizeText().rfind("Copia: 300 x 200 px, ", 0), 0u) << f.CopySizeText();
}

} // namespace
} // namespace redumiro::testing
