// Which kind of photo a file holds, told by its first bytes, and the file name extensions under
// which photos are listed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace redumiro {

enum class TPhotoFormat { unknown, jpeg, png, webp, heif };

// The kind of photo `data` holds, by its content alone (a PNG named x.jpg is a PNG):
//   jpeg  FF D8 (the start marker: what follows is libjpeg's to judge)
//   png   the eight-byte PNG signature 89 50 4E 47 0D 0A 1A 0A
//   webp  "RIFF", four bytes of size, "WEBP"
//   heif  an ISO base media file whose first box is "ftyp" and whose major or compatible brands
//         name a HEIF or AVIF still image or sequence (kHeifBrands)
// Anything else, an empty file included, is unknown.
TPhotoFormat DetectPhotoFormat(std::span<const std::uint8_t> data);

// The brands of the HEIF family this program reads: HEVC stills and sequences (heic heix hevc
// hevx heim heis hevm hevs), the generic HEIF image and sequence brands (mif1 mif2 msf1) and
// AV1 (avif avis avio).
extern const std::vector<std::string_view> kHeifBrands;

// The format's name as users know it: "JPEG", "PNG", "WebP", "HEIF"; "" for unknown.
std::string_view PhotoFormatName(TPhotoFormat format);

// Extensions, without the dot and in lower case, under which a folder's photos are listed, in
// this order: jpg jpeg heic heif hif avif png webp. Which reader opens a file is still decided
// by its content.
const std::vector<std::string>& PhotoExtensions();

// Whether `fileName` ends in one of PhotoExtensions(), letter case ignored ("IMG_1.HEIC" does).
bool HasPhotoExtension(std::string_view fileName);

} // namespace redumiro
