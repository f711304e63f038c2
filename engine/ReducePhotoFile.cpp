#include "ReducePhotoFile.h"

#include "FitWithinBox.h"
#include "ReduceBitmap.h"
#include "TBitmap.h"
#include "TJPEGImage.h"
#include "errors.h"

#include <new>
#include <utility>
#include <vector>

namespace redumiro {

namespace {

// Decodes the photo and works out its target size. The compressed data lives only in this
// function, so it is gone before the reduction needs memory for the matrices.
TBitmap LoadPhoto(const std::string& sourcePath, std::int32_t maxWidth, std::int32_t maxHeight,
                  std::int32_t& targetWidth, std::int32_t& targetHeight, std::vector<std::uint8_t>& iccProfile)
{
    TJPEGImage jpeg;
    jpeg.LoadFromFile(sourcePath);
    FitWithinBox(targetWidth, targetHeight, jpeg.Width(), jpeg.Height(), maxWidth, maxHeight);
    // An empty picture cannot be encoded; saying so beats leaving an empty file behind.
    if (targetWidth <= 0 || targetHeight <= 0)
        throw Exception("La foto no cabe en el tamaño máximo: quedaría de " + std::to_string(targetWidth) +
                        " x " + std::to_string(targetHeight) + " píxeles");
    TBitmap decoded;
    jpeg.AssignTo(decoded);
    iccProfile = jpeg.IccProfile();
    return decoded;
}

void Reduce(const std::string& sourcePath, const std::string& destinationPath, std::int32_t maxWidth,
            std::int32_t maxHeight, TProgressBar* progress)
{
    std::int32_t targetWidth = 0;
    std::int32_t targetHeight = 0;
    std::vector<std::uint8_t> iccProfile;
    TBitmap decoded = LoadPhoto(sourcePath, maxWidth, maxHeight, targetWidth, targetHeight, iccProfile);
    TBitmap destination;
    destination.SetWidth(targetWidth);
    destination.SetHeight(targetHeight);
    ReduceBitmap(decoded, destination, progress);
    TJPEGImage output;
    output.SetIccProfile(std::move(iccProfile));
    output.Assign(destination);
    output.SaveToFile(destinationPath);
}

} // namespace

bool ReducePhotoFile(const std::string& sourcePath, const std::string& destinationPath, std::int32_t maxWidth,
                     std::int32_t maxHeight, TProgressBar* progress, std::string* error)
{
    try {
        Reduce(sourcePath, destinationPath, maxWidth, maxHeight, progress);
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
