/* The libjpeg calls of TJPEGImage, kept in C so that libjpeg's longjmp never skips a C++ frame. */
#ifndef REDUMIRO_JPEG_CODEC_H
#define REDUMIRO_JPEG_CODEC_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result of every call: ok, a libjpeg error (its message number in `code`), or a failure of
 * this module's own. */
enum jpeg_codec_status {
    JPEG_CODEC_OK = 0,
    JPEG_CODEC_LIBJPEG_ERROR,
    JPEG_CODEC_NO_MEMORY,
    JPEG_CODEC_TARGET_MISMATCH, /* the decoded layout is not the one the target was made for */
    JPEG_CODEC_TOO_MANY_SCANS,  /* more scans than JPEG_CODEC_MAX_SCANS: refused, not decoded */
    JPEG_CODEC_STOPPED          /* the row sink asked to stop */
};

/* No real photo has more than a few dozen scans, but each scan of a progressive file costs a
 * pass over the whole picture: a file with thousands of them would keep the decoder busy for
 * minutes. A file with more is refused when its header is read (its scans are counted ahead in
 * the data), and decoding stops with JPEG_CODEC_TOO_MANY_SCANS should it meet more anyway. */
#define JPEG_CODEC_MAX_SCANS 256

/* The bounds on what a file's data may make the decoder do (the reasoning is beside
 * least_scan_bits and most_scan_coefficients in jpeg_codec.c). A picture of up to
 * JPEG_CODEC_FREE_BLOCKS blocks is decoded however few bits its data has, as long as a complete
 * coding could have that few; a larger one needs JPEG_CODEC_LEAST_BITS_PER_BLOCK bits of coded
 * data a block, in every coding. Its scans together may visit JPEG_CODEC_FREE_SCAN_COEFFICIENTS
 * coefficients, and JPEG_CODEC_SCAN_COEFFICIENTS_PER_BYTE more for every byte of coded data. */
#define JPEG_CODEC_FREE_BLOCKS (1ull << 18)
#define JPEG_CODEC_LEAST_BITS_PER_BLOCK 2
#define JPEG_CODEC_FREE_SCAN_COEFFICIENTS (1ull << 26)
#define JPEG_CODEC_SCAN_COEFFICIENTS_PER_BYTE 1024

/* Rows in each batch the decoder hands over: small enough to stay in the cache while the taker
 * reads them, large enough that handing them over costs little. */
#define JPEG_CODEC_BATCH_ROWS 16

struct jpeg_codec_result {
    enum jpeg_codec_status status;
    int code;
};

/* What the header says. `icc` and `exif` are malloc'd copies the caller frees (NULL when the
 * data holds none or when metadata was not asked for); `exif` is the payload of the first APP1
 * marker that starts with "Exif\0\0", that header included. */
struct jpeg_codec_header {
    int width;
    int height;
    int components;
    /* Bytes libjpeg will hold for a whole-picture coefficient buffer (progressive or
     * multi-scan data), 0 when it decodes in one pass. */
    unsigned long long coefficient_bytes;
    /* What the scans hold, read ahead in the data before anything is decoded. `scan_bytes`:
     * bytes from the start of the first scan's coded data up to the end marker (later scans and
     * the tables between them included, nothing after the end marker: decoding stops there), or
     * to the end of the data when it has none. `scans`: the scans that start before that point,
     * counted up to JPEG_CODEC_MAX_SCANS + 1. `scan_coefficients`: the coefficients those scans
     * visit together, each scan those of its band in every block of its components (all 64 in a
     * sequential scan). */
    unsigned long long scan_bytes;
    int scans;
    unsigned long long scan_coefficients;
    /* The fewest bits of coded data the picture must have to be decoded: a file with fewer
     * cannot hold the picture its header claims, and decoding it would only make up the rest
     * (least_scan_bits). And the most coefficients its scans may visit for the data they have
     * (most_scan_coefficients). */
    unsigned long long least_scan_bits;
    unsigned long long most_scan_coefficients;
    unsigned char *icc;
    unsigned int icc_length;
    unsigned char *exif;
    unsigned int exif_length;
};

/* Reads the header only; with `want_metadata`, also the ICC profile and the EXIF block. */
struct jpeg_codec_result jpeg_codec_read_header(const unsigned char *data, size_t size,
                                                int want_metadata,
                                                struct jpeg_codec_header *header);

/* The layout the caller prepared for, with the header's width and height: three bytes
 * blue-green-red per pixel for colour data, one palette index per pixel for one-component data
 * (then `palette` receives `palette_size` grey levels). */
struct jpeg_codec_picture {
    int width;
    int height;
    int indexed;
    unsigned char palette[256];
    int palette_size;
    /* Set when the data ended before the decoder was done with it (a file cut short, or cut
     * while it was read): what it lacked was made up, flat. The picture is still decoded. */
    int data_ended_early;
};

/* Where decoded rows go, batch by batch. `next_batch` is called first with 0 once the layout is
 * known (the picture's palette filled), then each time JPEG_CODEC_BATCH_ROWS rows have been
 * written, and once more with the count of the last, shorter batch when the picture does not
 * end on a batch boundary; it hands those rows over and returns where the next batch goes (rows `stride` bytes
 * apart), or NULL to stop decoding, which then ends with JPEG_CODEC_STOPPED (a NULL after the
 * picture's last row is not a stop). It is called from C: it must neither throw nor longjmp. */
struct jpeg_codec_sink {
    unsigned char *(*next_batch)(void *context, int rows);
    void *context;
    size_t stride;
};

/* Full-scale decoding into the batches of `sink`: default DCT method, fancy upsampling and block
 * smoothing on. Colour data (YCbCr, RGB, CMYK, YCCK) arrives as blue-green-red; one-component
 * data goes through libjpeg's colour quantisation with 236 colours. Warnings are ignored, but
 * data that ends early is noted in `picture`; a file with more than JPEG_CODEC_MAX_SCANS scans
 * is refused. `picture` gives the expected layout and
 * receives the palette. */
struct jpeg_codec_result jpeg_codec_decode_rows(const unsigned char *data, size_t size,
                                                struct jpeg_codec_picture *picture,
                                                const struct jpeg_codec_sink *sink);

/* Encodes blue-green-red rows as a three-component JPEG with libjpeg's defaults at `quality`
 * (1 to 100, libjpeg's scale, with baseline tables), no progressive scans, and the ICC profile
 * when `icc_length` is not 0.
 * `exif`, when `exif_length` is not 0, is an APP1 payload ("Exif\0\0" included, at most 65533
 * bytes): its segment comes right after SOI, where EXIF places it, instead of the JFIF APP0
 * segment, and before the profile's APP2 segments; the coded picture is the same byte for byte.
 * On success `*output` is a malloc'd buffer of `*output_size` bytes the caller frees; on
 * failure it is NULL. */
struct jpeg_codec_result jpeg_codec_encode(const unsigned char *pixels, size_t stride, int width,
                                           int height, int quality, const unsigned char *icc,
                                           unsigned int icc_length, const unsigned char *exif,
                                           unsigned int exif_length, unsigned char **output,
                                           size_t *output_size);

#ifdef __cplusplus
}
#endif

#endif
