/*
 * Runs the folder command: Button5Click copies the window's settings into a TfProcesarCarpeta,
 * shows it, and on acceptance copies its choices back. It then reduces the ticked photos either
 * into one output tree (ReducePhotoList) or each beside its own folder (ReducePhotosBeside). Both
 * paths work out a destination per photo and hand over to ReduceEach, which runs the photos in
 * order, drives the progress bars and collects a TPhotoListRun. TRunGoing brackets the reduction,
 * so the window's RunGoing hears true before the first photo and false on every exit, including an
 * exception.
 */
#include "FolderCommand.h"

#include "FolderRun.h"
#include "PhotoList.h"
#include "ReducePhotoFile.h"
#include "UserInterface.h"
#include "batchpaths.h"
#include "conversions.h"
#include "errors.h"
#include "files.h"
#include "uprocesarcarpeta.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace redumiro {

namespace {

struct ReleaseDialog {
    // The dialog is handed back through Release instead of delete.
    void operator()(TfProcesarCarpeta* dialog) const { dialog->Release(); }
};

std::string TextOf(const QLineEdit* edit)
{
    // Converted with the local 8-bit encoding before StrToInt reads it.
    return edit->text().toLocal8Bit().toStdString();
}

// Tells the window that the run goes on for as long as it lives.
class TRunGoing {
public:
    explicit TRunGoing(const std::function<void(bool)>& tell) : tell_(tell)
    {
        if (tell_)
            tell_(true);
    }
    ~TRunGoing()
    {
        if (tell_)
            tell_(false);
    }
    TRunGoing(const TRunGoing&) = delete;
    TRunGoing& operator=(const TRunGoing&) = delete;

private:
    // Held by reference, so the std::function passed in must outlive this object; each use passes
    // window.RunGoing, which does.
    const std::function<void(bool)>& tell_;
};

// The copy name of each of `files` among the names of `listed` and `files` together.
TDAofString CopyNamesOf(const TDAofString& files, const TDAofString& listed)
{
    // All names go through CopyFileNames together, so a ticked photo's copy name does not depend
    // on which others are ticked. For example, listed {a, b} and files {c, a} give all = {a, b,
    // c}, and the result follows files' order: copy of c, then copy of a.
    TDAofString all = listed;
    std::unordered_set<std::string> known(listed.begin(), listed.end());
    for (const std::string& name : files)
        if (known.insert(name).second)
            all.push_back(name);
    const TDAofString copies = CopyFileNames(all);
    std::unordered_map<std::string, std::string> copyOf;
    // Relies on CopyFileNames returning one name per entry of all, in the same order.
    for (std::size_t i = 0; i < all.size(); ++i)
        copyOf.emplace(all[i], copies[i]);
    TDAofString result;
    result.reserve(files.size());
    for (const std::string& name : files)
        result.push_back(copyOf.at(name));
    return result;
}

} // namespace

int ShowDialogModally(TfProcesarCarpeta& dialog)
{
    return dialog.ShowModal();
}

namespace {

// The run over photos from several folders, each copy beside its photo.
void RunBeside(const TFolderCommandWindow& window, const TDAofString& photos, std::int32_t width,
               std::int32_t height, const TCopyOptions& copy, const TCopyEncoding& encoding)
{
    // Returns before PrepareOutputFolders, so nothing ticked means no folder is made.
    if (photos.empty())
        return UI().ShowMessage(NothingTickedMessage);
    const std::map<std::string, std::string> outputs = PrepareOutputFolders(photos, width, height);
    std::vector<std::string> outputFolders;
    for (const std::string& photo : photos) {
        // Output folders are listed once each, in the order of their first photo, for the final
        // message.
        const std::string& output = outputs.at(FolderOfPath(photo));
        if (std::find(outputFolders.begin(), outputFolders.end(), output) == outputFolders.end())
            outputFolders.push_back(output);
    }
    TPhotoListRun run;
    {
        const TRunGoing going(window.RunGoing);
        run = ReducePhotosBeside(photos, outputs, width, height, *window.pgArchivos, window.pgArchivo,
                                 window.StopRequested, copy, encoding);
    }
    UI().ShowMessage(FinalMessage(run, outputFolders));
}

} // namespace

