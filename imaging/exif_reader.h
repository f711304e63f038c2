// Reading the few EXIF fields a copy may carry out of a photo's EXIF block, safely.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace redumiro {

// An unsigned TIFF rational; both parts are never 0 in a field that was read.
struct TRational {
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 0;
    bool operator==(const TRational&) const = default;
};

// A moment as EXIF stores it: "YYYY:MM:DD HH:MM:SS", then the fraction of its second as digits
// ("123" is 0.123 s) and its offset from UTC ("+02:00"). An empty text is a part that is absent.
struct TExifMoment {
    std::string dateTime;
    std::string subSeconds;
    std::string offset;
    bool operator==(const TExifMoment&) const = default;
};

// The fields of an EXIF block that a copy may carry, each only when present and well formed.
// Text fields are empty when absent.
struct TExifFields {
    std::optional<TExifMoment> modified;   // DateTime (IFD0) with SubSecTime and OffsetTime
    std::optional<TExifMoment> original;   // DateTimeOriginal, SubSecTimeOriginal, OffsetTimeOriginal
    std::optional<TExifMoment> digitized;  // DateTimeDigitized, SubSecTimeDigitized, OffsetTimeDigitized
    std::string make, model;               // IFD0
    std::string lensMake, lensModel;       // EXIF IFD
    std::optional<TRational> exposureTime;  // seconds
    std::optional<TRational> fNumber;
    std::optional<TRational> focalLength;   // millimetres
    std::optional<std::uint16_t> iso;       // PhotographicSensitivity, its first value

    bool operator==(const TExifFields&) const = default;
};

// The fields of `block`: a TIFF structure ("II*\0" or "MM\0*" and what follows), or the payload
// of a JPEG APP1 segment, which puts "Exif\0\0" before it. Both byte orders are read. Only IFD0
// and the EXIF IFD it points to are read; the GPS IFD, the interoperability IFD, maker notes and
// IFD1 (the thumbnail) are never followed, and no IFD is read twice, so links that loop cannot
// trap the reader.
//
// Whatever cannot be read safely is left out, never guessed: an entry or a value that does not
// lie wholly inside the block, a count whose bytes overflow, a type other than the tag's own
// (ASCII for texts, RATIONAL, SHORT for the ISO, one LONG or IFD for the EXIF IFD's place), a value that is
// not well formed. A block that is no TIFF structure gives no fields. The time taken grows with
// the size of the block, never more.
//
// Well formed: a text ends at its first NUL byte or at its count, and trailing spaces are
// dropped; then a date is exactly "YYYY:MM:DD HH:MM:SS", a real calendar day from year 0001 to
// 9999 with hours to 23 and minutes and seconds to 59; a fraction of a second is 1 to 9 digits;
// an offset is "+HH:MM" or "-HH:MM" with hours to 14 and minutes to 59; a name (make, model,
// lens) is 1 to 255 printable ASCII characters. A moment's fraction and offset are kept only
// beside its date. A rational is kept when neither part is 0, the ISO when it is not 0.
TExifFields ReadExifFields(std::span<const std::uint8_t> block);

// The TIFF structure of an EXIF block as ReadExifFields takes it: `block` itself, or what follows
// the "Exif\0\0" in front of it; empty unless it starts with a TIFF header ("II*\0" or "MM\0*",
// then the first IFD's place: 8 bytes at least).
std::span<const std::uint8_t> ExifTiff(std::span<const std::uint8_t> block);

} // namespace redumiro
