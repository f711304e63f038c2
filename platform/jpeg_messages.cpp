/*
 * Turns a libjpeg message code into one Spanish sentence for the user by a linear search of a
 * fixed table that groups codes by what the user can do about them: empty file, not a JPEG,
 * damaged, unsupported variant, too large, or out of memory. Any code not in the table gets the
 * generic codec-failed sentence. JpegErrorMessage builds on JpegErrorSentence and adds the numeric
 * code.
 */
#include "jpeg_messages.h"

#include <cstdio> // jpeglib.h needs FILE

#include <jpeglib.h>
#include <jerror.h>

namespace redumiro {

namespace {

constexpr const char* kEmpty = "El archivo está vacío";
constexpr const char* kNotJpeg = "El archivo no es una foto JPEG";
constexpr const char* kDamaged = "La foto está incompleta o dañada";
constexpr const char* kUnsupported = "La foto usa una variante de JPEG que este programa no sabe leer";
// Shared by JERR_IMAGE_TOO_BIG and JERR_WIDTH_OVERFLOW in the table below.
constexpr const char* kTooWide = "La foto pasa de 65500 píxeles de ancho o de alto, el máximo de JPEG";
constexpr const char* kNoMemory = "No hay memoria suficiente para la foto";
constexpr const char* kCodecFailed = "El códec JPEG falló";

// One table row: a libjpeg message code and the sentence shown for it. Many codes point at the
// same sentence constant.
struct TJpegSentence {
    int code;
    const char* sentence;
};

// The codes a file can provoke. Everything a damaged or cut file can make libjpeg say is
// "incompleta o dañada": the user can do the same about all of them (find a sound copy).
constexpr TJpegSentence kSentences[] = {
    {JERR_INPUT_EMPTY, kEmpty},
    {JERR_NO_SOI, kNotJpeg},

    {JERR_INPUT_EOF, kDamaged},
    {JERR_FILE_READ, kDamaged},
    {JERR_NO_IMAGE, kDamaged},
    {JERR_EMPTY_IMAGE, kDamaged},
    {JERR_SOF_NO_SOS, kDamaged},
    {JERR_SOS_NO_SOF, kDamaged},
    {JERR_SOF_DUPLICATE, kDamaged},
    {JERR_SOI_DUPLICATE, kDamaged},
    {JERR_EOI_EXPECTED, kDamaged},
    {JERR_BAD_LENGTH, kDamaged},
    {JERR_UNKNOWN_MARKER, kDamaged},
    {JERR_BAD_COMPONENT_ID, kDamaged},
    {JERR_COMPONENT_COUNT, kDamaged},
    {JERR_BAD_SAMPLING, kDamaged},
    {JERR_BAD_MCU_SIZE, kDamaged},
    {JERR_BAD_J_COLORSPACE, kDamaged},
    {JERR_BAD_PROGRESSION, kDamaged},
    {JERR_BAD_DCT_COEF, kDamaged},
    {JERR_BAD_HUFF_TABLE, kDamaged},
    {JERR_HUFF_CLEN_OVERFLOW, kDamaged},
    {JERR_HUFF_MISSING_CODE, kDamaged},
    {JERR_NO_HUFF_TABLE, kDamaged},
    {JERR_DHT_INDEX, kDamaged},
    {JERR_NO_QUANT_TABLE, kDamaged},
    {JERR_DQT_INDEX, kDamaged},
    {JERR_NO_ARITH_TABLE, kDamaged},
    {JERR_DAC_INDEX, kDamaged},
    {JERR_DAC_VALUE, kDamaged},

    {JERR_SOF_UNSUPPORTED, kUnsupported},
    {JERR_BAD_PRECISION, kUnsupported},
    {JERR_ARITH_NOTIMPL, kUnsupported},
    {JERR_CONVERSION_NOTIMPL, kUnsupported},
    {JERR_CCIR601_NOTIMPL, kUnsupported},
    {JERR_FRACT_SAMPLE_NOTIMPL, kUnsupported},
    {JERR_NOTIMPL, kUnsupported},
    {JERR_NOT_COMPILED, kUnsupported},
    {JERR_QUANT_COMPONENTS, kUnsupported},

    {JERR_IMAGE_TOO_BIG, kTooWide},
    {JERR_WIDTH_OVERFLOW, kTooWide},

    {JERR_OUT_OF_MEMORY, kNoMemory},
};

} // namespace

std::string JpegErrorSentence(int code)
{
    // The first entry whose code matches wins, so a repeated code would never reach its later
    // entries.
    for (const TJpegSentence& entry : kSentences)
        if (entry.code == code)
            return entry.sentence;
    // Any code absent from the table, 0 included, gets this sentence.
    return kCodecFailed;
}

std::string JpegErrorMessage(int code)
{
    // For example, JERR_NO_SOI gives kNotJpeg followed by " (JPEG error #N)", where N is that
    // code's number.
    return JpegErrorSentence(code) + " (JPEG error #" + std::to_string(code) + ")";
}

} // namespace redumiro
