// What a reduced copy carries of its photo's metadata, as the person sharing it chooses.
#pragma once

#include "exif_reader.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace redumiro {

// Whatever the choice, a copy carries the photo's ICC profile and never its location (GPS),
// maker notes, serial numbers, owner, artist or copyright names, thumbnail, XMP or IPTC.
enum class TMetadataChoice {
    none,    // no EXIF block
    date,    // when the photo was taken, digitised and last changed, and the copy's pixel size
    camera,  // that, and the camera, the lens and the exposure
};

inline constexpr TMetadataChoice kDefaultMetadataChoice = TMetadataChoice::date;
inline constexpr TMetadataChoice kMetadataChoices[] = {TMetadataChoice::none, TMetadataChoice::date,
                                                       TMetadataChoice::camera};

// What the person reads: "Ninguno", "Fecha", "Fecha y cámara" (UTF-8).
const char* MetadataChoiceLabel(TMetadataChoice choice);
// The word the command line and the settings file use: "none", "date", "camera".
const char* MetadataChoiceName(TMetadataChoice choice);
// The choice a word names (exactly, lower case), nullopt for any other text.
std::optional<TMetadataChoice> MetadataChoiceNamed(std::string_view name);

// The fields of `photo` that `choice` keeps: none; the three moments; the moments and make,
// model, lens make and model, exposure time, f-number, ISO and focal length.
TExifFields KeptFields(const TExifFields& photo, TMetadataChoice choice);

// The APP1 payload ("Exif\0\0" included) for a copy `width` x `height` pixels large of a photo
// whose EXIF block is `photoExif` (ReadExifFields reads it: a broken block gives what can be
// read safely, or nothing). Empty, for no EXIF block in the copy, with TMetadataChoice::none and
// when the photo has nothing the choice keeps.
std::vector<std::uint8_t> CopyExifPayload(std::span<const std::uint8_t> photoExif, TMetadataChoice choice,
                                          int width, int height);

} // namespace redumiro
