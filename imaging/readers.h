// The format readers behind OpenPhoto, and what they share.
#pragma once

#include "PhotoReader.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace redumiro {

std::unique_ptr<TPhotoReader> OpenJpeg(TPhotoSource source);
std::unique_ptr<TPhotoReader> OpenPng(TPhotoSource source);
std::unique_ptr<TPhotoReader> OpenWebp(TPhotoSource source);
std::unique_ptr<TPhotoReader> OpenHeif(TPhotoSource source);

// An EXIF block as TIFF bytes (ExifTiff): `block` itself, or what follows an "Exif\0\0" in front
// of it (some PNG and WebP writers add JPEG's header); empty unless it starts with a TIFF header.
std::vector<std::uint8_t> TiffOfExifBlock(std::span<const std::uint8_t> block);

// The orientation tag of TIFF bytes (1 to 8), 1 when missing or broken: as ExifOrientation
// reads JPEG's APP1.
int OrientationOfTiff(const std::vector<std::uint8_t>& tiff);

// Fills the upright size from the stored one and the orientation.
void SetUprightSize(TPhotoInfo& info);

// 24-bit rows of `width` x `height`, in bytes, as a TBitmap holds them.
std::uint64_t PictureBytes(int width, int height);

// Rows the decoder hands over, taken by a TRowConsumer: an exception of the consumer is kept
// while the C library finishes its call, and raised again afterwards.
struct TRowHandOver {
    const TRowConsumer& take;
    std::exception_ptr failure;

    // Returns false when the consumer failed (the decoder should stop).
    bool Give(const std::uint8_t* row, std::int32_t y) noexcept
    {
        try {
            take(row, y);
            return true;
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
    }
    void RethrowFailure() const
    {
        if (failure)
            std::rethrow_exception(failure);
    }
};

// What the JPEG road says of a file too short for its picture, for the formats whose coding has
// a smallest size: "La foto está incompleta o dañada: en N bytes no cabe una foto de W x H
// píxeles".
[[noreturn]] void ThrowTooShortForPicture(std::size_t fileBytes, int width, int height);

} // namespace redumiro
