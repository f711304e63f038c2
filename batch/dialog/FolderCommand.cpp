#include "FolderCommand.h"

#include "FolderRun.h"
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
    void operator()(TfProcesarCarpeta* dialog) const { dialog->Release(); }
};

std::string TextOf(const QLineEdit* edit)
{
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
    const std::function<void(bool)>& tell_;
};

// The copy name of each of `files` among the names of `listed` and `files` together.
TDAofString CopyNamesOf(const TDAofString& files, const TDAofString& listed)
{
    TDAofString all = listed;
    std::unordered_set<std::string> known(listed.begin(), listed.end());
    for (const std::string& name : files)
        if (known.insert(name).second)
            all.push_back(name);
    const TDAofString copies = CopyFileNames(all);
    std::unordered_map<std::string, std::string> copyOf;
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

void Button5Click(const TFolderCommandWindow& window, const TShowDialog& showDialog)
{
    const std::unique_ptr<TfProcesarCarpeta, ReleaseDialog> dialog(new TfProcesarCarpeta(window.Owner));
    dialog->SetFolder(window.StartFolder);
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
    if (showDialog(*dialog) != QDialog::Accepted)
        return;
    if (window.Settings) {
        SetTicked(*window.Settings, kSubfoldersSettingKey, dialog->Descent() == TDescent::Subfolders);
        SetTicked(*window.Settings, kOnlyNewSettingKey, dialog->OnlyNewPhotos());
    }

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
    window.SetLastFolder(folder);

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

TPhotoListRun ReducePhotoList(const TDAofString& files, const std::string& sourceFolder,
                              const std::string& outputFolder, std::int32_t maxWidth,
                              std::int32_t maxHeight, TProgressBar& pgArchivos, TProgressBar* pgArchivo,
                              const std::function<bool()>& stopRequested, const TCopyOptions& copy,
                              const TCopyEncoding& encoding, const TDAofString& listedFiles, bool onlyNew)
{
    pgArchivos.SetMin(0);
    pgArchivos.SetPosition(0);
    pgArchivos.SetMax(static_cast<int>(files.size()));
    pgArchivos.SetStep(1);
    TDAofString photos;
    for (const std::string& name : files)
        photos.push_back(JoinPath(sourceFolder, name));
    const TProtectedFiles runPhotos = PhotosOfRun(photos);
    const TDAofString copyNames = CopyNamesOf(files, listedFiles);
    TOutputTree output(outputFolder);
    const TUpToDateCopies upToDate = files.empty() ? TUpToDateCopies()
                                                   : TUpToDateCopies(outputFolder, {maxWidth, maxHeight, encoding, copy.metadata});
    TPhotoListRun run;
    run.ticked = static_cast<std::int32_t>(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (stopRequested && stopRequested()) {
            run.stopped = true;
            break;
        }
        const std::string& name = files[i];
        std::string reason;
        bool cutShort = false;
        TCopySizes sizes;
        bool written = false;
        bool leftAsItWas = false;
        try {
            const std::string destination = output.CopyPath(FolderPart(copyNames[i]), LastPart(copyNames[i]));
            leftAsItWas = onlyNew && upToDate.IsUpToDate(photos[i], destination);
            if (!leftAsItWas)
                written = ReducePhotoFile(photos[i], destination, maxWidth, maxHeight, pgArchivo, &reason, 0,
                                          &runPhotos, &cutShort, copy, encoding, &sizes);
        } catch (const Exception& e) {
            reason = e.what();  // its folder in the output tree could not be made
        }
        if (leftAsItWas) {
            ++run.upToDate;
        } else if (!written) {
            run.failedPhoto = name;
            run.failureReason = reason;
            break;
        } else {
            ++run.written;
            run.photoBytes += sizes.photoBytes;
            run.copyBytes += sizes.copyBytes;
            if (cutShort)
                run.cutShortPhotos.push_back(name);
        }
        pgArchivos.StepIt();
        // Repaints, and takes the user's input: Escape or closing the window asks for the stop
        // that the next turn of the loop honours.
        QCoreApplication::processEvents();
    }
    return run;
}

} // namespace redumiro
