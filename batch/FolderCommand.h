// The folder command of the main window: opens the folder dialog and, on confirmation, reduces
// every ticked photo of the chosen folder into a subfolder named after the maximum size.
#pragma once

#include "ProgressBarView.h"
#include "TProgressBar.h"
#include "xMatDefs.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QLineEdit;
class QWidget;

namespace redumiro {

class TfProcesarCarpeta;

// What the command reads and changes of the main window.
struct TFolderCommandWindow {
    QWidget* Owner = nullptr;
    QLineEdit* eAnchoMax = nullptr;
    QLineEdit* eAltoMax = nullptr;
    TProgressBar* pgArchivos = nullptr;
    TProgressBar* pgArchivo = nullptr;
    std::function<std::string()> GetLastFolder;
    std::function<void(const std::string&)> SetLastFolder;
};

// Shows the dialog and gives its result (QDialog::Accepted or Rejected). The program shows it
// modally; tests answer in its place.
using TShowDialog = std::function<int(TfProcesarCarpeta& dialog)>;
int ShowDialogModally(TfProcesarCarpeta& dialog);

inline constexpr const char* CannotCreateFolderMessage = "Error, no puedo crear la carpeta: ";
inline constexpr const char* SavedMessage = "Las fotos reducidas se guardaron en la carpeta: ";
inline constexpr const char* FailedPhotoMessage = "No se pudo reducir la foto: ";
inline constexpr const char* SavedBeforeMessage = "Las fotos reducidas antes de ella se guardaron en la carpeta: ";

// The whole command. On confirmation the window's size edits take the dialog's sizes (their
// change handling runs as for typing) and the last folder becomes the chosen one, before the
// output folder is made; cancelling changes nothing. The output folder is created when missing;
// when it cannot be (a file of that name included), Exception "Error, no puedo crear la carpeta:
// <name>" is raised for the default error handling and nothing is reduced. The final message
// names the output folder, and names the photo the run stopped at when one failed. The dialog is
// released on every way out.
void Button5Click(const TFolderCommandWindow& window, const TShowDialog& showDialog = ShowDialogModally);

// Reduces `files` (bare names) from `sourceFolder` into `outputFolder`, same names, one after
// another, within maxWidth x maxHeight. `pgArchivos` is reset to 0..files.size() and advances one
// step per reduced file; `pgArchivo` follows the rows of each photo. Pending window events are
// processed after each file so that the window repaints. Stops at the first file that cannot be
// reduced and gives its name (the files before it stay written, the rest are not touched);
// nothing when all were reduced.
std::optional<std::string> ReducePhotoList(const TDAofString& files, const std::string& sourceFolder,
                                           const std::string& outputFolder, std::int32_t maxWidth,
                                           std::int32_t maxHeight, TProgressBar& pgArchivos,
                                           TProgressBar* pgArchivo);

// Makes the main window's "Procesar Una Carpeta" run this command. `Window` is the main window
// class: it has the size edits eAnchoMax and eAltoMax, the bars pgArchivos and pgArchivo,
// GetLastFolder, SetLastFolder and SetFolderCommand.
template <typename Window>
void InstallFolderCommand(Window& form, TShowDialog showDialog = ShowDialogModally)
{
    form.SetFolderCommand([&form, showDialog] {
        TFolderCommandWindow window;
        window.Owner = &form;
        window.eAnchoMax = form.eAnchoMax;
        window.eAltoMax = form.eAltoMax;
        window.pgArchivos = &form.pgArchivos->Model();
        window.pgArchivo = &form.pgArchivo->Model();
        window.GetLastFolder = [&form] { return form.GetLastFolder(); };
        window.SetLastFolder = [&form](const std::string& folder) { form.SetLastFolder(folder); };
        Button5Click(window, showDialog);
    });
}

} // namespace redumiro
