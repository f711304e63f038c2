// Photos shaped like the ones people reduce, metadata written by exiftool, and what every copy
// of them must and must not carry.
#pragma once

#include "copy_metadata.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace redumiro::testing {

// A profile's bytes are carried as they are; these describe no colours, but have what readers
// check: the header's size and signature, and a tag table (one text tag) inside the profile.
std::vector<std::uint8_t> SomeProfile();

enum class TSamplePhoto {
    // A phone's photo, little-endian: dates with fractions and offsets, the location in EXIF and
    // in XMP, a place name in IPTC, stored on its side (orientation 6), a unique id, a comment.
    phone,
    // A camera's photo, big-endian: maker notes, a thumbnail in IFD1, serial numbers of body and
    // lens, owner, artist and copyright, no time-zone offsets.
    camera,
    // No EXIF block at all.
    withoutExif,
};
inline constexpr TSamplePhoto kSamplePhotos[] = {TSamplePhoto::phone, TSamplePhoto::camera,
                                                 TSamplePhoto::withoutExif};
const char* SamplePhotoName(TSamplePhoto kind);  // "movil", "camara", "sin_exif"

// The modification time every sample photo gets: to the nanosecond, so no run gives it by chance.
inline constexpr timespec kSamplePhotoTime = {1689350709, 123456789};

// Writes a photo-like JPEG `width` x `height` as stored (SomeProfile embedded) at `path` with the
// metadata of `kind`, checks that exiftool finds what the kind is meant to hold (a failed
// assertion otherwise), and gives it kSamplePhotoTime (its access time is left at the present).
void WriteSamplePhoto(TSamplePhoto kind, const std::string& path, int width, int height);

using TTags = std::map<std::string, std::string>;

// Every promise a copy's metadata keeps, as exiftool reads photo and copy (ExiftoolTags): for
// `choice`, exactly the chosen tags the photo has, with the photo's values, and the block's own
// (its version, the copy's size) when there are any; nothing of the photo's location, maker
// notes, serial numbers, names, thumbnail, XMP or IPTC; no orientation; the JFIF segment only
// without an EXIF block; the photo's file modification date. Failures are reported as
// non-fatal test failures.
void ExpectCopyMetadata(const TTags& photo, const TTags& copy, TMetadataChoice choice);

// Each sample photo, "<SamplePhotoName>.jpg" in `folder`, 96 x 64 pixels as stored; their paths.
std::vector<std::string> WriteSamplePhotos(const std::string& folder);

// The copies in `outputFolder` of WriteSamplePhotos' photos in `photoFolder`, made with
// `choice`, read with exiftool in one run: ExpectCopyMetadata for each, SomeProfile embedded,
// and the photo's modification time to the nanosecond; the photos' own still kSamplePhotoTime.
// Gives each copy's coded picture
// (CodedPicture), in kSamplePhotos order, for comparison across choices.
std::vector<std::vector<std::uint8_t>> ExpectSampleCopies(const std::string& photoFolder,
                                                          const std::string& outputFolder, TMetadataChoice choice);

// The bytes of a JPEG file from its first scan on: the coded picture, which the metadata choice
// must never change.
std::vector<std::uint8_t> CodedPicture(const std::vector<std::uint8_t>& jpeg);

} // namespace redumiro::testing
