/*
 * Turns a metadata choice into the label a person reads and the word the settings use, and back
 * again. It also narrows a photo's EXIF fields to those the choice keeps and builds the copy's
 * EXIF payload from them, so that reading, filtering and writing happen in that order.
 */
#include "copy_metadata.h"

#include "exif_writer.h"

namespace redumiro {

const char* MetadataChoiceLabel(TMetadataChoice choice)
{
    switch (choice) {
    case TMetadataChoice::none: return "Ninguno";
    case TMetadataChoice::date: return "Fecha";
    case TMetadataChoice::camera: return "Fecha y cámara";
    }
    // Reached only for a value that no case names.
    return "";
}

const char* MetadataChoiceName(TMetadataChoice choice)
{
    switch (choice) {
    case TMetadataChoice::none: return "none";
    case TMetadataChoice::date: return "date";
    case TMetadataChoice::camera: return "camera";
    }
    return "";
}

std::optional<TMetadataChoice> MetadataChoiceNamed(std::string_view name)
{
    // Matching against MetadataChoiceName keeps each word in one place; the comparison is exact,
    // so "Date" gives nullopt.
    for (const TMetadataChoice choice : kMetadataChoices)
        if (name == MetadataChoiceName(choice))
            return choice;
    return std::nullopt;
}

TExifFields KeptFields(const TExifFields& photo, TMetadataChoice choice)
{
    TExifFields kept;
    if (choice == TMetadataChoice::none)
        return kept;
    kept.modified = photo.modified;
    kept.original = photo.original;
    kept.digitized = photo.digitized;
    if (choice == TMetadataChoice::camera) {
        kept.make = photo.make;
        kept.model = photo.model;
        kept.lensMake = photo.lensMake;
        kept.lensModel = photo.lensModel;
        kept.exposureTime = photo.exposureTime;
        kept.fNumber = photo.fNumber;
        kept.iso = photo.iso;
        kept.focalLength = photo.focalLength;
    }
    return kept;
}

std::vector<std::uint8_t> CopyExifPayload(std::span<const std::uint8_t> photoExif, TMetadataChoice choice,
                                          int width, int height)
{
    // Returns early, so the photo's block is not even parsed.
    if (choice == TMetadataChoice::none)
        return {};
    return ExifPayload(KeptFields(ReadExifFields(photoExif), choice), width, height);
}

} // namespace redumiro
