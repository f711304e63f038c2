// The program: one main window, Spanish throughout, Qt's own dialogs included.
#include "FolderCommand.h"
#include "QtUserInterface.h"
#include "UserInterface.h"
#include "uredumiro.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("redumiro"));

    QTranslator qtTranslations;
    if (qtTranslations.load(QStringLiteral("qtbase_es"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslations);

    redumiro::TQtUserInterface ui;
    redumiro::SetUI(&ui);
    int result = 0;
    {
        redumiro::TForm1 form;
        redumiro::InstallFolderCommand(form);
        form.show();
        result = QApplication::exec();
    }
    redumiro::SetUI(nullptr);
    return result;
}
