// Renders the main window as a user sees it at one step of the work on one photo, and writes it
// to a PNG file. Runs on any Qt platform (offscreen, or a real or virtual X display).
//   app_screenshot STATE OUT.png [PHOTO.jpg]
// STATE is one of
//   inicio   the window as it opens, before any photo
//   foto     a photo loaded: its preview and the frames of the 600 x 400 box
//   tijera   the scissors on, a rectangle drawn over the preview
//   cortada  after "Cortar": the part cut out is the photo now
//   marcos   the corner frame dragged to a box of 400 x 260, the preview redrawn for it
// Without PHOTO.jpg, or when there is no such file, a 2400 x 1600 landscape is made (there).
// The exit status is 1 when the window is not in the state asked for (or an error box came up),
// so a picture never shows something other than its caption says. The settings file goes to a temporary
// folder, never the user's.
#include "RecordingUI.h"
#include "offscreen_screen.h"
#include "controls.h"
#include "files.h"
#include "photos.h"
#include "uredumiro.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include "TempFolder.h"
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const States[] = {"inicio", "foto", "tijera", "cortada", "marcos"};

int Usage(const char* program)
{
    std::fprintf(stderr, "usage: %s inicio|foto|tijera|cortada|marcos OUT.png [PHOTO.jpg]\n", program);
    return 2;
}

// A press, a move and a release on the panel that takes the window's mouse work, in its
// coordinates, as a hand on the mouse would do them.
void Drag(QWidget* panel, QPoint from, QPoint to)
{
    QTest::mousePress(panel, Qt::LeftButton, {}, from);
    QTest::mouseMove(panel, (from + to) / 2);
    QTest::mouseMove(panel, to);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, to);
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage(argv[0]);
    const std::string state = argv[1];
    bool known = false;
    for (const char* name : States)
        known |= state == name;
    if (!known)
        return Usage(argv[0]);

    redumiro::testing::UseDesktopScreenOffscreen();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("redumiro"));
    const redumiro::testing::TempFolder dir;
    setenv("APPDATA", dir.Path().c_str(), 1);

    redumiro::testing::RecordingUI ui;
    const std::string photo = argc > 3 ? argv[3] : dir.File("playa.jpg");
    if (!redumiro::FileExists(photo))
        redumiro::screenshots::WriteLandscape(photo, 2400, 1600, 1);

    redumiro::TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;

    if (state != "inicio") {
        ui.openAnswers.push_back(photo);
        form.btLoadFoto->click();
    }
    if (state == "tijera" || state == "cortada") {
        // Around the sun of the landscape.
        form.btTijera->click();
        Drag(form.Padre, QPoint(60, 40), QPoint(250, 170));
    }
    const std::int32_t uncutWidth = form.GetFullWidth();
    if (state == "cortada")
        form.btCortar->click();
    if (state == "marcos") {
        // The corner square sits at the box's bottom-right corner; dropped at (400, 260) of the
        // image, it makes the box 400 x 260.
        Drag(form.Padre, form.marcoEsquina->geometry().center(), QPoint(400, 260));
    }
    QCoreApplication::processEvents();
    // What the copy will weigh, which the window shows a moment after the preview.
    form.UpdateCopySize();

    for (const std::string& error : ui.errors)
        std::fprintf(stderr, "error box: %s\n", error.c_str());
    // The picture must show what the tutorial says it shows.
    const std::string status = form.StatusText();
    std::string wrong;
    if (state == "foto" && !form.Button3->isEnabled())
        wrong = "no photo was loaded";
    if (state == "tijera" && (!form.Shape1->isVisible() || status.rfind("Tijera: (", 0) != 0))
        wrong = "no crop rectangle is drawn (status: " + status + ")";
    if (state == "cortada" && (form.Shape1->isVisible() || form.GetFullWidth() >= uncutWidth))
        wrong = "the cut did not change the photo";
    if (state == "marcos" && (form.eAnchoMax->text() != "400" || form.eAltoMax->text() != "260"))
        wrong = "the box is " + form.eAnchoMax->text().toStdString() + " x " +
                form.eAltoMax->text().toStdString() + ", not 400 x 260";
    if (!wrong.empty())
        std::fprintf(stderr, "%s: %s\n", state.c_str(), wrong.c_str());
    const QPixmap picture = form.grab();
    const bool saved = picture.save(QString::fromLocal8Bit(argv[2]), "PNG");
    std::printf("%s %s (%dx%d)\n", saved ? "saved" : "could not save", argv[2], picture.width(),
                picture.height());
    form.close();
    return saved && ui.errors.empty() && wrong.empty() ? 0 : 1;
}
