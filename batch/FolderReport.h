// What a folder run did, and the sentences that say it: the window's final message and
// redumiro-batch's closing lines are built from these, so that both say the same things in the
// same words. No widgets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace redumiro {

inline constexpr const char* SavedMessage = "Las fotos reducidas se guardaron en la carpeta: ";
inline constexpr const char* SavedInFoldersMessage =
    "Las fotos reducidas se guardaron junto a sus fotos, en las carpetas: ";
inline constexpr const char* NoneSavedMessage = "No se guardó ninguna foto en la carpeta: ";
inline constexpr const char* FailedPhotoMessage = "No se pudo reducir la foto: ";
inline constexpr const char* CannotReducePhotoMessage = "Error, no puedo reducir la foto: ";
inline constexpr const char* StoppedMessage = "Se detuvo el proceso de la carpeta.";
inline constexpr const char* NothingTickedMessage = "No había ninguna foto marcada; no se guardó nada.";
inline constexpr const char* NoPhotosMessage = "No hay ninguna foto en la carpeta: ";
inline constexpr const char* NoListedPhotosMessage = "No hay ninguna foto en la lista.";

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
    std::int32_t upToDate = 0;               // photos whose copies were up to date, left as they were
};

// The message a finished, failed or stopped run of the window ends with: a run that ended early
// first says why (the photo that failed and its reason, or that the user stopped it) and how many
// of the ticked photos were left undone (those left as they were are not undone); every message
// then names the output folder, says how many photos were written and, when there were any, how
// many copies were up to date and left as they were (UpToDateLine); photos written from data that
// ended early are named last (CutShortPhotoMessage, and its note; several on one line, the first
// few by name). File and folder names are shown through PrintableName.
std::string FinalMessage(const TPhotoListRun& run, const std::string& outputFolder);
// The same for copies written into several output folders (in the order given): they are named
// after SavedInFoldersMessage, the first few by name and the rest counted; one folder is named
// as above.
std::string FinalMessage(const TPhotoListRun& run, const std::vector<std::string>& outputFolders);

// "Quedaron sin reducir 2 de las 3 fotos marcadas.", "Quedó sin reducir 1 de las 3 fotos
// marcadas.", "Quedó sin reducir la única foto marcada."
std::string UndoneLine(std::int32_t undone, std::int32_t ticked);

// "Se guardó 1 foto.", "Se guardaron 3 fotos.", "No se guardó ninguna foto."; with the sizes of
// the photos written and their copies when some were: "Se guardaron 3 fotos: de 9,6 MB a 140 kB."
std::string PhotosWrittenLine(std::int32_t written);
std::string PhotosWrittenLine(const TPhotoListRun& run);

// "Se dejó como estaba 1 copia al día.", "Se dejaron como estaban 12 copias al día."; empty for
// none.
std::string UpToDateLine(std::uint64_t upToDate);

// Copies of ours named in a list of photos, left out: "Se dejó fuera 1 copia de una carpeta
// redumiro_ANCHOxALTO.", "Se dejaron fuera 4 copias de carpetas redumiro_ANCHOxALTO."
std::string SkippedCopiesLine(std::uint64_t skipped);

// Where the copies of a list of photos from several folders went: "Las fotos reducidas se
// guardaron en 3 carpetas redumiro_600x400, cada una junto a sus fotos."
std::string BesideTheirPhotosLine(std::uint64_t folders, std::int32_t width, std::int32_t height);

// redumiro-batch's count of the photos written: "Se redujeron 12 de 15 fotos.", "Se redujo 1 de
// 1 foto."
std::string CountLine(std::size_t written, std::size_t total);

// redumiro-batch's count of the photos that failed: "No se pudieron reducir 3 de 15 fotos.", "No
// se pudo reducir 1 de 1 foto."
std::string FailedCountLine(std::size_t failed, std::size_t total);

} // namespace redumiro
