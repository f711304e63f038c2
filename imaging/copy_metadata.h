// What a reduced copy carries of its photo's metadata, as the person sharing it chooses.
#pragma once

#include "exif_reader.h"

#include <cstdint>
#include <iterator>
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

// A choice's place in kMetadataChoices (the order a list shows them in), and the choice at a
// place; the default for a place outside the list (-1: nothing chosen).
constexpr int MetadataChoiceIndex(TMetadataChoice choice)
{
    return static_cast<int>(choice);
}
constexpr TMetadataChoice MetadataChoiceAt(int index)
{
    return index >= 0 && index < static_cast<int>(std::size(kMetadataChoices)) ? kMetadataChoices[index]
                                                                              : kDefaultMetadataChoice;
}
static_assert(MetadataChoiceAt(MetadataChoiceIndex(TMetadataChoice::camera)) == TMetadataChoice::camera &&
              MetadataChoiceAt(MetadataChoiceIndex(TMetadataChoice::none)) == TMetadataChoice::none);

// Beside the choice where the person makes it (UTF-8): what each keeps, and what none does.
inline constexpr const char* kMetadataChoiceHelp =
    "Datos de la foto que lleva la copia, además del perfil de color:\n"
    "Ninguno: ninguno.\n"
    "Fecha: la fecha y hora en que se tomó la foto.\n"
    "Fecha y cámara: también la cámara, el objetivo y la exposición.\n"
    "La ubicación (GPS), los números de serie y los nombres nunca se copian.";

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
