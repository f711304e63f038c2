// The EXIF tags and TIFF types the metadata reader and writer know, by number.
#pragma once

#include <cstdint>

namespace redumiro {

// What a JPEG APP1 payload puts before the TIFF structure.
inline constexpr std::uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

enum : std::uint16_t {
    kTiffAscii = 2,
    kTiffShort = 3,
    kTiffLong = 4,
    kTiffRational = 5,
    kTiffUndefined = 7,
    kTiffIfd = 13,
};

enum : std::uint16_t {
    // IFD0
    kTagMake = 0x010F,
    kTagModel = 0x0110,
    kTagDateTime = 0x0132,
    kTagExifIfd = 0x8769,
    // EXIF IFD
    kTagExposureTime = 0x829A,
    kTagFNumber = 0x829D,
    kTagIso = 0x8827,  // PhotographicSensitivity
    kTagExifVersion = 0x9000,
    kTagDateTimeOriginal = 0x9003,
    kTagDateTimeDigitized = 0x9004,
    kTagOffsetTime = 0x9010,
    kTagOffsetTimeOriginal = 0x9011,
    kTagOffsetTimeDigitized = 0x9012,
    kTagFocalLength = 0x920A,
    kTagSubSecTime = 0x9290,
    kTagSubSecTimeOriginal = 0x9291,
    kTagSubSecTimeDigitized = 0x9292,
    kTagPixelXDimension = 0xA002,
    kTagPixelYDimension = 0xA003,
    kTagLensMake = 0xA433,
    kTagLensModel = 0xA434,
};

} // namespace redumiro
