#include "ReducePhotoFile.h"

#include "DecodeAndReduce.h"
#include "FitWithinBox.h"
#include "TBitmap.h"
#include "JpegEncoder.h"
#include "PhotoReader.h"
#include "errors.h"
#include "files.h"
#include "mapped_file.h"

#include <memory>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

namespace redumiro {

namespace {

// The copy is never more open to others than its photo (a private photo gives a private copy),
// and it never takes the photo's place nor that of another photo of the run. The photo is the
// file that was opened: its path, which another user may change at any moment in a shared
// folder, is not looked at again.
WriteOptions CopyOf(const TMappedFile& photo, const TProtectedFiles* runPhotos)
{
    WriteOptions options;
    options.modeCap = photo.Mode() & 0044;
    options.mustNotReplace = photo.Identity();
    options.alsoProtected = runPhotos;
    options.modified = photo.Modified();
    return options;
}

TPictureData Reduce(const std::string& sourcePath, const std::string& destinationPath, std::int32_t maxWidth,
                    std::int32_t maxHeight, TProgressBar* progress, int threads, const TProtectedFiles* runPhotos,
                    const TCopyOptions& copy, const TCopyEncoding& encoding, TCopySizes& sizes)
{
    auto photo = std::make_shared<const TMappedFile>(sourcePath);
    sizes.photoBytes = photo->Bytes().size();
    const WriteOptions writing = CopyOf(*photo, runPhotos);
    // A destination that cannot be written is known before the photo is decoded.
    CheckCanReplace(destinationPath, writing);
    // Read by what the file holds, whatever its name says.
    const std::unique_ptr<TPhotoReader> reader = OpenPhoto(TPhotoSource(std::move(photo)));
    const TPhotoInfo& info = reader->Info();
    std::int32_t targetWidth = 0;
    std::int32_t targetHeight = 0;
    FitWithinBox(targetWidth, targetHeight, info.width, info.height, maxWidth, maxHeight);
    // An empty picture cannot be encoded; saying so beats leaving an empty file behind.
    if (targetWidth <= 0 || targetHeight <= 0)
        throw Exception("La foto no cabe en el tamaño máximo: quedaría de " + std::to_string(targetWidth) +
                        " x " + std::to_string(targetHeight) + " píxeles");
    TJpegEncoder output;
    output.SetIccProfile(info.icc);
    output.SetExifPayload(CopyExifPayload(info.exif, copy.metadata, targetWidth, targetHeight));
    TBitmap destination(targetWidth, targetHeight);
    const TPictureData data = DecodeAndReduce(*reader, destination, progress, threads);
    output.Assign(std::move(destination));
    output.SetCompressionQuality(encoding.quality);
    const TLimitedJpeg encoded = EncodeWithinLimit(output, encoding.maxBytes);
    WriteFileSafely(destinationPath, encoded.data.data(), encoded.data.size(), writing);
    sizes.copyBytes = encoded.data.size();
    sizes.quality = encoded.quality;
    return data;
}

} // namespace

bool ReducePhotoFile(const std::string& sourcePath, const std::string& destinationPath, std::int32_t maxWidth,
                     std::int32_t maxHeight, TProgressBar* progress, std::string* error, int threads,
                     const TProtectedFiles* runPhotos, bool* cutShort, const TCopyOptions& copy,
                     const TCopyEncoding& encoding, TCopySizes* sizes)
{
    if (cutShort)
        *cutShort = false;
    try {
        TCopySizes found;
        const TPictureData data = Reduce(sourcePath, destinationPath, maxWidth, maxHeight, progress, threads,
                                         runPhotos, copy, encoding, found);
        if (sizes)
            *sizes = found;
        if (cutShort)
            *cutShort = data == TPictureData::cutShort;
        return true;
    } catch (const std::bad_alloc&) {
        if (error)
            *error = EOutOfMemory().what();
    } catch (const std::system_error& e) {
        // The library's text for a system error is the system's English one.
        if (error)
            *error = "Error del sistema: " + ErrorReason(e.code().value());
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
