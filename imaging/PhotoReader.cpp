/*
 * The shared half of every photo reader. A source keeps its bytes alive through one shared owner,
 * and OpenPhoto picks the reader by the bytes' content. Decode turns any reader's stored rows into
 * one upright bitmap. The helpers carry EXIF as TIFF bytes, derive orientation and upright size,
 * and count a picture's bytes for the memory checks.
 */
#include "PhotoReader.h"

#include "exif_orientation.h"
#include "exif_reader.h"
#include "exif_tags.h"
#include "mapped_file.h"
#include "memcheck.h"
#include "photo_messages.h"
#include "readers.h"

#include <cstring>
#include <iterator>
#include <utility>

namespace redumiro {

TPhotoSource::TPhotoSource(std::shared_ptr<const TMappedFile> file)
    : owner_(file), bytes_(file ? file->Bytes() : std::span<const std::uint8_t>())
{
}

TPhotoSource::TPhotoSource(std::vector<std::uint8_t> bytes)
{
    auto held = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    // The span is taken before the pointer moves into owner_; moving the shared_ptr leaves the
    // vector in place, so the span lives as long as owner_.
    bytes_ = std::span<const std::uint8_t>(held->data(), held->size());
    owner_ = std::move(held);
}

TPictureData TPhotoReader::Decode(TBitmap& upright, int threads)
{
    // Checked before `placed` is allocated, so a refusal costs nothing and leaves `upright`
    // untouched.
    RefusePictureIfTooLarge(info_.width, info_.height, PictureBytes(info_.width, info_.height) + DecoderBytes());
    TBitmap placed(info_.width, info_.height);
    TPictureData data = TPictureData::whole;
    // Orientation 1, or any value outside 2 to 8, is taken as upright: each stored row is copied
    // to the same row.
    if (info_.orientation < 2 || info_.orientation > 8) {
        const std::size_t rowBytes = 3 * static_cast<std::size_t>(info_.width);
        data = ReadStoredRows(
            [&](const std::uint8_t* row, std::int32_t y) { std::memcpy(placed.ScanLine(y), row, rowBytes); }, threads);
    } else {
        TUprightPlacer placer(placed, info_.storedWidth, info_.storedHeight, info_.orientation);
        data = ReadStoredRows([&](const std::uint8_t* row, std::int32_t y) { placer.Add(row, y); }, threads);
    }
    // Assigned only after every row arrived, so a failure leaves the caller's bitmap as it was.
    upright = std::move(placed);
    return data;
}

std::unique_ptr<TPhotoReader> OpenPhoto(TPhotoSource source)
{
    if (source.Bytes().empty())
        throw EPhotoError(kPhotoEmpty);
    switch (DetectPhotoFormat(source.Bytes())) {
    case TPhotoFormat::jpeg: return OpenJpeg(std::move(source));
    case TPhotoFormat::png: return OpenPng(std::move(source));
    case TPhotoFormat::webp: return OpenWebp(std::move(source));
    case TPhotoFormat::heif: return OpenHeif(std::move(source));
    case TPhotoFormat::unknown: break;
    }
    throw EPhotoError(kPhotoUnknown);
}

std::unique_ptr<TPhotoReader> OpenPhotoFile(const std::string& path)
{
    return OpenPhoto(TPhotoSource(std::make_shared<const TMappedFile>(path)));
}

std::vector<std::uint8_t> TiffOfExifBlock(std::span<const std::uint8_t> block)
{
    const std::span<const std::uint8_t> tiff = ExifTiff(block);
    return {tiff.begin(), tiff.end()};
}

int OrientationOfTiff(const std::vector<std::uint8_t>& tiff)
{
    // No EXIF block means the stored rows are already upright.
    if (tiff.empty())
        return 1;
    // The TIFF bytes get kExifHeader in front again, the form ExifOrientation is handed here.
    std::vector<std::uint8_t> app1(std::begin(kExifHeader), std::end(kExifHeader));
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    return ExifOrientation(app1.data(), app1.size());
}

void SetUprightSize(TPhotoInfo& info)
{
    const bool swaps = OrientationSwapsAxes(info.orientation);
    // Stored 4000 x 3000 with swapped axes gives 3000 x 4000 upright.
    info.width = swaps ? info.storedHeight : info.storedWidth;
    info.height = swaps ? info.storedWidth : info.storedHeight;
}

std::uint64_t PictureBytes(int width, int height)
{
    // Widened to 64 bits before multiplying, so stride times height cannot overflow.
    return static_cast<std::uint64_t>(BitmapStride(width, TPixelFormat::pf24bit)) * static_cast<std::uint64_t>(height);
}

void ThrowTooShortForPicture(std::size_t fileBytes, int width, int height)
{
    throw EPhotoError(std::string(kPhotoDamaged) + ": en " + std::to_string(fileBytes) + " bytes no cabe una foto de " +
                      std::to_string(width) + " x " + std::to_string(height) + " píxeles");
}

} // namespace redumiro
