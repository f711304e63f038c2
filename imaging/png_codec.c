#include "png_codec.h"

#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* libpng's width and height limit, stated here so that it does not depend on how the library
 * was built; the program's own size cap refuses far smaller pictures once the header is read. */
#define PNG_CODEC_MAX_SIDE 1000000u

struct png_codec_reader {
    png_structp png;
    png_infop info;
    const unsigned char *data;
    size_t size;
    size_t at;
    unsigned int height;
    size_t row_bytes;
    int interlaced;
    char message[200];
};

/* Ancillary chunks the picture does not need, skipped unread: texts (which may be compressed
 * and expand to far more than their size), the EXIF block (read by the caller from the raw
 * chunks, wherever it lies), and colour and layout hints the program does not apply. */
static const png_byte ignored_chunks[] = "tEXt\0zTXt\0iTXt\0sPLT\0tIME\0pCAL\0sCAL\0hIST\0oFFs\0pHYs\0"
                                         "bKGD\0sBIT\0gAMA\0cHRM\0sRGB\0eXIf\0";

static void on_error(png_structp png, png_const_charp text)
{
    struct png_codec_reader *reader = (struct png_codec_reader *)png_get_error_ptr(png);
    snprintf(reader->message, sizeof reader->message, "%s", text ? text : "");
    png_longjmp(png, 1);
}

/* Warnings (a damaged ancillary chunk dropped, extra data after the picture) change nothing the
 * program uses. */
static void on_warning(png_structp png, png_const_charp text)
{
    (void)png;
    (void)text;
}

static void read_data(png_structp png, png_bytep out, size_t length)
{
    struct png_codec_reader *reader = (struct png_codec_reader *)png_get_io_ptr(png);
    if (length > reader->size - reader->at)
        png_error(png, "the file ends early");
    memcpy(out, reader->data + reader->at, length);
    reader->at += length;
}

static void copy_message(const char *text, char *message, size_t message_size)
{
    if (message_size > 0)
        snprintf(message, message_size, "%s", text);
}

static int stored_channels(int color_type)
{
    switch (color_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1; /* grey, palette */
    }
}

void png_codec_close(struct png_codec_reader *reader)
{
    if (!reader)
        return;
    if (reader->png)
        png_destroy_read_struct(&reader->png, reader->info ? &reader->info : NULL, NULL);
    free(reader);
}

/* Everything up to the image data, then the expansions asked for. */
static void read_header(struct png_codec_reader *reader, struct png_codec_info *info)
{
    png_structp png = reader->png;
    png_infop pinfo = reader->info;
    png_uint_32 width, height;
    int bit_depth, color_type, interlace;
    png_charp name;
    int compression;
    png_bytep profile;
    png_uint_32 profile_length;

    png_set_read_fn(png, reader, read_data);
    png_set_user_limits(png, PNG_CODEC_MAX_SIDE, PNG_CODEC_MAX_SIDE);
    png_set_chunk_cache_max(png, 1000);
    png_set_chunk_malloc_max(png, PNG_CODEC_MAX_ICC_BYTES);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, ignored_chunks,
                                (int)(sizeof ignored_chunks - 1) / 5);
    png_read_info(png, pinfo);
    png_get_IHDR(png, pinfo, &width, &height, &bit_depth, &color_type, &interlace, NULL, NULL);
    info->width = width;
    info->height = height;
    info->interlaced = interlace != PNG_INTERLACE_NONE;
    info->stored_bits_per_pixel = stored_channels(color_type) * bit_depth;

    if (color_type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, pinfo, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (info->interlaced)
        png_set_interlace_handling(png);
    png_read_update_info(png, pinfo);
    info->channels = png_get_channels(png, pinfo);
    info->sample_bits = png_get_bit_depth(png, pinfo);
    info->row_bytes = png_get_rowbytes(png, pinfo);

    if (png_get_iCCP(png, pinfo, &name, &compression, &profile, &profile_length) && profile_length > 0) {
        info->icc = (unsigned char *)malloc(profile_length);
        if (!info->icc)
            png_error(png, "Out of memory for the ICC profile");
        memcpy(info->icc, profile, profile_length);
        info->icc_length = profile_length;
    }
    reader->height = height;
    reader->row_bytes = info->row_bytes;
    reader->interlaced = info->interlaced;
}

enum png_codec_status png_codec_open(const unsigned char *data, size_t size, struct png_codec_reader **out,
                                     struct png_codec_info *info, char *message, size_t message_size)
{
    struct png_codec_reader *reader;

    *out = NULL;
    memset(info, 0, sizeof *info);
    reader = (struct png_codec_reader *)calloc(1, sizeof *reader);
    if (!reader) {
        copy_message("Out of memory", message, message_size);
        return PNG_CODEC_ERROR;
    }
    reader->data = data;
    reader->size = size;
    reader->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, reader, on_error, on_warning);
    if (reader->png)
        reader->info = png_create_info_struct(reader->png);
    if (!reader->png || !reader->info) {
        png_codec_close(reader);
        copy_message("Out of memory", message, message_size);
        return PNG_CODEC_ERROR;
    }
    if (setjmp(png_jmpbuf(reader->png))) {
        copy_message(reader->message, message, message_size);
        free(info->icc);
        info->icc = NULL;
        info->icc_length = 0;
        png_codec_close(reader);
        return PNG_CODEC_ERROR;
    }
    read_header(reader, info);
    *out = reader;
    return PNG_CODEC_OK;
}

/* Rows of an interlaced picture appear only once every pass is decoded. */
static int read_interlaced(struct png_codec_reader *reader, unsigned char *image, png_bytepp rows,
                           png_codec_row_sink sink, void *user)
{
    unsigned int y;
    for (y = 0; y < reader->height; ++y)
        rows[y] = image + (size_t)y * reader->row_bytes;
    png_read_image(reader->png, rows);
    for (y = 0; y < reader->height; ++y)
        if (sink(user, rows[y], y))
            return 0;
    return 1;
}

static int read_in_order(struct png_codec_reader *reader, unsigned char *row, png_codec_row_sink sink, void *user)
{
    unsigned int y;
    for (y = 0; y < reader->height; ++y) {
        png_read_row(reader->png, row, NULL);
        if (sink(user, row, y))
            return 0;
    }
    return 1;
}

enum png_codec_status png_codec_read_rows(struct png_codec_reader *reader, unsigned char *image,
                                          png_codec_row_sink sink, void *user, char *message,
                                          size_t message_size)
{
    /* Freed after a longjmp too, so kept where the jump cannot lose them. */
    void *volatile buffer = NULL;
    int finished;

    if (setjmp(png_jmpbuf(reader->png))) {
        free(buffer);
        copy_message(reader->message, message, message_size);
        return PNG_CODEC_ERROR;
    }
    buffer = reader->interlaced ? malloc(((size_t)reader->height + 1) * sizeof(png_bytep))
                                : malloc(reader->row_bytes + 1);
    if (!buffer)
        png_error(reader->png, "Out of memory for the rows");
    finished = reader->interlaced ? read_interlaced(reader, image, (png_bytepp)buffer, sink, user)
                                  : read_in_order(reader, (unsigned char *)buffer, sink, user);
    /* What follows the last row (a later chunk, the end chunk) is not needed for the picture:
     * png_read_end is not called, so a file cut after its image data still gives its picture. */
    free(buffer);
    buffer = NULL;
    return finished ? PNG_CODEC_OK : PNG_CODEC_STOPPED;
}
