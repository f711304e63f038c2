/*
 * Turns a failure of libheif, libpng or libwebp into one sentence for the user, followed by the
 * library's own reference in brackets. Each public function passes the library's code or text to a
 * private mapper, which picks a sentence, and then to WithReference, which adds the bracketed
 * part. The damaged and no-memory sentences are shared with the other readers through the header,
 * so the three formats word those cases alike.
 */
#include "photo_messages.h"

#include <libheif/heif.h>
#include <webp/decode.h>

namespace redumiro {

namespace {

constexpr const char* kHeifUnsupported = "La foto usa una variante de HEIF que este programa no sabe leer";
constexpr const char* kHeifNotHeif = "El archivo no es una foto HEIF que este programa sepa leer";
constexpr const char* kHeifLimit = "La foto pasa de los límites de tamaño que este programa acepta en HEIF";
constexpr const char* kWebpUnsupported = "La foto usa una variante de WebP que este programa no sabe leer";

std::string WithReference(const char* sentence, const std::string& reference)
{
    return std::string(sentence) + " (" + reference + ")";
}

const char* HeifSentence(int code, int subcode)
{
    switch (code) {
    case heif_error_Invalid_input:
    case heif_error_Decoder_plugin_error:
        // Broken boxes and broken coded data: either way the user needs a sound copy.
        return kPhotoDamaged;
    case heif_error_Unsupported_filetype:
        return kHeifNotHeif;
    case heif_error_Unsupported_feature:
        return kHeifUnsupported;
    case heif_error_Memory_allocation_error:
        // libheif reports its security limits as an allocation error, so the suberror is what
        // tells a picture too large for those limits from plain lack of memory.
        return subcode == heif_suberror_Security_limit_exceeded ? kHeifLimit : kPhotoNoMemory;
    default:
        // Any other code, including ones added by later libheif releases, still yields a sentence,
        // and the numeric reference stays in the brackets.
        return "El códec HEIF falló";
    }
}

bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

const char* PngSentence(std::string_view text)
{
    // Dropping the first letter matches both "Memory" and "memory" in libpng's texts.
    if (Contains(text, "emory"))
        return kPhotoNoMemory;
    if (Contains(text, "exceeds user limit") || Contains(text, "too large"))
        return "La foto pasa de los límites de tamaño que este programa acepta en PNG";
    return kPhotoDamaged;
}

const char* WebpSentence(int status)
{
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
        return kPhotoNoMemory;
    case VP8_STATUS_BITSTREAM_ERROR:
    case VP8_STATUS_NOT_ENOUGH_DATA:
    case VP8_STATUS_SUSPENDED:  // the data ended before the picture did
        return kPhotoDamaged;
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return kWebpUnsupported;
    default:
        return "El códec WebP falló";
    }
}

} // namespace

std::string HeifErrorMessage(int code, int subcode)
{
    return WithReference(HeifSentence(code, subcode),
                         "HEIF error " + std::to_string(code) + "." + std::to_string(subcode));
}

std::string PngErrorMessage(std::string_view libpngText)
{
    std::string printable;
    for (const char c : libpngText)
        printable += c >= 0x20 && c < 0x7F ? c : '?';
    // The sentence is chosen from the raw text; only the copy shown in brackets is made printable.
    return WithReference(PngSentence(libpngText), "PNG error: " + printable);
}

std::string WebpErrorMessage(int status)
{
    return WithReference(WebpSentence(status), "WebP error " + std::to_string(status));
}

} // namespace redumiro
