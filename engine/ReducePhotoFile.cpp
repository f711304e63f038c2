#include "ReducePhotoFile.h"

#include "DecodeAndReduce.h"
#include "FitWithinBox.h"
#include "TBitmap.h"
#include "TJPEGImage.h"
#include "errors.h"
#include "files.h"

#include <sys/stat.h>

#include <new>
#include <utility>
#include <vector>

namespace redumiro {

namespace {

// The copy is never more open to others than its photo (a private photo gives a private copy),
// and it never takes the photo's place.
WriteOptions CopyOf(const std::string& sourcePath)
{
    WriteOptions options;
    struct stat photo {};
    if (::stat(sourcePath.c_str(), &photo) == 0) {
        options.modeCap = photo.st_mode & 0044;
        options.mustNotReplace = FileIdentity{photo.st_dev, photo.st_ino};
    }
    return options;
}

void Reduce(const std::string& sourcePath, const std::string& destinationPath, std::int32_t maxWidth,
            std::int32_t maxHeight, TProgressBar* progress, int threads)
{
    const WriteOptions writing = CopyOf(sourcePath);
    // A destination that cannot be written is known before the photo is decoded.
    CheckCanReplace(destinationPath, writing);
    TJPEGImage jpeg;
    jpeg.LoadFromFile(sourcePath);
    std::int32_t targetWidth = 0;
    std::int32_t targetHeight = 0;
    FitWithinBox(targetWidth, targetHeight, jpeg.Width(), jpeg.Height(), maxWidth, maxHeight);
    // An empty picture cannot be encoded; saying so beats leaving an empty file behind.
    if (targetWidth <= 0 || targetHeight <= 0)
        throw Exception("La foto no cabe en el tamaño máximo: quedaría de " + std::to_string(targetWidth) +
                        " x " + std::to_string(targetHeight) + " píxeles");
    std::vector<std::uint8_t> iccProfile = jpeg.IccProfile();
    TBitmap destination(targetWidth, targetHeight);
    DecodeAndReduce(std::move(jpeg), destination, progress, threads);
    TJPEGImage output;
    output.SetIccProfile(std::move(iccProfile));
    output.Assign(destination);
    const std::vector<std::uint8_t> encoded = output.SaveToMemory();
    WriteFileSafely(destinationPath, encoded.data(), encoded.size(), writing);
}

} // namespace

bool ReducePhotoFile(const std::string& sourcePath, const std::string& destinationPath, std::int32_t maxWidth,
                     std::int32_t maxHeight, TProgressBar* progress, std::string* error, int threads)
{
    try {
        Reduce(sourcePath, destinationPath, maxWidth, maxHeight, progress, threads);
        return true;
    } catch (const std::bad_alloc&) {
        if (error)
            *error = EOutOfMemory().what();
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
    } catch (...) {
        if (error)
            *error = "Error desconocido al reducir la foto";
    }
    return false;
}

} // namespace redumiro
