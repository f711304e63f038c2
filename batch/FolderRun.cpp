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

#include <cerrno>
#include <optional>

namespace redumiro {

namespace {

// A reason as the second line of a message: its first letter a capital, a full stop at the end.
std::string ReasonLine(std::string reason)
{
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

std::string PrepareOutputFolder(const std::string& folder, std::int32_t width, std::int32_t height)
{
    const std::string outputFolder = OutputFolderName(folder, width, height);
    if (!CreateFolder(outputFolder)) {
        const int error = errno;
        if (error == ENOENT)
            CannotCreate(outputFolder, "no existe la carpeta de las fotos");
        if (error != EEXIST)
            CannotCreate(outputFolder, ErrorReason(error));
        struct stat info {};
        if (::stat(outputFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            CannotCreate(outputFolder, "ya existe con ese nombre algo que no es una carpeta");
    }
    // A link named like the output folder that leads back to the photos would have every copy
    // replace its own photo.
    const std::optional<FileIdentity> output = IdentityOf(outputFolder);
    if (output && output == IdentityOf(folder))
        throw Exception(SameFolderMessage + PrintableName(outputFolder) + "\n" + "Lleva a la carpeta " +
                        PrintableName(folder) + ", así que las copias reemplazarían a las fotos; no se reduce ninguna.");
    RemoveStaleTemporaryFiles(outputFolder);
    return outputFolder;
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
    const auto relativeStart = static_cast<std::uint32_t>(WithTrailingSeparator(folder).size());
    TFolderDescent rules;
    rules.followLinks = false;
    rules.enter = [](std::string_view name) { return !IsOutputFolderName(name); };
    FindFilesWith(folder, PhotoExtensions(), descent == TDescent::Subfolders, rules,
                  [&](const std::string& base, const std::string& name) {
                      std::string path;
                      path.reserve(base.size() + name.size());
                      path.append(base).append(name);
                      photos.push_back({std::move(path), relativeStart});
                  });
    return photos;
}

std::string BeforeAndAfter(std::uint64_t photoBytes, std::uint64_t copyBytes)
{
    return "de " + FormatFileSize(photoBytes) + " a " + FormatFileSize(copyBytes);
}

} // namespace redumiro