void Button5Click(const TFolderCommandWindow& window, const TShowDialog& showDialog)
{
    // The deleter releases the dialog on every return and on an exception.
    const std::unique_ptr<TfProcesarCarpeta, ReleaseDialog> dialog(new TfProcesarCarpeta(window.Owner));
    // A start list takes priority over the start folder.
    if (window.StartList.empty())
        dialog->SetFolder(window.StartFolder);
    else
        dialog->SetPhotoList(window.StartList);
    dialog->eAnchoMax_px->setText(window.eAnchoMax->text());
    dialog->eAltoMax_px->setText(window.eAltoMax->text());
    dialog->cbMetadatos->setCurrentIndex(window.cbMetadatos->currentIndex());
    dialog->SetCopyEncoding(window.Encoding);
    dialog->SetPresets(window.Presets);
    if (window.Settings) {
        dialog->SetDescent(TickedSetting(*window.Settings, kSubfoldersSettingKey) ? TDescent::Subfolders
                                                                                  : TDescent::ThisFolder);
        dialog->SetOnlyNewPhotos(TickedSetting(*window.Settings, kOnlyNewSettingKey));
    }
    // Cancelling returns here, before any setting or window field is changed.
    if (showDialog(*dialog) != QDialog::Accepted)
        return;
    if (window.Settings) {
        SetTicked(*window.Settings, kSubfoldersSettingKey, dialog->Descent() == TDescent::Subfolders);
        SetTicked(*window.Settings, kOnlyNewSettingKey, dialog->OnlyNewPhotos());
    }

    // The window's edits take the dialog's values first; width and height are then read back from
    // those edits.
    window.eAnchoMax->setText(dialog->eAnchoMax_px->text());
    window.eAltoMax->setText(dialog->eAltoMax_px->text());
    window.cbMetadatos->setCurrentIndex(dialog->cbMetadatos->currentIndex());
    const TCopyOptions copy{dialog->MetadataChoice()};
    const TCopyEncoding encoding = dialog->CopyEncoding();
    if (window.SetEncoding)
        window.SetEncoding(encoding);
    const std::int32_t width = StrToInt(TextOf(window.eAnchoMax));
    const std::int32_t height = StrToInt(TextOf(window.eAltoMax));
    const std::string folder = dialog->GetFolder();
    // Recorded before any output folder is prepared, so it holds even when preparing throws.
    window.SetLastFolder(folder);

    if (dialog->ListMode())
        return RunBeside(window, dialog->GetSelectedPaths(), width, height, copy, encoding);

    const TDAofString files = dialog->GetSelectedFiles();
    // Nothing to write, nothing made: no empty output folder.
    const std::string outputFolder =
        files.empty() ? std::string() : PrepareOutputFolder(folder, width, height, dialog->Descent());

    TPhotoListRun run;
    {
        const TRunGoing going(window.RunGoing);
        run = ReducePhotoList(files, folder, outputFolder, width, height, *window.pgArchivos, window.pgArchivo,
                              window.StopRequested, copy, encoding, dialog->GetListedFiles(),
                              dialog->OnlyNewPhotos());
    }
    UI().ShowMessage(files.empty() ? NothingTickedMessage : FinalMessage(run, outputFolder));
}

namespace {

// The run over photos[i], each written to destinationOf(i) (which may raise Exception when the
// folder it goes in cannot be made: the photo then fails with its message), the photo named as
// names[i] in what the run reports. With `leftAsItIs`, a photo it answers true for (its copy up
// to date) is not reduced, and counted as such.
TPhotoListRun ReduceEach(const TDAofString& photos, const TDAofString& names,
                         const std::function<std::string(std::size_t)>& destinationOf,
                         const std::function<bool(std::size_t, const std::string&)>& leftAsItIs,
                         std::int32_t maxWidth, std::int32_t maxHeight, TProgressBar& pgArchivos,
                         TProgressBar* pgArchivo, const std::function<bool()>& stopRequested,
                         const TCopyOptions& copy, const TCopyEncoding& encoding)
{
    // Resets the bar to 0..photos.size(). For 5 photos it ends at 5 only if every one is written
    // or up to date.
    pgArchivos.SetMin(0);
    pgArchivos.SetPosition(0);
    pgArchivos.SetMax(static_cast<int>(photos.size()));
    pgArchivos.SetStep(1);
    // Given to each ReducePhotoFile call so that no copy overwrites a photo of this run.
    const TProtectedFiles runPhotos = PhotosOfRun(photos);
    TPhotoListRun run;
    // Counts every photo handed in, even when the run stops or fails early.
    run.ticked = static_cast<std::int32_t>(photos.size());
    for (std::size_t i = 0; i < photos.size(); ++i) {
        // Checked before each photo, so a stop never interrupts a photo midway.
        if (stopRequested && stopRequested()) {
            run.stopped = true;
            break;
        }
        const std::string& name = names[i];
        std::string reason;
        bool cutShort = false;
        TCopySizes sizes;
        bool written = false;
        bool leftAsItWas = false;
        try {
            const std::string destination = destinationOf(i);
            // The destination is computed first, so a folder that cannot be made fails the photo
            // even when leftAsItIs would skip it. An empty leftAsItIs skips nothing.
            leftAsItWas = leftAsItIs && leftAsItIs(i, destination);
            if (!leftAsItWas)
                written = ReducePhotoFile(photos[i], destination, maxWidth, maxHeight, pgArchivo, &reason, 0,
                                          &runPhotos, &cutShort, copy, encoding, &sizes);
        } catch (const Exception& e) {
            reason = e.what();  // its folder in the output tree could not be made
        }
        // An up-to-date photo counts toward upToDate and not toward written.
        if (leftAsItWas) {
            ++run.upToDate;
        } else if (!written) {
            run.failedPhoto = name;
            run.failureReason = reason;
            // The first failure ends the run without stepping the bar, and the photos after it are
            // never begun.
            break;
        } else {
            ++run.written;
            run.photoBytes += sizes.photoBytes;
            run.copyBytes += sizes.copyBytes;
            if (cutShort)
                run.cutShortPhotos.push_back(name);
        }
        // Steps once per photo that was written or left as it was.
        pgArchivos.StepIt();
        // Repaints, and takes the user's input: Escape or closing the window asks for the stop
        // that the next turn of the loop honours.
        QCoreApplication::processEvents();
    }
    return run;
}

} // namespace

