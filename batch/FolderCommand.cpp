/*
 * Runs the window's folder command. The dialog is held by a unique_ptr that releases it, filled
 * from the window's size edits and last folder, and shown through the given callback. On
 * acceptance its values go back to the window, and the output folder is found or made.
 * ReducePhotoList then reduces the ticked files one by one, moving both progress bars, and a final
 * message reports the result.
 */
#include "FolderCommand.h"

#include "ReducePhotoFile.h"
#include "UserInterface.h"
#include "batchpaths.h"
#include "conversions.h"
#include "errors.h"
#include "files.h"
#include "uprocesarcarpeta.h"

#include <QCoreApplication>
#include <QLineEdit>

#include <memory>

namespace redumiro {

namespace {

// Deleter that calls Release rather than delete. The dialog is released whenever the unique_ptr
// leaves scope, including when the folder exception is thrown below.
struct ReleaseDialog {
    void operator()(TfProcesarCarpeta* dialog) const { dialog->Release(); }
};

std::string TextOf(const QLineEdit* edit)
{
    return edit->text().toLocal8Bit().toStdString();
}

} // namespace

int ShowDialogModally(TfProcesarCarpeta& dialog)
{
    return dialog.ShowModal();
}

void Button5Click(const TFolderCommandWindow& window, const TShowDialog& showDialog)
{
    const std::unique_ptr<TfProcesarCarpeta, ReleaseDialog> dialog(new TfProcesarCarpeta(window.Owner));
    dialog->SetFolder(window.GetLastFolder());
    dialog->eAnchoMax_px->setText(window.eAnchoMax->text());
    dialog->eAltoMax_px->setText(window.eAltoMax->text());
    // Any result other than Accepted returns before the window is touched, so cancelling changes
    // neither the edits nor the last folder.
    if (showDialog(*dialog) != QDialog::Accepted)
        return;

    window.eAnchoMax->setText(dialog->eAnchoMax_px->text());
    window.eAltoMax->setText(dialog->eAltoMax_px->text());
    // The sizes are read back from the window's edits after the dialog's text has been copied into
    // them, so both hold the same values.
    const std::int32_t width = StrToInt(TextOf(window.eAnchoMax));
    const std::int32_t height = StrToInt(TextOf(window.eAltoMax));
    const std::string folder = dialog->GetFolder();
    window.SetLastFolder(folder);

    const std::string outputFolder = OutputFolderName(folder, width, height);
    // An existing folder is reused and only a missing one is created. If creation fails, the
    // exception is thrown before any photo is read.
    if (!FolderExists(outputFolder) && !CreateFolder(outputFolder))
        throw Exception(CannotCreateFolderMessage + outputFolder);

    const std::optional<std::string> failed = ReducePhotoList(
        dialog->GetSelectedFiles(), folder, outputFolder, width, height, *window.pgArchivos, window.pgArchivo);
    if (failed)
        UI().ShowMessage(FailedPhotoMessage + *failed + "\n" + SavedBeforeMessage + outputFolder);
    else
        UI().ShowMessage(SavedMessage + outputFolder);
}

std::optional<std::string> ReducePhotoList(const TDAofString& files, const std::string& sourceFolder,
                                           const std::string& outputFolder, std::int32_t maxWidth,
                                           std::int32_t maxHeight, TProgressBar& pgArchivos,
                                           TProgressBar* pgArchivo)
{
    pgArchivos.SetMin(0);
    pgArchivos.SetPosition(0);
    // Max is the file count and the step is 1, so the bar reaches its end when the last file is
    // done. An empty list leaves it at 0..0 and returns nothing.
    pgArchivos.SetMax(static_cast<int>(files.size()));
    pgArchivos.SetStep(1);
    for (const std::string& name : files) {
        if (!ReducePhotoFile(JoinPath(sourceFolder, name), JoinPath(outputFolder, name), maxWidth, maxHeight,
                             pgArchivo))
            return name;
        pgArchivos.StepIt();
        // Lets pending events, such as repaints of the bars, run between files.
        QCoreApplication::processEvents();
    }
    return std::nullopt;
}

} // namespace redumiro
