/*
 * Implements the steps that a folder run shares. CheckMaxSize validates the box,
 * PrepareOutputFolder makes or reuses the output folder and sweeps it, and ListPhotos gathers the
 * photos. TOutputTree builds copy paths and creates subfolders under a mutex. FormatRunSettings
 * writes a five-line settings record and ParseRunSettings reads it back. TUpToDateCopies compares
 * that record with the run's settings and keeps the record's change time, which IsUpToDate then
 * compares with each copy's change time. Errors that stop a run are thrown as Exception, naming
 * the folder on the first line and giving the reason on the next.
 */
#include "FolderRun.h"

#include "PhotoFormat.h"
#include "batchpaths.h"
#include "conversions.h"
#include "errors.h"
#include "file_size.h"
#include "files.h"
#include "PhotoFormat.h"
#include "winLinuxUtils.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>
#include <optional>

namespace redumiro {

namespace {

// A reason as the second line of a message: its first letter a capital, a full stop at the end.
std::string ReasonLine(std::string reason)
{
    // Only an ASCII lowercase first letter is raised, so "no existe la carpeta" becomes "No existe
    // la carpeta." and a reason starting with an accented letter or a digit keeps its first
    // character.
    if (!reason.empty() && reason[0] >= 'a' && reason[0] <= 'z')
        reason[0] = static_cast<char>(reason[0] - 'a' + 'A');
    return reason + ".";
}

[[noreturn]] void CannotCreate(const std::string& outputFolder, const std::string& reason)
{
    throw Exception(CannotCreateFolderMessage + PrintableName(outputFolder) + "\n" + ReasonLine(reason));
}

} // namespace

TSizeCheck CheckMaxSize(const std::string& widthText, const std::string& heightText)
{
    TSizeCheck check;
    const std::optional<std::int32_t> width = TryStrToInt(widthText);
    const std::optional<std::int32_t> height = TryStrToInt(heightText);
    // Both sides are parsed before any range check, so width "1" with height "abc" reports the
    // height as no number, and width "2" with height "2" reports the width.
    if (!width)
        check.error = "El ancho máximo en pixeles debe ser un número entero!";
    else if (!height)
        check = {"El alto máximo en pixeles debe ser un número entero!", TSizeSide::Height};
    else if (*width < 3)
        check.error = "El ancho máximo es inferior a 3 pixeles!!!";
    else if (*height < 3)
        check = {"El alto máximo es inferior a 3 pixeles!!!", TSizeSide::Height};
    else
        check = {{}, TSizeSide::Width, *width, *height};
    return check;
}

std::string PrepareOutputFolder(const std::string& folder, std::int32_t width, std::int32_t height, TDescent descent)
{
    const std::string outputFolder = OutputFolderName(folder, width, height);
    // errno is saved at once, before stat or other calls can overwrite it.
    if (!CreateFolder(outputFolder)) {
        const int error = errno;
        // ENOENT here means the photo folder itself, the parent of the output folder, does not
        // exist.
        if (error == ENOENT)
            CannotCreate(outputFolder, "no existe la carpeta de las fotos");
        if (error != EEXIST)
            CannotCreate(outputFolder, ErrorReason(error));
        // stat follows links, so an existing link to a folder passes this check. The identity
        // check below catches a link that leads back to the photos.
        struct stat info {};
        if (::stat(outputFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            CannotCreate(outputFolder, "ya existe con ese nombre algo que no es una carpeta");
    }
    // A link named like the output folder that leads back to the photos would have every copy
    // replace its own photo.
    const std::optional<FileIdentity> output = IdentityOf(outputFolder);
    // If the output folder's identity cannot be read, the comparison is skipped. Otherwise it
    // throws only when both paths lead to the same file.
    if (output && output == IdentityOf(folder))
        throw Exception(SameFolderMessage + PrintableName(outputFolder) + "\n" + "Lleva a la carpeta " +
                        PrintableName(folder) + ", así que las copias reemplazarían a las fotos; no se reduce ninguna.");
    if (descent == TDescent::Subfolders)
        RemoveStaleTemporaryFilesBelow(outputFolder);
    else
        RemoveStaleTemporaryFiles(outputFolder);
    return outputFolder;
}

std::string TOutputTree::CopyPath(std::string_view relativeFolder, std::string_view copyName)
{
    // An empty relative folder means the photo's own folder: the copy goes directly into the
    // output folder, with no lock and nothing to create.
    if (relativeFolder.empty())
        return JoinPath(outputFolder_, std::string(copyName));
    const std::string folder = JoinPath(outputFolder_, std::string(relativeFolder));
    {
        // The lock serialises both the check of made_ and the creation. made_ uses std::less<> so
        // the string_view can be looked up without building a string.
        const std::lock_guard lock(mutex_);
        if (!made_.contains(relativeFolder)) {
            std::string failedAt;
            if (!CreateFolderTree(outputFolder_, relativeFolder, failedAt)) {
                // errno is read straight after the failure. ELOOP comes from a level that is a
                // link and ENOTDIR from one that is not a folder.
                const int error = errno;
                CannotCreate(failedAt, error == ELOOP ? "es un enlace; las copias no salen de la carpeta de salida"
                                       : error == ENOTDIR ? "ya existe con ese nombre algo que no es una carpeta"
                                                          : ErrorReason(error));
            }
            // A subfolder is recorded only after it is created. When creation throws it stays
            // unrecorded, so a later call tries again.
            made_.emplace(relativeFolder);
        }
    }
    return JoinPath(folder, std::string(copyName));
}

TProtectedFiles PhotosOfRun(const std::vector<std::string>& photoPaths)
{
    TProtectedFiles photos;
    for (const std::string& path : photoPaths)
        photos.Add(path);
    return photos;
}

std::vector<std::string> ListPhotos(const std::string& folder)
{
    std::vector<std::string> paths;
    FindFiles(folder, PhotoExtensions(), paths, false);
    return paths;
}

std::vector<TListedPhoto> ListPhotos(const std::string& folder, TDescent descent)
{
    std::vector<TListedPhoto> photos;
    if (folder.empty())
        return photos;
    // With folder "/fotos", the prefix "/fotos/" is 7 characters long, so "/fotos/2024/a.jpg" has
    // relative part "2024/a.jpg".
    const auto relativeStart = static_cast<std::uint32_t>(WithTrailingSeparator(folder).size());
    TFolderDescent rules;
    rules.followLinks = false;
    // Returning false for an output folder name keeps the run's own copies out of the listing.
    rules.enter = [](std::string_view name) { return !IsOutputFolderName(name); };
    FindFilesWith(folder, PhotoExtensions(), descent == TDescent::Subfolders, rules,
                  [&](const std::string& base, const std::string& name) {
                      std::string path;
                      // Base and name are joined into one reserved string, so each photo costs a
                      // single allocation.
                      path.reserve(base.size() + name.size());
                      path.append(base).append(name);
                      photos.push_back({std::move(path), relativeStart});
                  });
    return photos;
}

bool TRunSettings::operator==(const TRunSettings& other) const
{
    return width == other.width && height == other.height && encoding.quality == other.encoding.quality &&
           encoding.maxBytes == other.encoding.maxBytes && metadata == other.metadata;
}

namespace {

constexpr std::string_view kRecordFirstLine = "redumiro-ajustes 1";

// A record is a few dozen bytes; anything much larger is not one.
constexpr std::size_t kMostRecordBytes = 4096;

bool ReadWhole(std::string_view text, std::int64_t& number)
{
    // At most 18 digits keeps the value below 10^18, so the accumulation below cannot overflow
    // int64. Signs, spaces and an empty text are rejected.
    if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    number = 0;
    for (const char c : text)
        number = number * 10 + (c - '0');
    return true;
}

bool Before(const timespec& a, const timespec& b)
{
    // Compares seconds, then nanoseconds; equal times are not "before".
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

} // namespace

std::string FormatRunSettings(const TRunSettings& settings)
{
    return std::string(kRecordFirstLine) + "\ncaja=" + std::to_string(settings.width) + "x" +
           std::to_string(settings.height) + "\ncalidad=" + std::to_string(settings.encoding.quality) +
           "\npeso_max=" + std::to_string(settings.encoding.maxBytes == kNoSizeLimit ? 0 : settings.encoding.maxBytes) +
           "\nmetadatos=" + MetadataChoiceName(settings.metadata) + "\n";
}

std::optional<TRunSettings> ParseRunSettings(std::string_view content)
{
    std::vector<std::string_view> lines;
    // Every line must end in a line feed. Text without a final one is rejected, and empty content
    // gives zero lines, which fails the count check below.
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;  // cut short: the last line has no end
        lines.push_back(content.substr(0, end));
        content.remove_prefix(end + 1);
    }
    const auto value = [&](std::size_t i, std::string_view key) -> std::optional<std::string_view> {
        // The line must be the key followed by '='. "calidad=90" gives "90", "calidad" alone gives
        // nothing, and "caja=" gives an empty value that ReadWhole rejects.
        if (lines[i].substr(0, key.size()) != key || lines[i].size() <= key.size() || lines[i][key.size()] != '=')
            return std::nullopt;
        return lines[i].substr(key.size() + 1);
    };
    // Exactly five lines, in a fixed order. A sixth line, or the keys in another order, means
    // there is no record.
    if (lines.size() != 5 || lines[0] != kRecordFirstLine)
        return std::nullopt;
    const auto box = value(1, "caja");
    const auto quality = value(2, "calidad");
    const auto limit = value(3, "peso_max");
    const auto metadata = value(4, "metadatos");
    if (!box || !quality || !limit || !metadata)
        return std::nullopt;
    const std::size_t x = box->find('x');
    std::int64_t width = 0, height = 0, q = 0, bytes = 0;
    // "600x400" splits at index 3 into "600" and "400". "600x400x2" fails because "400x2" is not
    // all digits. Quality must be at most 100, and each side at most INT32_MAX.
    if (x == std::string_view::npos || !ReadWhole(box->substr(0, x), width) || !ReadWhole(box->substr(x + 1), height) ||
        !ReadWhole(*quality, q) || !ReadWhole(*limit, bytes) || width > INT32_MAX || height > INT32_MAX || q > 100)
        return std::nullopt;
    const std::optional<TMetadataChoice> choice = MetadataChoiceNamed(*metadata);
    if (!choice)
        return std::nullopt;
    TRunSettings settings;
    settings.width = static_cast<std::int32_t>(width);
    settings.height = static_cast<std::int32_t>(height);
    settings.encoding = {static_cast<int>(q), bytes == 0 ? kNoSizeLimit : static_cast<std::uint64_t>(bytes)};
    settings.metadata = *choice;
    return settings;
}

TUpToDateCopies::TUpToDateCopies(const std::string& outputFolder, const TRunSettings& settings)
{
    // No folder (a run with nothing to write): no record, and certainly not one at the root.
    if (outputFolder.empty())
        return;
    const std::string record = JoinPath(outputFolder, kRunSettingsFileName);
    struct stat info {};
    // lstat does not follow links, so a link named like the record is never read. The size cap
    // keeps an oversized file from being read whole.
    if (::lstat(record.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uint64_t>(info.st_size) <= kMostRecordBytes) {
        std::optional<TRunSettings> recorded;
        try {
            const std::vector<unsigned char> bytes = ReadWholeFile(record);
            recorded = ParseRunSettings(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        } catch (const Exception&) {
            // Unreadable: no record, written anew below.
        }
        // The record is stat'ed again to take the change time after reading. If this lstat fails,
        // the record is written anew below.
        if (recorded && *recorded == settings && ::lstat(record.c_str(), &info) == 0) {
            recorded_ = info.st_ctim;
            return;
        }
    }
    const std::string content = FormatRunSettings(settings);
    bool written = true;
    try {
        WriteFileSafely(record, content.data(), content.size());
    } catch (const Exception&) {
        written = false;
    }
    if (!written || ::lstat(record.c_str(), &info) != 0) {
        // Not written, or gone at once (another run?): no copy counts as up to date.
        recorded_ = {std::numeric_limits<std::time_t>::max(), 0};
        return;
    }
    recorded_ = info.st_ctim;
    // Files take their times from the system's coarse clock: copies written in the same tick as
    // the record would not count. The clock passes it within a few milliseconds; a record
    // stamped by a file server whose clock runs ahead is given a second at most.
    for (int waited = 0; waited < 1000; ++waited) {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (Before(recorded_, now))
            break;
        ::usleep(1000);
    }
}

bool TUpToDateCopies::IsUpToDate(const std::string& photoPath, const std::string& copyPath) const
{
    struct stat copy {}, photo {};
    // The copy is checked with lstat so that a link is never a copy. The photo is checked with
    // stat, so a photo that is a link is compared by its target's time.
    if (::lstat(copyPath.c_str(), &copy) != 0 || !S_ISREG(copy.st_mode) || ::stat(photoPath.c_str(), &photo) != 0)
        return false;
    // A copy counts as up to date only when its modification time matches its photo's to the
    // nanosecond and its change time is strictly later than the record's.
    return copy.st_mtim.tv_sec == photo.st_mtim.tv_sec && copy.st_mtim.tv_nsec == photo.st_mtim.tv_nsec &&
           Before(recorded_, copy.st_ctim);
}

std::string BeforeAndAfter(std::uint64_t photoBytes, std::uint64_t copyBytes)
{
    // For example, sizes of 612 MB and 18 MB give "de 612 MB a 18 MB", in FormatFileSize's units.
    return "de " + FormatFileSize(photoBytes) + " a " + FormatFileSize(copyBytes);
}

} // namespace redumiro
