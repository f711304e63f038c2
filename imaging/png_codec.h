/* The libpng calls of the PNG reader, kept in C so that libpng's longjmp never skips a C++
 * frame. */
#ifndef REDUMIRO_PNG_CODEC_H
#define REDUMIRO_PNG_CODEC_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What a call ends with: ok, an error of libpng's (its text in the reader's message), or the
 * row sink asking to stop. */
enum png_codec_status { PNG_CODEC_OK = 0, PNG_CODEC_ERROR, PNG_CODEC_STOPPED };

/* An ICC profile larger than this is dropped (libpng warns and goes on without it). */
#define PNG_CODEC_MAX_ICC_BYTES (16u << 20)

/* The picture as the reader hands its rows over: palettes and grey levels of fewer than 8 bits
 * expanded, a transparent colour (tRNS) turned into an alpha channel, 16-bit samples kept
 * (big-endian), no gamma or other colour change. */
struct png_codec_info {
    unsigned int width;
    unsigned int height;
    int channels;      /* 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA */
    int sample_bits;   /* 8 or 16 */
    int interlaced;
    size_t row_bytes;  /* of one row as handed over */
    /* What the file stores: colour type and bit depth, for the size of its coded data. */
    int stored_bits_per_pixel;
    unsigned char *icc; /* malloc'd copy the caller frees, NULL when none */
    unsigned int icc_length;
};

struct png_codec_reader;

/* Receives each row in order; returns 0 to go on, anything else to stop. Called from C: it must
 * neither throw nor longjmp. */
typedef int (*png_codec_row_sink)(void *user, const unsigned char *row, unsigned int y);

/* Reads the signature and every chunk up to the image data. On PNG_CODEC_ERROR `*reader` is
 * NULL and `message` holds libpng's text. */
enum png_codec_status png_codec_open(const unsigned char *data, size_t size, struct png_codec_reader **reader,
                                     struct png_codec_info *info, char *message, size_t message_size);

/* Decodes every row and hands it to `sink`, top to bottom. An interlaced picture is decoded
 * whole first into `image` (height x row_bytes, given by the caller); otherwise `image` is not
 * used. Can be called once per reader. */
enum png_codec_status png_codec_read_rows(struct png_codec_reader *reader, unsigned char *image,
                                          png_codec_row_sink sink, void *user, char *message,
                                          size_t message_size);

void png_codec_close(struct png_codec_reader *reader);

#ifdef __cplusplus
}
#endif

#endif
