// The folder command of the main window: opens the folder dialog and, on confirmation, reduces
// every ticked photo of the chosen folder into a subfolder named after the maximum size.
#pragma once

#include "FolderReport.h"
#include "FolderRun.h"
#include "ProgressBarView.h"
#include "ReducePhotoFile.h"
#include "presets.h"
#include "settings.h"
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
    // Where the dialog's two check boxes are remembered (kSubfoldersSettingKey,
    // kOnlyNewSettingKey): read when it opens, set on confirmation. None: both start unticked.
    TSettings* Settings = nullptr;
};

// Shows the dialog and gives its result (QDialog::Accepted or Rejected). The program shows it
// modally; tests answer in its place.
using TShowDialog = std::function<int(TfProcesarCarpeta& dialog)>;
int ShowDialogModally(TfProcesarCarpeta& dialog);

// The whole command. The dialog starts from the window's sizes, metadata choice, quality and limit,
// with its presets, and its two check boxes as the settings remember them. On confirmation the
// settings remember the check boxes, the window's size edits take the dialog's sizes (their change
// handling runs as for typing), the window takes its metadata choice, quality and limit, which the
// copies are written with, and the last folder becomes the chosen one, before the output folder is
// made; cancelling changes nothing. With photos ticked, the output folder is made or reused by
// PrepareOutputFolder (with the subfolders' leftovers swept when they are listed); when it cannot
// be (a file of that name included), or it leads back to the photo folder, its Exception is raised
// for the default error handling and nothing is reduced. The ticked photos are reduced by
// ReducePhotoList, only the new or changed ones when "Solo las fotos nuevas o cambiadas" is ticked.
// RunGoing brackets the run itself. The run ends with FinalMessage; with nothing ticked nothing is
// made, and NothingTickedMessage says so. The dialog is released on every way out.
// With a StartList the photos ticked are reduced by ReducePhotosBeside, each into the output
// folder of its own folder, all of them made or reused first by PrepareOutputFolders (whose
// Exception, as above, stops the command before any photo is reduced); the last folder becomes
// the one the listed photos share.
void Button5Click(const TFolderCommandWindow& window, const TShowDialog& showDialog = ShowDialogModally);

// Reduces `files` (names, or paths relative to `sourceFolder` such as "2024/playa.jpg") from
// `sourceFolder` into `outputFolder`, in the same subfolders (TOutputTree), one after another,
// within maxWidth x maxHeight, carrying what `copy` keeps. Each copy takes the name CopyFileNames
// gives its photo among `listedFiles`, the names of every photo of the folder (ticked or not, so
// that a photo's copy is named the same whatever else is ticked, and as redumiro-batch names it),
// with `files` added when missing there; an empty `listedFiles` stands for `files` alone; only
// names in the same subfolder can clash. The output folder records the settings
// (TUpToDateCopies), and with `onlyNew` a photo whose copy is up to date is left as it is
// (counted in upToDate, its step taken). No copy replaces any of the photos (PhotosOfRun).
// `pgArchivos` is reset to 0..files.size() and advances one
// step per reduced file; `pgArchivo` follows the rows of each photo. Pending window events are
// processed after each file so that the window repaints and takes input. Ends at the first file
// that cannot be reduced (the files before it stay written, the rest are not touched), or before
// the next photo once `stopRequested` answers true: a photo is always finished or never begun,
// never left half written.
TPhotoListRun ReducePhotoList(const TDAofString& files, const std::string& sourceFolder,
                              const std::string& outputFolder, std::int32_t maxWidth,
                              std::int32_t maxHeight, TProgressBar& pgArchivos, TProgressBar* pgArchivo,
                              const std::function<bool()>& stopRequested = {}, const TCopyOptions& copy = {},
                              const TCopyEncoding& encoding = {}, const TDAofString& listedFiles = {},
                              bool onlyNew = false);

// As ReducePhotoList, for photos from any folders (full paths): each is reduced into
// `outputFolders` of its folder (FolderOfPath; every one must be there), under the name
// CopyFileNames gives it among every photo of its folder (ListPhotos), as a run on that folder
// would name it. Each output folder records the settings (TUpToDateCopies), so that a later run
// with "Solo las fotos nuevas o cambiadas" takes these copies for what they are. No copy replaces
// any of the photos. The photos that failed or were cut short are named by
// their full paths.
TPhotoListRun ReducePhotosBeside(const TDAofString& photos, const std::map<std::string, std::string>& outputFolders,
                                 std::int32_t maxWidth, std::int32_t maxHeight, TProgressBar& pgArchivos,
                                 TProgressBar* pgArchivo, const std::function<bool()>& stopRequested = {},
                                 const TCopyOptions& copy = {}, const TCopyEncoding& encoding = {});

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
        window.Settings = &form.MoreSettings();
        Button5Click(window, showDialog);
    });
}

} // namespace redumiro
