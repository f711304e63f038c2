#include "ReducePhotoFile.h"

#include "FitWithinBox.h"
#include "ReduceBitmap.h"
#include "RowReducer.h"
#include "RowStream.h"
#include "TBitmap.h"
#include "TJPEGImage.h"
#include "errors.h"

#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace redumiro {

namespace {

bool MoreThanOneCore()
{
    return std::thread::hardware_concurrency() > 1;
}

// The photo as stored is the photo upright, and it must shrink: its rows can go straight from
// the decoder into the sums, and the decoded picture is never held whole. A turned photo must
// be decoded whole first (its first upright row is the stored picture's last row or column).
bool CanStream(const TJPEGImage& jpeg, std::int32_t targetWidth, std::int32_t targetHeight)
{
    return jpeg.Orientation() == 1 && !(targetWidth == jpeg.Width() && targetHeight == jpeg.Height());
}

// ReduceBitmap's steps with the rows taken as libjpeg delivers them: the same sums in the same
// order, the bar driven from the calling thread.
void ReduceStreamed(const TJPEGImage& jpeg, TBitmap& destination, TProgressBar* progress, bool overlap)
{
    TRowReducer reducer(jpeg.Width(), jpeg.Height(), destination.Width(), destination.Height());
    if (progress) {
        progress->SetMin(0);
        progress->SetPosition(0);
        progress->SetMax(jpeg.Height());
        progress->SetStep(1);
    }
    StreamRows(jpeg, overlap, [&](const std::uint8_t* scanLine, std::int32_t row) {
        reducer.AccumulateSourceRow(scanLine, row);
        if (progress)
            progress->StepIt();
    });
    for (std::int32_t row = 0; row < destination.Height(); ++row)
        reducer.WriteDestinationRow(destination.ScanLine(row), row);
}

// Decodes the whole photo (a turned one straight into its upright places), then reduces it.
// The compressed data is released before the reduction needs memory for its sums.
void ReduceDecoded(TJPEGImage& jpeg, TBitmap& destination, TProgressBar* progress, int threads, bool overlap)
{
    TBitmap decoded;
    if (jpeg.Orientation() != 1)
        DecodeUpright(jpeg, decoded, overlap);
    else
        jpeg.AssignTo(decoded);
    jpeg = TJPEGImage();
    ReduceBitmap(decoded, destination, progress, threads);
}

void Reduce(const std::string& sourcePath, const std::string& destinationPath, std::int32_t maxWidth,
            std::int32_t maxHeight, TProgressBar* progress, int threads)
{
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
    const bool overlap = threads == 0 ? MoreThanOneCore() : threads > 1;
    if (CanStream(jpeg, targetWidth, targetHeight))
        ReduceStreamed(jpeg, destination, progress, overlap);
    else
        ReduceDecoded(jpeg, destination, progress, threads, overlap);
    TJPEGImage output;
    output.SetIccProfile(std::move(iccProfile));
    output.Assign(destination);
    output.SaveToFile(destinationPath);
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
