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

namespace {

// The run over photos from several folders, each copy beside its photo.
void RunBeside(const TFolderCommandWindow& window, const TDAofString& photos, std::int32_t width,
               std::int32_t height, const TCopyOptions& copy, const TCopyEncoding& encoding)
{
    if (photos.empty())
        return UI().ShowMessage(NothingTickedMessage);
    const std::map<std::string, std::string> outputs = PrepareOutputFolders(photos, width, height);
    std::vector<std::string> outputFolders;
    for (const std::string& photo : photos) {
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
    const std::unique_ptr<TfProcesarCarpeta, ReleaseDialog> dialog(new TfProcesarCarpeta(window.Owner));
    if (window.StartList.empty())
        dialog->SetFolder(window.StartFolder);
    else
        dialog->SetPhotoList(window.StartList);
    dialog->eAnchoMax_px->setText(window.eAnchoMax->text());
    dialog->eAltoMax_px->setText(window.eAltoMax->text());
    dialog->cbMetadatos->setCurrentIndex(window.cbMetadatos->currentIndex());
    dialog->SetCopyEncoding(window.Encoding);
    dialog->SetPresets(window.Presets);
    if (showDialog(*dialog) != QDialog::Accepted)
        return;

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

    if (dialog->ListMode())
        return RunBeside(window, dialog->GetSelectedPaths(), width, height, copy, encoding);

    const TDAofString files = dialog->GetSelectedFiles();
    // Nothing to write, nothing made: no empty output folder.
    const std::string outputFolder = files.empty() ? std::string() : PrepareOutputFolder(folder, width, height);

    TPhotoListRun run;
    {
        const TRunGoing going(window.RunGoing);
        run = ReducePhotoList(files, folder, outputFolder, width, height, *window.pgArchivos, window.pgArchivo,
                              window.StopRequested, copy, encoding, dialog->GetListedFiles());
    }
    UI().ShowMessage(files.empty() ? NothingTickedMessage : FinalMessage(run, outputFolder));
}

namespace {

// The run over photos[i] -> copies[i], the photo named as names[i] in what the run reports.
TPhotoListRun ReduceEach(const TDAofString& photos, const TDAofString& copies, const TDAofString& names,
                         std::int32_t maxWidth, std::int32_t maxHeight, TProgressBar& pgArchivos,
                         TProgressBar* pgArchivo, const std::function<bool()>& stopRequested,
                         const TCopyOptions& copy, const TCopyEncoding& encoding)
{
    pgArchivos.SetMin(0);
    pgArchivos.SetPosition(0);
    pgArchivos.SetMax(static_cast<int>(photos.size()));
    pgArchivos.SetStep(1);
    const TProtectedFiles runPhotos = PhotosOfRun(photos);
    TPhotoListRun run;
    run.ticked = static_cast<std::int32_t>(photos.size());
    for (std::size_t i = 0; i < photos.size(); ++i) {
        if (stopRequested && stopRequested()) {
            run.stopped = true;
            break;
        }
        const std::string& name = names[i];
        std::string reason;
        bool cutShort = false;
        TCopySizes sizes;
        if (!ReducePhotoFile(photos[i], copies[i], maxWidth, maxHeight, pgArchivo, &reason, 0,
                             &runPhotos, &cutShort, copy, encoding, &sizes)) {
            run.failedPhoto = name;
            run.failureReason = reason;
            break;
        }
        ++run.written;
        run.photoBytes += sizes.photoBytes;
        run.copyBytes += sizes.copyBytes;
        if (cutShort)
            run.cutShortPhotos.push_back(name);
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
                              const TCopyEncoding& encoding, const TDAofString& listedFiles)
{
    const TDAofString copyNames = CopyNamesOf(files, listedFiles);
    TDAofString photos, copies;
    for (std::size_t i = 0; i < files.size(); ++i) {
        photos.push_back(JoinPath(sourceFolder, files[i]));
        copies.push_back(JoinPath(outputFolder, copyNames[i]));
    }
    return ReduceEach(photos, copies, files, maxWidth, maxHeight, pgArchivos, pgArchivo, stopRequested, copy,
                      encoding);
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
        for (const std::string& path : ListPhotos(folder))
            listed.push_back(NameOfPath(path));
        const TDAofString copyNames = CopyNamesOf(names, listed);
        for (std::size_t i = 0; i < names.size(); ++i)
            copyNameIn[folder].emplace(names[i], copyNames[i]);
    }
    TDAofString copies;
    for (const std::string& photo : photos) {
        const std::string folder = FolderOfPath(photo);
        copies.push_back(JoinPath(outputFolders.at(folder), copyNameIn.at(folder).at(NameOfPath(photo))));
    }
    return ReduceEach(photos, copies, photos, maxWidth, maxHeight, pgArchivos, pgArchivo, stopRequested, copy,
                      encoding);
}

std::string PhotosWrittenLine(std::int32_t written)
{
    if (written == 0)
        return "No se guardó ninguna foto.";
    if (written == 1)
        return "Se guardó 1 foto.";
    return "Se guardaron " + IntToStr(written) + " fotos.";
}

std::string UndoneLine(std::int32_t undone, std::int32_t ticked)
{
    if (undone == 1 && ticked == 1)
        return "Quedó sin reducir la única foto marcada.";
    const std::string ofTicked = " de las " + IntToStr(ticked) + " fotos marcadas.";
    if (undone == 1)
        return "Quedó sin reducir 1" + ofTicked;
    return "Quedaron sin reducir " + IntToStr(undone) + ofTicked;
}

std::string PhotosWrittenLine(const TPhotoListRun& run)
{
    std::string line = PhotosWrittenLine(run.written);
    if (run.written > 0) {
        line.pop_back();  // the full stop goes after the sizes
        line += ": " + BeforeAndAfter(run.photoBytes, run.copyBytes) + ".";
    }
    return line;
}

namespace {

// How many photos written from data that ended early the final message names; more are counted.
constexpr std::size_t kCutShortNamed = 5;

// "Aviso, la foto está incompleta: a.jpg" and the note; several: "Aviso, 7 fotos están
// incompletas: a.jpg, b.jpg, c.jpg, d.jpg, e.jpg y 2 más" and the note. Empty when none.
std::string CutShortLines(const std::vector<std::string>& names)
{
    if (names.empty())
        return {};
    std::string lines = "\n";
    if (names.size() == 1) {
        lines += CutShortPhotoMessage;
        lines += PrintableName(names.front());
    } else {
        lines += "Aviso, " + IntToStr(static_cast<long long>(names.size())) + " fotos están incompletas: ";
        const std::size_t named = std::min(names.size(), kCutShortNamed);
        for (std::size_t i = 0; i < named; ++i) {
            if (i > 0)
                lines += i + 1 == names.size() ? " y " : ", ";
            lines += PrintableName(names[i]);
        }
        if (named < names.size())
            lines += " y " + IntToStr(static_cast<long long>(names.size() - named)) + " más";
    }
    lines += "\n";
    return lines + CutShortPhotoNote;
}

// How many output folders the final message names; more are counted.
constexpr std::size_t kFoldersNamed = 5;

// Why a run that ended early ended, and how many of the ticked photos it left undone; then where
// the copies went (`saved`, the line's start included) and how many there are.
std::string EndOfRun(const TPhotoListRun& run, const std::string& saved, const std::string& count)
{
    std::string message;
    if (run.failedPhoto) {
        message = FailedPhotoMessage + PrintableName(*run.failedPhoto) + "\n";
        if (!run.failureReason.empty())
            message += PrintableName(run.failureReason) + "\n";  // it may name the file too
    } else if (run.stopped) {
        message = std::string(StoppedMessage) + "\n";
    }
    if (run.failedPhoto || run.stopped)
        message += UndoneLine(run.ticked - run.written, run.ticked) + "\n";
    return message + saved + "\n" + count;
}

} // namespace

std::string FinalMessage(const TPhotoListRun& run, const std::string& outputFolder)
{
    return EndOfRun(run, SavedMessage + PrintableName(outputFolder), PhotosWrittenLine(run)) +
           CutShortLines(run.cutShortPhotos);
}

std::string FinalMessage(const TPhotoListRun& run, const std::vector<std::string>& outputFolders)
{
    if (outputFolders.size() == 1)
        return FinalMessage(run, outputFolders.front());
    std::string saved = SavedInFoldersMessage;
    const std::size_t named = std::min(outputFolders.size(), kFoldersNamed);
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0)
            saved += i + 1 == outputFolders.size() ? " y " : ", ";
        saved += PrintableName(outputFolders[i]);
    }
    if (named < outputFolders.size())
        saved += " y " + IntToStr(static_cast<long long>(outputFolders.size() - named)) + " más";
    return EndOfRun(run, saved, PhotosWrittenLine(run)) + CutShortLines(run.cutShortPhotos);
}

} // namespace redumiro
