// The folder command of the main window: opens the folder dialog and, on confirmation, reduces
// every ticked photo of the chosen folder into a subfolder named after the maximum size.
#pragma once

#include "FolderRun.h"
#include "ProgressBarView.h"
#include "ReducePhotoFile.h"
#include "presets.h"
#include "TProgressBar.h"
#include "xMatDefs.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QWidget;

namespace redumiro {

class TfProcesarCarpeta;

// What the command reads and changes of the main window.
struct TFolderCommandWindow {
    QWidget* Owner = nullptr;
    QLineEdit* eAnchoMax = nullptr;
    QLineEdit* eAltoMax = nullptr;
    QComboBox* cbMetadatos = nullptr;  // the metadata choice, in kMetadataChoices order
    TProgressBar* pgArchivos = nullptr;
    TProgressBar* pgArchivo = nullptr;
    // The folder the dialog opens on: the last folder, or one dropped on the window.
    std::string StartFolder;
    // Photos and folders opened together: when there are any, the dialog lists the photos they
    // stand for (SetPhotoList) in place of StartFolder's, and each copy goes beside its photo.
    std::vector<std::string> StartList;
    std::function<void(const std::string&)> SetLastFolder;
    // Asked between two photos: true once the user wants the run stopped.
    std::function<bool()> StopRequested;
    // Told true before the first photo is reduced and false once the run has ended (on every way
    // out), so that the window holds back the commands that would disturb the run meanwhile.
    std::function<void(bool running)> RunGoing;
    // The window's quality and size limit, which the dialog starts from and the copies are
    // written with; the window takes the dialog's back on confirmation, as it takes the sizes.
    TCopyEncoding Encoding;
    std::function<void(const TCopyEncoding&)> SetEncoding;
    // The presets the dialog offers: the shipped ones and the person's own.
    std::vector<TPreset> Presets;
};

// Shows the dialog and gives its result (QDialog::Accepted or Rejected). The program shows it
// modally; tests answer in its place.
using TShowDialog = std::function<int(TfProcesarCarpeta& dialog)>;
int ShowDialogModally(TfProcesarCarpeta& dialog);

inline constexpr const char* SavedMessage = "Las fotos reducidas se guardaron en la carpeta: ";
inline constexpr const char* SavedInFoldersMessage =
    "Las fotos reducidas se guardaron junto a sus fotos, en las carpetas: ";
inline constexpr const char* FailedPhotoMessage = "No se pudo reducir la foto: ";
inline constexpr const char* StoppedMessage = "Se detuvo el proceso de la carpeta.";
inline constexpr const char* NothingTickedMessage = "No había ninguna foto marcada; no se guardó nada.";

// What a run over a list of photos did.
struct TPhotoListRun {
    std::int32_t written = 0;                // photos reduced and written
    std::optional<std::string> failedPhoto;  // the photo the run ended at, when one failed
    std::string failureReason;               // why that photo failed
    bool stopped = false;                    // the user stopped it before the last photo
    std::vector<std::string> cutShortPhotos; // written from what their data held before it ended
    std::int32_t ticked = 0;                 // photos the run was given
    std::uint64_t photoBytes = 0;            // what the photos written weigh together
    std::uint64_t copyBytes = 0;             // and their copies
};

// The whole command. The dialog starts from the window's sizes, metadata choice, quality and
// limit, with its presets. On confirmation the window's size edits take the dialog's sizes (their
// change handling runs as for typing), the window takes its metadata choice, quality and limit,
// which the copies are written with, and the last folder becomes the chosen one, before the
// output folder is made; cancelling changes nothing. With photos ticked, the output folder is
// made or reused by PrepareOutputFolder; when it cannot be (a file of that name included), or
// it leads back to the photo folder, its Exception is raised for the default error handling and
// nothing is reduced. RunGoing brackets the run itself. The run ends with FinalMessage; with
// nothing ticked nothing is made, and NothingTickedMessage says so. The dialog is released on
// every way out.
// With a StartList the photos ticked are reduced by ReducePhotosBeside, each into the output
// folder of its own folder, all of them made or reused first by PrepareOutputFolders (whose
// Exception, as above, stops the command before any photo is reduced); the last folder becomes
// the one the listed photos share.
void Button5Click(const TFolderCommandWindow& window, const TShowDialog& showDialog = ShowDialogModally);

// Reduces `files` (bare names) from `sourceFolder` into `outputFolder`, one after another, within
// maxWidth x maxHeight, carrying what `copy` keeps. Each copy takes the name CopyFileNames gives
// its photo among `listedFiles`, the names of every photo of the folder (ticked or not, so that a
// photo's copy is named the same whatever else is ticked, and as redumiro-batch names it), with
// `files` added when missing there; an empty `listedFiles` stands for `files` alone. No copy
// replaces any of the photos (PhotosOfRun). `pgArchivos` is reset to 0..files.size() and advances one
// step per reduced file; `pgArchivo` follows the rows of each photo. Pending window events are
// processed after each file so that the window repaints and takes input. Ends at the first file
// that cannot be reduced (the files before it stay written, the rest are not touched), or before
// the next photo once `stopRequested` answers true: a photo is always finished or never begun,
// never left half written.
TPhotoListRun ReducePhotoList(const TDAofString& files, const std::string& sourceFolder,
                              const std::string& outputFolder, std::int32_t maxWidth,
                              std::int32_t maxHeight, TProgressBar& pgArchivos, TProgressBar* pgArchivo,
                              const std::function<bool()>& stopRequested = {}, const TCopyOptions& copy = {},
                              const TCopyEncoding& encoding = {}, const TDAofString& listedFiles = {});

// As ReducePhotoList, for photos from any folders (full paths): each is reduced into
// `outputFolders` of its folder (FolderOfPath; every one must be there), under the name
// CopyFileNames gives it among every photo of its folder (ListPhotos), as a run on that folder
// would name it. No copy replaces any of the photos. The photos that failed or were cut short are named by
// their full paths.
TPhotoListRun ReducePhotosBeside(const TDAofString& photos, const std::map<std::string, std::string>& outputFolders,
                                 std::int32_t maxWidth, std::int32_t maxHeight, TProgressBar& pgArchivos,
                                 TProgressBar* pgArchivo, const std::function<bool()>& stopRequested = {},
                                 const TCopyOptions& copy = {}, const TCopyEncoding& encoding = {});

// The message a finished, failed or stopped run ends with: a run that ended early first says
// why (the photo that failed and its reason, or that the user stopped it) and how many of the
// ticked photos were left undone; every message then names the output folder and says how many
// photos were written; photos written from data that ended early are named last
// (CutShortPhotoMessage, and its note; several on one line, the first few by name). File and
// folder names are shown through PrintableName.
std::string FinalMessage(const TPhotoListRun& run, const std::string& outputFolder);
// The same for copies written into several output folders (in the order given): they are named
// after SavedInFoldersMessage, the first few by name and the rest counted; one folder is named
// as above.
std::string FinalMessage(const TPhotoListRun& run, const std::vector<std::string>& outputFolders);

// "Quedaron sin reducir 2 de las 3 fotos marcadas.", "Quedó sin reducir 1 de las 3 fotos
// marcadas.", "Quedó sin reducir la única foto marcada."
std::string UndoneLine(std::int32_t undone, std::int32_t ticked);

// "Se guardó 1 foto.", "Se guardaron 3 fotos.", "No se guardó ninguna foto."

// "Se guardó 1 foto.", "Se guardaron 3 fotos.", "No se guardó ninguna foto."; with the sizes of
// the photos written and their copies when some were: "Se guardaron 3 fotos: de 9,6 MB a 140 kB."
std::string PhotosWrittenLine(std::int32_t written);
std::string PhotosWrittenLine(const TPhotoListRun& run);

// Makes the main window's "Procesar Una Carpeta" run this command. `Window` is the main window
// class: it has the size edits eAnchoMax and eAltoMax, the metadata choice cbMetadatos, the bars
// pgArchivos and pgArchivo, SetLastFolder, FolderRunStopRequested, EnableCommands and
// SetFolderCommand (whose command gets the folder the dialog opens on, and the photos and
// folders opened together).
template <typename Window>
void InstallFolderCommand(Window& form, TShowDialog showDialog = ShowDialogModally)
{
    form.SetFolderCommand([&form, showDialog](const std::string& startFolder,
                                              const std::vector<std::string>& startList) {
        TFolderCommandWindow window;
        window.Owner = &form;
        window.eAnchoMax = form.eAnchoMax;
        window.eAltoMax = form.eAltoMax;
        window.cbMetadatos = form.cbMetadatos;
        window.pgArchivos = &form.pgArchivos->Model();
        window.pgArchivo = &form.pgArchivo->Model();
        window.StartFolder = startFolder;
        window.StartList = startList;
        window.SetLastFolder = [&form](const std::string& folder) { form.SetLastFolder(folder); };
        window.StopRequested = [&form] { return form.FolderRunStopRequested(); };
        window.RunGoing = [&form](bool running) { form.EnableCommands(!running); };
        window.Encoding = form.CopyEncoding();
        window.SetEncoding = [&form](const TCopyEncoding& encoding) { form.SetCopyEncoding(encoding); };
        window.Presets = AllPresets(form.MoreSettings());
        Button5Click(window, showDialog);
    });
}

} // namespace redumiro
