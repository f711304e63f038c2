// Writing the EXIF block of a copy: the fields it keeps, in a small TIFF structure of its own.
#pragma once

#include "exif_reader.h"

#include <cstdint>
#include <vector>

namespace redumiro {

// The APP1 payload of a copy `width` x `height` pixels large that carries `fields`: "Exif\0\0"
// and a little-endian TIFF structure of two IFDs, IFD0 (Make, Model, DateTime and the EXIF IFD's
// place) and the EXIF IFD (ExifVersion "0232", the exposure, the moments' other parts, the lens,
// PixelXDimension and PixelYDimension), each IFD's entries in the order of their tags and
// nothing else: no orientation (the copy's pixels are upright), no next IFD (no thumbnail).
// A field that is absent has no entry. The same fields and size always give the same bytes.
// Empty when `fields` holds nothing: a copy then carries no EXIF block at all. Texts are taken
// as they are: the caller gives only fields that ReadExifFields would keep.
std::vector<std::uint8_t> ExifPayload(const TExifFields& fields, int width, int height);

} // namespace redumiro
