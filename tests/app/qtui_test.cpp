// The Qt side of the platform layer: dialog filters, the screen cursor, progress-bar views.
#include "ProgressBarView.h"
#include "QtUserInterface.h"
#include "ScreenCursor.h"
#include "ScreenFit.h"

#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

// gtest finds PrintTo by argument-dependent lookup, so it sits in QRect's global namespace,
// outside redumiro. Failing QRect comparisons then print "x,y wxh".
void PrintTo(const QRect& r, std::ostream* out)
{
    *out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace redumiro {
namespace {

TEST(ToQtNameFilter, TurnsDescriptionPatternPairsIntoQtEntries)
{
    struct Case { const char* filter; const char* qt; };
    // Pairs are joined with ";;". A description that already names its pattern is kept as it is. A
    // pattern list "a;b" becomes "(a b)". A lone description gets "(*)".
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
    // Only the first pattern of the first pair counts: "jpeg", not "jpg".
    EXPECT_EQ(DefaultSuffixOf("A|*.jpeg;*.jpg|B|*.png").toStdString(), "jpeg");
    EXPECT_EQ(DefaultSuffixOf("Todo|*").toStdString(), "");
    // A wildcard inside the extension, a bare "*", or no pattern at all gives no suffix.
    EXPECT_EQ(DefaultSuffixOf("Raro|*.j?g").toStdString(), "");
    EXPECT_EQ(DefaultSuffixOf("Sin patrón").toStdString(), "");
}

// The screen a window opens on, less a panel at its top, and a thin frame with a title bar.
const QRect Screen1024x768(0, 24, 1024, 744);
// Left 2, title bar 24, right 2, bottom 2. FitOnScreen keeps these frame edges on the screen as
// well as the client area.
const QMargins Frame(2, 24, 2, 2);
const QSize Minimum(300, 200);

TEST(FitOnScreen, MovesAndShrinksOnlyAsFarAsNeeded)
{
    struct Case { const char* why; QRect client; QRect fitted; };
    // Example, second case: 183 + 849 + 2 = 1034, which is past 1024, so x becomes 1024 − 2 − 849
    // = 173. Oversized case: width 1024 − 4 = 1020, height 744 − 26 = 718, placed at x 2 and y 24
    // + 24 = 48.
    const Case cases[] = {
        {"fits: unchanged", {100, 100, 849, 505}, {100, 100, 849, 505}},
        {"the first place on 1024 x 768: moved left until the frame's right edge is the screen's",
         {183, 137, 849, 505}, {1024 - 2 - 849, 137, 849, 505}},
        {"past the bottom: moved up", {100, 400, 800, 500}, {100, 768 - 2 - 500, 800, 500}},
        {"above the panel: moved down below it", {100, 10, 800, 500}, {100, 24 + 24, 800, 500}},
        {"left of the screen: moved right", {-300, 100, 800, 500}, {2, 100, 800, 500}},
        {"larger than the screen: shrunk to it, then moved in", {500, 300, 1600, 1000},
         {2, 48, 1024 - 4, 744 - 26}},
        {"on a monitor that is gone (far right): brought back", {2500, 100, 700, 400}, {1024 - 2 - 700, 100, 700, 400}},
        {"never smaller than the least the window needs", {0, 0, 100, 50}, {2, 48, 300, 200}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitOnScreen(c.client, Frame, Screen1024x768, Minimum), c.fitted) << c.why;
}

TEST(FitOnScreen, AScreenSmallerThanTheLeastWindowKeepsItsTopLeftCornerOnIt)
{
    const QRect tiny(0, 0, 280, 180);
    // Even the 300 x 200 minimum plus its frame exceeds 280 x 180. The size stays at the minimum
    // and the framed corner sits on the screen's corner, so the client starts at 2, 24.
    EXPECT_EQ(FitOnScreen(QRect(600, 400, 849, 505), Frame, tiny, Minimum), QRect(2, 24, 300, 200));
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
    // The box must ignore the active window and take the main window as its parent.
    QApplication::setActiveWindow(&other);
    TQtUserInterface ui;
    ui.SetMainWindow(&window);

    const std::unique_ptr<QMessageBox> box = ui.MessageBox(QMessageBox::Critical, "No se pudo abrir la foto");
    EXPECT_EQ(box->parentWidget(), &window);
    EXPECT_EQ(box->windowTitle(), QCoreApplication::applicationName());
    box->show();
    const QPoint offCentre = box->geometry().center() - window.geometry().center();
    // A tolerance of one pixel allows for halving odd sizes.
    EXPECT_LE(offCentre.manhattanLength(), 1) << offCentre.x() << ", " << offCentre.y();
    box->close();

    QDialog dialog(&window);
    dialog.open();
    // While a dialog is open it becomes the parent, and once it closes the main window is the
    // parent again.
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
    // Two sets followed by one reset leave Qt's override stack empty, so each SetScreenCursor
    // replaces the shape rather than pushing another.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "one override at most";
}

TEST(BusyCursor, RestoresThePreviousShapeAlsoOnError)
{
    SetScreenCursor(Qt::CrossCursor);
    try {
        // The wait shape lasts for this object's life; its destructor restores the previous shape
        // during unwinding.
        TBusyCursor busy;
        EXPECT_EQ(ScreenCursor(), Qt::WaitCursor);
        throw std::runtime_error("decoding failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ScreenCursor(), Qt::CrossCursor);
    SetScreenCursor(std::nullopt);
    {
        // With no shape before it, the destructor leaves no override at all.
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
    // This lets the first paint from show() happen; the counter is then reset so only paints
    // caused by the steps are counted.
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
    // 1000 steps over 174 pixels: at least 100 paints prove it repaints inside the loop, and at
    // most 400 prove it skips steps that change nothing visible.
    EXPECT_GE(bar.paints, 100) << "the filled part grew 174 pixels";
    EXPECT_LE(bar.paints, 400) << "not one paint per step";
}

TEST(ProgressBarView, EmptyRangeShowsAnEmptyBarNotABusyOne)
{
    TProgressBarView bar;
    bar.Model().SetMax(0);
    // QProgressBar shows its busy animation when minimum equals maximum, so an empty range must
    // keep the view's maximum above its minimum.
    EXPECT_GT(bar.maximum(), bar.minimum());
    EXPECT_EQ(bar.value(), bar.minimum());
}

} // namespace
} // namespace redumiro