TPhotoListRun ReducePhotoList(const TDAofString& files, const std::string& sourceFolder,
                              const std::string& outputFolder, std::int32_t maxWidth,
                              std::int32_t maxHeight, TProgressBar& pgArchivos, TProgressBar* pgArchivo,
                              const std::function<bool()>& stopRequested, const TCopyOptions& copy,
                              const TCopyEncoding& encoding, const TDAofString& listedFiles, bool onlyNew)
{
    // Copy names may include a subfolder, such as "2024/playa.jpg".
    const TDAofString copyNames = CopyNamesOf(files, listedFiles);
    TDAofString photos;
    photos.reserve(files.size());
    for (const std::string& name : files)
        photos.push_back(JoinPath(sourceFolder, name));
    TOutputTree output(outputFolder);
    // When no file is ticked, a default record is used, so nothing is opened in an empty
    // outputFolder.
    const TUpToDateCopies upToDate = files.empty() ? TUpToDateCopies()
                                                   : TUpToDateCopies(outputFolder, {maxWidth, maxHeight, encoding, copy.metadata});
    const auto destinationOf = [&](std::size_t i) {
        // Splits the copy name into its subfolder part and file name, so TOutputTree can place it
        // in the matching subfolder of the output tree.
        return output.CopyPath(FolderPart(copyNames[i]), LastPart(copyNames[i]));
    };
    std::function<bool(std::size_t, const std::string&)> leftAsItIs;
    // Without onlyNew, leftAsItIs stays empty and every photo is reduced.
    if (onlyNew)
        leftAsItIs = [&](std::size_t i, const std::string& destination) {
            return upToDate.IsUpToDate(photos[i], destination);
        };
    return ReduceEach(photos, files, destinationOf, leftAsItIs, maxWidth, maxHeight, pgArchivos, pgArchivo,
                      stopRequested, copy, encoding);
}

TPhotoListRun ReducePhotosBeside(const TDAofString& photos, const std::map<std::string, std::string>& outputFolders,
                                 std::int32_t maxWidth, std::int32_t maxHeight, TProgressBar& pgArchivos,
                                 TProgressBar* pgArchivo, const std::function<bool()>& stopRequested,
                                 const TCopyOptions& copy, const TCopyEncoding& encoding)
{
    // Each folder's photos are named among all the photos of that folder, as a run on the folder
    // names them, so that a copy never takes the name another photo's copy has there.
    std::map<std::string, TDAofString> namesIn;
    for (const std::string& photo : photos)
        namesIn[FolderOfPath(photo)].push_back(NameOfPath(photo));
    std::map<std::string, std::map<std::string, std::string>> copyNameIn;
    for (const auto& [folder, names] : namesIn) {
        TDAofString listed;
        // Lists only that folder itself, matching how a run on that folder names its copies.
        for (const TListedPhoto& listedPhoto : ListPhotos(folder, TDescent::ThisFolder))
            listed.push_back(NameOfPath(listedPhoto.path));
        const TDAofString copyNames = CopyNamesOf(names, listed);
        for (std::size_t i = 0; i < names.size(); ++i)
            copyNameIn[folder].emplace(names[i], copyNames[i]);
    }
    // Every output folder records the settings its copies are written with, as a folder run's does.
    std::map<std::string, TUpToDateCopies> records;
    if (!photos.empty())
        for (const auto& [folder, output] : outputFolders)
            records.try_emplace(output, output, TRunSettings{maxWidth, maxHeight, encoding, copy.metadata});
    const auto destinationOf = [&](std::size_t i) {
        const std::string folder = FolderOfPath(photos[i]);
        return JoinPath(outputFolders.at(folder), copyNameIn.at(folder).at(NameOfPath(photos[i])));
    };
    // Full paths serve as the names in the report, and no leftAsItIs is passed, so every photo is
    // reduced.
    return ReduceEach(photos, photos, destinationOf, {}, maxWidth, maxHeight, pgArchivos, pgArchivo, stopRequested,
                      copy, encoding);
}

} // namespace redumiro
