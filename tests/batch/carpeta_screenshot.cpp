// Runs the folder command in the real program window on a folder of a dozen photos, as a user
// would: the dialog opens modally, a picture of it is saved, two photos are unticked, "Procesar
// FOTOS" is pressed, and a picture of the main window is saved halfway through the run, with
// both bars moving. Not a test: the pictures are for a person to look at.
// Usage: carpeta_screenshot OUT_DIR [PHOTO_FOLDER]
// A dozen photos are made in PHOTO_FOLDER when it holds none (in a temporary folder when none is
// given). The settings file goes to a temporary folder, never the user's.
#include "FolderCommand.h"
#include "ProgressBarView.h"
#include "RecordingUI.h"
#include "TBitmap.h"
#include "TJPEGImage.h"
#include "files.h"
#include "uTablaDataSetGenerico.h"
#include "uprocesarcarpeta.h"
#include "uredumiro.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

using namespace redumiro;

namespace {

// A landscape: sky, sun and hills, different for each seed.
void WritePhoto(const std::string& path, int width, int height, int seed)
{
    QImage picture(width, height, QImage::Format_RGB888);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor::fromHsv((200 + seed * 13) % 360, 160, 230));
    sky.setColorAt(1, QColor::fromHsv((30 + seed * 7) % 360, 90, 250));
    painter.fillRect(picture.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 220, 90));
    painter.drawEllipse(QPointF(width * (0.2 + 0.05 * seed), height * 0.25), height * 0.08, height * 0.08);
    painter.setBrush(QColor::fromHsv((100 + seed * 9) % 360, 170, 140));
    QPolygonF hills;
    hills << QPointF(0, height);
    for (int x = 0; x <= 20; ++x)
        hills << QPointF(width * x / 20.0, height * (0.6 + 0.1 * ((x * (seed + 3)) % 5) / 5.0));
    hills << QPointF(width, height);
    painter.drawPolygon(hills);
    painter.end();

    TBitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        const uchar* rgb = picture.constScanLine(y);
        std::uint8_t* bgr = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            bgr[3 * x] = rgb[3 * x + 2];
            bgr[3 * x + 1] = rgb[3 * x + 1];
            bgr[3 * x + 2] = rgb[3 * x];
        }
    }
    TJPEGImage jpeg;
    jpeg.Assign(bitmap);
    jpeg.SaveToFile(path);
}

void MakeDozenPhotos(const std::string& folder)
{
    const char* names[] = {"IMG_2041.JPG", "IMG_2042.JPG", "playa_atardecer.jpg", "cumpleaños_abuela.jpeg",
                           "DSC04417.JPG", "DSC04418.JPG", "paisaje nevado.jpg", "retrato.JPEG",
                           "vacaciones 2024 (1).jpg", "vacaciones 2024 (2).jpg", "gato.jpg", "último_día.jpg"};
    for (int i = 0; i < 12; ++i)
        WritePhoto(folder + "/" + names[i], i % 3 == 2 ? 1500 : 2000, i % 3 == 2 ? 2000 : 1500, i);
}

void Untick(TfProcesarCarpeta& dialog, int row)
{
    if (auto* box = dynamic_cast<TCheckBox*>(
            FindComponentByName(dialog.tablaArchivos->GetCell(row, 2), CheckBoxName(row, 2))))
        box->SetChecked(false);
}

bool Save(const QPixmap& picture, const std::string& path)
{
    const bool saved = picture.save(QString::fromLocal8Bit(path));
    std::printf("%s %s (%dx%d)\n", saved ? "saved" : "could not save", path.c_str(), picture.width(),
                picture.height());
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    testing::RecordingUI ui;
    const std::string outDir = argc > 1 ? argv[1] : ".";
    QTemporaryDir made;
    setenv("APPDATA", made.path().toLocal8Bit().constData(), 1);
    const std::string folder = argc > 2 ? argv[2] : made.path().toStdString() + "/Vacaciones 2024";
    if (!FolderExists(folder))
        CreateFolder(folder);
    if (EnumerateFiles(folder, "jpg").empty() && EnumerateFiles(folder, "jpeg").empty())
        MakeDozenPhotos(folder);

    TForm1 form;
    form.SetLastFolder(folder);
    form.show();
    bool ok = true;
    InstallFolderCommand(form, [&](TfProcesarCarpeta& dialog) {
        // While the dialog runs modally: picture it, untick two photos and confirm.
        QTimer::singleShot(300, &dialog, [&] {
            ok &= Save(dialog.grab(), outDir + "/carpeta.png");
            Untick(dialog, 2);
            Untick(dialog, 5);
            dialog.BContinuar->click();
        });
        return dialog.ShowModal();
    });

    // Halfway through the run, when the photo bar is halfway through its photo.
    bool taken = false;
    QObject::connect(form.pgArchivo, &QProgressBar::valueChanged, [&](int value) {
        const TProgressBar& files = form.pgArchivos->Model();
        if (!taken && files.Position() == files.Max() / 2 && value * 2 >= form.pgArchivo->maximum()) {
            taken = true;
            ok &= Save(form.grab(), outDir + "/carpeta_progreso.png");
        }
    });

    QTimer::singleShot(200, &form, [&] { form.Button5->click(); QApplication::quit(); });
    QApplication::exec();

    for (const std::string& message : ui.messages)
        std::printf("message: %s\n", message.c_str());
    for (const std::string& error : ui.errors)
        std::printf("error: %s\n", error.c_str());
    for (const std::string& name : EnumerateFiles(folder + "/redumiro_600x400", "jpg"))
        std::printf("written: %s\n", name.c_str());
    for (const std::string& name : EnumerateFiles(folder + "/redumiro_600x400", "jpeg"))
        std::printf("written: %s\n", name.c_str());
    return ok && taken && ui.errors.empty() ? 0 : 1;
}
