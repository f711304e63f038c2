// Runs the folder command in the real program window on a folder of a dozen photos, as a user
// would: the dialog opens modally, two photos are unticked, a picture of it is saved, "Procesar
// FOTOS" is pressed, and a picture of the main window is saved halfway through the run, with
// both bars moving. Then the dialog is opened on photos and a folder chosen together, as a file
// manager passes them (carpeta_lista.png), and cancelled. Not a test: the pictures are for a
// person to look at.
// Usage: carpeta_screenshot OUT_DIR [PHOTO_FOLDER]
// A dozen photos are made in PHOTO_FOLDER when it holds none (in a temporary folder when none is
// given). The settings file goes to a temporary folder, never the user's.
#include "FolderCommand.h"
#include "PhotoList.h"
#include "ProgressBarView.h"
#include "RecordingUI.h"
#include "offscreen_screen.h"
#include "files.h"
#include "photos.h"
#include "uTablaDataSetGenerico.h"
#include "uprocesarcarpeta.h"
#include "uredumiro.h"

#include <QApplication>
#include <QPushButton>
#include "TempFolder.h"
#include <QTimer>

#include <cstdio>
#include <cstdlib>

using namespace redumiro;

namespace {

void MakeDozenPhotos(const std::string& folder)
{
    const char* names[] = {"IMG_2041.JPG", "IMG_2042.JPG", "playa_atardecer.jpg", "cumpleaños_abuela.jpeg",
                           "DSC04417.JPG", "DSC04418.JPG", "paisaje nevado.jpg", "retrato.JPEG",
                           "vacaciones 2024 (1).jpg", "vacaciones 2024 (2).jpg", "gato.jpg", "último_día.jpg"};
    for (int i = 0; i < 12; ++i)
        screenshots::WriteLandscape(folder + "/" + names[i], i % 3 == 2 ? 1500 : 2000, i % 3 == 2 ? 2000 : 1500, i);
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
    redumiro::testing::UseDesktopScreenOffscreen();
    QApplication app(argc, argv);
    testing::RecordingUI ui;
    const std::string outDir = argc > 1 ? argv[1] : ".";
    const testing::TempFolder made;
    setenv("APPDATA", made.Path().c_str(), 1);
    const std::string folder = argc > 2 ? argv[2] : made.File("Vacaciones 2024");
    if (!FolderExists(folder))
        CreateFolder(folder);
    if (EnumerateFiles(folder, "jpg").empty() && EnumerateFiles(folder, "jpeg").empty())
        MakeDozenPhotos(folder);

    TForm1 form;
    form.SetLastFolder(folder);
    form.show();
    bool ok = true;
    InstallFolderCommand(form, [&](TfProcesarCarpeta& dialog) {
        // While the dialog runs modally: untick two photos, picture it and confirm.
        QTimer::singleShot(300, &dialog, [&] {
            Untick(dialog, 2);
            Untick(dialog, 5);
            QCoreApplication::processEvents();
            ok &= Save(dialog.grab(), outDir + "/carpeta.png");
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

    // Four photos of the folder and a folder beside it, chosen together in a file manager.
    const std::string other = FolderOfPath(folder) + "/Cumpleaños";
    if (!FolderExists(other))
        CreateFolder(other);
    const char* party[] = {"torta.jpg", "velas.jpg", "regalos.jpg"};
    for (int i = 0; i < 3; ++i)
        if (!FileExists(other + "/" + party[i]))
            screenshots::WriteLandscape(other + "/" + party[i], 2000, 1500, 20 + i);
    std::vector<std::string> chosen;
    for (const std::string& name : EnumerateFiles(folder, "jpg"))
        if (chosen.size() < 4)
            chosen.push_back(folder + "/" + name);
    chosen.push_back(other);
    InstallFolderCommand(form, [&](TfProcesarCarpeta& dialog) {
        QTimer::singleShot(300, &dialog, [&] {
            ok &= Save(dialog.grab(), outDir + "/carpeta_lista.png");
            dialog.BCancelar->click();
        });
        return dialog.ShowModal();
    });
    form.OpenList(chosen);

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
