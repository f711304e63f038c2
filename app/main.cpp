// The program: one main window, Spanish throughout, Qt's own dialogs included.
#include "FolderCommand.h"
#include "QtUserInterface.h"
#include "UserInterface.h"
#include "batchpaths.h"
#include "files.h"
#include "uredumiro.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

#ifndef REDUMIRO_APP_ID
#error "REDUMIRO_APP_ID (the desktop entry's id) is set by the build"
#endif

namespace {

// The launcher's icon, built into the program so the window shows it even when run uninstalled.
QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/redumiro/icon-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

// Usage: redumiro [FOTO.jpg | CARPETA | FOTO... CARPETA...]
int main(int argc, char** argv)
{
    // A photo saved past a file-size limit is an error box naming the file, not a vanished window.
    redumiro::LetWritesFailPastTheSizeLimit();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("redumiro"));
    // Lets the desktop match the window to its launcher (the Wayland app id, among others).
    QGuiApplication::setDesktopFileName(QStringLiteral(REDUMIRO_APP_ID));
    QApplication::setWindowIcon(ProgramIcon());

    QTranslator qtTranslations;
    if (qtTranslations.load(QStringLiteral("qtbase_es"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslations);

    redumiro::TQtUserInterface ui;
    redumiro::SetUI(&ui);
    int result = 0;
    {
        redumiro::TForm1 form;
        ui.SetMainWindow(&form);
        redumiro::InstallFolderCommand(form);
        form.show();
        // "redumiro FOTO.jpg" or several photos and folders (an "Abrir con" of the file manager):
        // opened once the window is up, so that an error box stands over it. The arguments are
        // bytes, as the file system's names.
        const redumiro::TStartPlan start = redumiro::StartPlan(
            std::vector<std::string>(argv + 1, argv + argc), redumiro::CurrentProcessFolder());
        if (start.kind != redumiro::TStartKind::Nothing || !redumiro::StartProblemsMessage(start).empty())
            QTimer::singleShot(0, &form, [&form, start] {
                redumiro::RunGuarded([&] { form.OpenStart(start); });
            });
        result = QApplication::exec();
    }
    redumiro::SetUI(nullptr);
    return result;
}
