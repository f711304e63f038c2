// Renders the main window as a user sees it after loading a photo and drawing a crop rectangle,
// and writes it to the first PNG file named on the command line; a second name, when given,
// receives the window as it opens, before any photo. Runs on any Qt platform (offscreen,
// or a real or virtual X display).
#include "RecordingUI.h"
#include "controls.h"
#include "test_photos.h"
#include "uredumiro.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace {

// A landscape of 1600 x 1200 with the four quadrant colours and a dark diagonal band, so the
// preview shows something recognisable.
redumiro::TBitmap SamplePhoto()
{
    redumiro::TBitmap photo = redumiro::testing::QuadrantBitmap(1600, 1200, 800, 600);
    for (int y = 0; y < photo.Height(); ++y)
        for (int x = 0; x < photo.Width(); ++x)
            if (std::abs(x * 3 / 4 - y) < 40) {
                std::uint8_t* p = photo.ScanLine(y) + 3 * x;
                p[0] = 90;
                p[1] = 40;
                p[2] = 30;
            }
    return photo;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <with-photo.png> [at-start.png [photo.jpg]]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("redumiro"));
    QTemporaryDir dir;
    setenv("APPDATA", dir.path().toLocal8Bit().constData(), 1);

    redumiro::testing::RecordingUI ui;
    // The sample photo, or the one given.
    std::string photo = dir.filePath(QStringLiteral("playa.jpg")).toStdString();
    if (argc > 3)
        photo = argv[3];
    else
        redumiro::testing::WriteJpeg(SamplePhoto(), photo);

    redumiro::TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    if (argc > 2 && *argv[2] && !form.grab().save(QString::fromLocal8Bit(argv[2]), "PNG"))
        return 1;
    ui.openAnswers.push_back(photo);
    form.btLoadFoto->click();
    form.btTijera->click();
    QTest::mousePress(form.Padre, Qt::LeftButton, {}, QPoint(120, 60));
    QTest::mouseMove(form.Padre, QPoint(330, 230));
    QTest::mouseRelease(form.Padre, Qt::LeftButton, {}, QPoint(330, 230));
    QCoreApplication::processEvents();

    const bool saved = form.grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
    form.close();
    return saved ? 0 : 1;
}
