// Plain Spanish for the codec's errors: what is wrong with a photo, in words a user understands.
#pragma once

#include <string>

namespace redumiro {

// What a libjpeg message code means for the user, in one plain sentence ("El archivo no es una
// foto JPEG", "La foto está incompleta o dañada", ...). Codes a photo cannot cause (misuse of the
// library, features never asked for) share one sentence that says the codec failed.
std::string JpegErrorSentence(int code);

// The sentence followed by the codec's own reference for whoever needs it:
// "El archivo no es una foto JPEG (JPEG error #53)". No file name: the caller adds it.
std::string JpegErrorMessage(int code);

} // namespace redumiro
