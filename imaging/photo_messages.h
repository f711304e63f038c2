// The errors of the photo readers, and what each library's failure means for the user in plain
// Spanish, with the library's own reference kept at the end for whoever needs it.
#pragma once

#include "errors.h"

#include <string>
#include <string_view>

namespace redumiro {

// A photo a decoder could not read: one plain Spanish sentence, then the library's own
// reference in brackets, as "La foto está incompleta o dañada (HEIF error 2.100)". No file
// name: the caller adds it. (libjpeg's failures keep raising EJPEGError, memory refusals
// EOutOfMemory and EPictureTooLarge.)
class EPhotoError : public Exception {
    using Exception::Exception;
};

// The sentences the readers share.
inline constexpr const char* kPhotoEmpty = "El archivo está vacío";
inline constexpr const char* kPhotoUnknown =
    "El archivo no es una foto que este programa sepa leer (JPEG, HEIC, HEIF, AVIF, PNG o WebP)";
inline constexpr const char* kPhotoDamaged = "La foto está incompleta o dañada";
inline constexpr const char* kPhotoNoMemory = "No hay memoria suficiente para la foto";

// libheif's error and suberror codes: "<sentence> (HEIF error <code>.<subcode>)".
std::string HeifErrorMessage(int code, int subcode);

// libpng's error text (ASCII; anything else in it is shown as "?"):
// "<sentence> (PNG error: <text>)".
std::string PngErrorMessage(std::string_view libpngText);

// libwebp's VP8StatusCode: "<sentence> (WebP error <status>)".
std::string WebpErrorMessage(int status);

} // namespace redumiro
