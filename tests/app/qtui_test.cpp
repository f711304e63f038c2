// The Qt side of the platform layer: dialog filters, the screen cursor, progress-bar views.
#include "ProgressBarView.h"
#include "QtUserInterface.h"
#include "ScreenCursor.h"

#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>

#include <stdexcept>

namespace redumiro {
namespace {

TEST(ToQtNameFilter, TurnsDescriptionPatternPairsIntoQtEntries)
{
    struct Case { const char* filter; const char* qt; };
    const Case cases[] = {
        {"JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg",
         "JPEG Image File (*.jpg);;JPEG Image File (*.jpeg)"},
        {"JPEG Image File (*.jpg)|*.jpg", "JPEG Image File (*.jpg)"},
        {"Fotos|*.jpg;*.jpeg", "Fotos (*.jpg *.jpeg)"},
        {"Todo", "Todo (*)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToQtNameFilter(c.filter).toStdString(), c.qt) << c.filter;
}

TEST(DefaultSuffixOf, FirstPatternExtensionOnly)
{
    EXPECT_EQ(DefaultSuffixOf("JPEG Image File (*.jpg)|*.jpg").toStdString(), "jpg");
    EXPECT_EQ(DefaultSuffixOf("A|*.jpeg;*.jpg|B|*.png").toStdString(), "jpeg");
    EXPECT_EQ(DefaultSuffixOf("Todo|*").toStdString(), "");
    EXPECT_EQ(DefaultSuffixOf("Raro|*.j?g").toStdString(), "");
    EXPECT_EQ(DefaultSuffixOf("Sin patrón").toStdString(), "");
}

// Boxes open over the main window, centred on it, even when another window is the active one;
// while a dialog of the program is in front (the folder dialog), over that dialog.
TEST(QtUserInterface, BoxesOpenCentredOnTheMainWindow)
{
    QWidget window, other;
    window.setGeometry(300, 250, 849, 505);
    window.show();
    other.setGeometry(1200, 700, 200, 100);
    other.show();
    QApplication::setActiveWindow(&other);
    TQtUserInterface ui;
    ui.SetMainWindow(&window);

    const std::unique_ptr<QMessageBox> box = ui.MessageBox(QMessageBox::Critical, "No se pudo abrir la foto");
    EXPECT_EQ(box->parentWidget(), &window);
    EXPECT_EQ(box->windowTitle(), QCoreApplication::applicationName());
    box->show();
    const QPoint offCentre = box->frameGeometry().center() - window.frameGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 4) << offCentre.x() << ", " << offCentre.y();
    box->close();

    QDialog dialog(&window);
    dialog.open();
    EXPECT_EQ(ui.DialogParent(), &dialog);
    dialog.close();
    EXPECT_EQ(ui.DialogParent(), &window);
}

TEST(ScreenCursor, SetChangeAndBackToDefault)
{
    EXPECT_EQ(ScreenCursor(), std::nullopt);
    SetScreenCursor(Qt::CrossCursor);
    SetScreenCursor(Qt::SizeHorCursor);
    EXPECT_EQ(ScreenCursor(), Qt::SizeHorCursor);
    SetScreenCursor(std::nullopt);
    EXPECT_EQ(ScreenCursor(), std::nullopt);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "one override at most";
}

TEST(BusyCursor, RestoresThePreviousShapeAlsoOnError)
{
    SetScreenCursor(Qt::CrossCursor);
    try {
        TBusyCursor busy;
        EXPECT_EQ(ScreenCursor(), Qt::WaitCursor);
        throw std::runtime_error("decoding failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ScreenCursor(), Qt::CrossCursor);
    SetScreenCursor(std::nullopt);
    {
        TBusyCursor busy;
    }
    EXPECT_EQ(ScreenCursor(), std::nullopt);
}

// Counts the paints a bar receives, to show that it repaints while work runs without the event
// loop turning.
class CountingBar : public TProgressBarView {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        TProgressBarView::paintEvent(event);
    }
};

TEST(ProgressBarView, FollowsTheModelAndRepaintsWithoutTheEventLoop)
{
    CountingBar bar;
    bar.resize(174, 7);
    bar.show();
    QCoreApplication::processEvents();
    bar.paints = 0;
    TProgressBar& model = bar.Model();
    model.SetMin(0);
    model.SetPosition(0);
    model.SetMax(1000);
    model.SetStep(1);
    for (int i = 0; i < 1000; ++i)
        model.StepIt();
    EXPECT_EQ(bar.maximum(), 1000);
    EXPECT_EQ(bar.value(), 1000);
    EXPECT_GE(bar.paints, 100) << "the filled part grew 174 pixels";
    EXPECT_LE(bar.paints, 400) << "not one paint per step";
}

TEST(ProgressBarView, EmptyRangeShowsAnEmptyBarNotABusyOne)
{
    TProgressBarView bar;
    bar.Model().SetMax(0);
    EXPECT_GT(bar.maximum(), bar.minimum());
    EXPECT_EQ(bar.value(), bar.minimum());
}

} // namespace
} // namespace redumiro
