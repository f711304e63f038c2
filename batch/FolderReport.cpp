#include "FolderReport.h"

#include "FolderRun.h"
#include "batchpaths.h"
#include "conversions.h"
#include "files.h"

#include <algorithm>

namespace redumiro {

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

// How many names a message lists at most; more are counted.
constexpr std::size_t kNamed = 5;

// "a.jpg, b.jpg y c.jpg"; past kNamed the rest counted: "a, b, c, d, e y 2 más". Names are shown
// through PrintableName.
std::string NamesOf(const std::vector<std::string>& names)
{
    std::string list;
    const std::size_t named = std::min(names.size(), kNamed);
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0)
            list += i + 1 == names.size() ? " y " : ", ";
        list += PrintableName(names[i]);
    }
    if (named < names.size())
        list += " y " + IntToStr(static_cast<long long>(names.size() - named)) + " más";
    return list;
}

// "Aviso, la foto está incompleta: a.jpg" and the note; several: "Aviso, 7 fotos están
// incompletas: a.jpg, b.jpg, c.jpg, d.jpg, e.jpg y 2 más" and the note. Empty when none.
std::string CutShortLines(const std::vector<std::string>& names)
{
    if (names.empty())
        return {};
    std::string lines = "\n";
    if (names.size() == 1)
        lines += CutShortPhotoMessage + PrintableName(names.front());
    else
        lines += "Aviso, " + IntToStr(static_cast<long long>(names.size())) + " fotos están incompletas: " +
                 NamesOf(names);
    lines += "\n";
    return lines + CutShortPhotoNote;
}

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
        message += UndoneLine(run.ticked - run.written - run.upToDate, run.ticked) + "\n";
    message += saved + "\n" + count;
    if (run.upToDate > 0)
        message.append("\n").append(UpToDateLine(static_cast<std::uint64_t>(run.upToDate)));
    return message;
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
    return EndOfRun(run, SavedInFoldersMessage + NamesOf(outputFolders), PhotosWrittenLine(run)) +
           CutShortLines(run.cutShortPhotos);
}

std::string UpToDateLine(std::uint64_t upToDate)
{
    if (upToDate == 0)
        return {};
    if (upToDate == 1)
        return "Se dejó como estaba 1 copia al día.";
    return std::string("Se dejaron como estaban ").append(std::to_string(upToDate)).append(" copias al día.");
}

std::string SkippedCopiesLine(std::uint64_t skipped)
{
    if (skipped == 1)
        return "Se dejó fuera 1 copia de una carpeta redumiro_ANCHOxALTO.";
    return std::string("Se dejaron fuera ").append(std::to_string(skipped)).append(" copias de carpetas redumiro_ANCHOxALTO.");
}

std::string BesideTheirPhotosLine(std::uint64_t folders, std::int32_t width, std::int32_t height)
{
    return std::string("Las fotos reducidas se guardaron en ")
        .append(std::to_string(folders))
        .append(" carpetas ")
        .append(std::string(LastPart(OutputFolderName("", width, height))))
        .append(", cada una junto a sus fotos.");
}

namespace {

// "12 de 15 fotos.", "1 de 1 foto."
std::string OfPhotos(std::size_t count, std::size_t total)
{
    return std::to_string(count) + " de " + std::to_string(total) + (total == 1 ? " foto." : " fotos.");
}

} // namespace

std::string CountLine(std::size_t written, std::size_t total)
{
    return (written == 1 ? "Se redujo " : "Se redujeron ") + OfPhotos(written, total);
}

std::string FailedCountLine(std::size_t failed, std::size_t total)
{
    return (failed == 1 ? "No se pudo reducir " : "No se pudieron reducir ") + OfPhotos(failed, total);
}

} // namespace redumiro
