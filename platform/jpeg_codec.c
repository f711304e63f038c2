#include "jpeg_codec.h"

#include <limits.h>
#include <setjmp.h>
#include <stdint.h>
#include <stdio.h> /* jpeglib.h needs FILE */
#include <stdlib.h>
#include <string.h>

#include <jerror.h>
#include <jpeglib.h>

/* libjpeg reports an error by calling error_exit, which must not return. Ours jumps back to
 * the setjmp of the run_* function that made the call; the message number stays in
 * pub.msg_code. Every run_* function keeps its state in the job it is given, never in its own
 * locals, so nothing it changed is lost to the longjmp. */
struct error_manager {
    struct jpeg_error_mgr pub;
    jmp_buf jump;
    int data_ended_early; /* the source ran out and libjpeg went on with a made-up end marker */
};

static void jump_on_error(j_common_ptr cinfo)
{
    struct error_manager *err = (struct error_manager *)cinfo->err;
    longjmp(err->jump, 1);
}

/* Warnings (data ending early, a corrupt marker skipped) and trace messages: the picture is
 * used as decoded. Data that ended early is noted, so that the caller can say the picture is
 * not all the file's own. */
static void note_message(j_common_ptr cinfo, int msg_level)
{
    struct error_manager *err = (struct error_manager *)cinfo->err;
    if (msg_level < 0 && err->pub.msg_code == JWRN_JPEG_EOF)
        err->data_ended_early = 1;
}

static struct jpeg_error_mgr *use_error_manager(struct error_manager *err)
{
    jpeg_std_error(&err->pub);
    err->pub.error_exit = jump_on_error;
    err->pub.emit_message = note_message;
    return &err->pub;
}

static struct jpeg_codec_result ok_result(void)
{
    struct jpeg_codec_result result = { JPEG_CODEC_OK, 0 };
    return result;
}

static struct jpeg_codec_result libjpeg_failure(const struct error_manager *err)
{
    struct jpeg_codec_result result = { JPEG_CODEC_LIBJPEG_ERROR, err->pub.msg_code };
    return result;
}

static struct jpeg_codec_result status_result(enum jpeg_codec_status status)
{
    struct jpeg_codec_result result = { status, 0 };
    return result;
}

/* ---- Header ---------------------------------------------------------------------------- */

struct header_job {
    struct jpeg_decompress_struct cinfo;
    struct error_manager err;
    const unsigned char *data;
    size_t size;
    int want_metadata;
    struct jpeg_codec_header *header;
};

/* A decoder that cannot produce rows in one pass keeps every coefficient of the picture. */
static unsigned long long coefficient_bytes(const struct jpeg_decompress_struct *cinfo)
{
    unsigned long long total = 0;
    int ci;
    if (!cinfo->progressive_mode && cinfo->comps_in_scan >= cinfo->num_components)
        return 0;
    for (ci = 0; ci < cinfo->num_components; ci++) {
        const jpeg_component_info *comp = &cinfo->comp_info[ci];
        total += (unsigned long long)comp->width_in_blocks * comp->height_in_blocks *
                 DCTSIZE2 * sizeof(JCOEF);
    }
    return total;
}

static unsigned long long component_blocks(const jpeg_component_info *comp)
{
    return (unsigned long long)comp->width_in_blocks * comp->height_in_blocks;
}

static unsigned long long picture_blocks(const struct jpeg_decompress_struct *cinfo)
{
    unsigned long long blocks = 0;
    int ci;
    for (ci = 0; ci < cinfo->num_components; ci++)
        blocks += component_blocks(&cinfo->comp_info[ci]);
    return blocks;
}

/* The fewest bits any complete coding of the picture can take. Every block of every component is
 * coded (counted without the padding blocks of interleaved scans, which only add to a real file):
 * - sequential Huffman: each block has a DC code and at least an end-of-block code, and no
 *   Huffman code is shorter than one bit: two bits a block (the 1-bit DC code of a zero
 *   difference and a 1-bit end of block are what a flat picture with optimised tables takes);
 * - progressive Huffman: end-of-band runs can code the AC bands of thousands of blocks in a few
 *   bits, but the first DC scan of each component still has one code, of at least one bit, per
 *   block: one bit a block;
 * - arithmetic coding: each block takes at least one binary decision (a DC one), and the coder
 *   packs at most 32768 decisions into a bit (its interval register loses at least the smallest
 *   probability estimate, 1 in 0x8000-0xFFFF, per decision before it must shift a bit out):
 *   one bit per 32768 blocks. Adaptive coding of a flat picture does come close to that.
 * Restart markers, byte stuffing, padding bits and every header only add to a real file, so the
 * bound can only be too low, never too high: a file below it cannot be a complete photo. A photo
 * cut short keeps far more: a real one takes tens of bits a block, so even a tenth of it passes. */
static unsigned long long complete_coding_bits(const struct jpeg_decompress_struct *cinfo)
{
    const unsigned long long blocks = picture_blocks(cinfo);
    if (cinfo->arith_code)
        return blocks / 32768;
    if (cinfo->progressive_mode)
        return blocks;
    return 2 * blocks;
}

/* The bits a picture's data must have to be decoded: the complete coding's, and, for a picture of
 * more than JPEG_CODEC_FREE_BLOCKS blocks, JPEG_CODEC_LEAST_BITS_PER_BLOCK bits a block.
 *
 * Below two bits a block the complete-coding bounds still leave room for pictures no photo is:
 * 296 bytes of arithmetic coding may claim 46000 x 46000 pixels (a flat picture does code that
 * small), and a progressive file one bit a block, with a coefficient buffer of a kilobyte for
 * each byte of data. No photo comes near two bits a block: a camera writes the standard Huffman
 * tables, whose shortest codes for a block (a zero DC difference and an end of block) take four
 * to six bits, and a photo's detail takes tens (a photo-like 8000 x 6000 picture at quality 92
 * takes 100); arithmetic coding saves a tenth of that, not nine tenths. Only a flat picture made
 * by a program, in an optimised or arithmetic coding, gets below it, and up to
 * JPEG_CODEC_FREE_BLOCKS blocks (16 megapixels grey, 11 in colour) it is decoded all the same.
 *
 * So n bytes of coded data never make the decoder produce more than the larger of 2^18 and 4n
 * blocks, nor hold more than 128 bytes of coefficients for each: under 32 MB for any file of up
 * to 64 KB, and for a large file about fifty times the blocks of a real photo of its size (8 MB
 * of a flat grey picture take a hundred times the decoding time of an 8 MB photo: grey pixels
 * are dithered, and a block holds more of them than a colour photo's average). */
static unsigned long long least_scan_bits(const struct jpeg_decompress_struct *cinfo)
{
    const unsigned long long complete = complete_coding_bits(cinfo);
    const unsigned long long blocks = picture_blocks(cinfo);
    const unsigned long long capped =
        blocks > JPEG_CODEC_FREE_BLOCKS ? JPEG_CODEC_LEAST_BITS_PER_BLOCK * blocks : 0;
    return complete > capped ? complete : capped;
}

/* The most coefficients the scans may visit. A progressive file is decoded scan by scan, each
 * a pass over the coefficients of its band in every block of its components, however little
 * data the scan holds: a run of end-of-band codes covers 32767 blocks in a few bits, arithmetic
 * coding needs even less, and a refinement scan over made-up data takes a decision for every
 * coefficient of its band (a few nanoseconds each). Hundreds of nearly empty scans over a large
 * picture are minutes of work in a few kilobytes. libjpeg's own progressive script visits about
 * 170 coefficients a block (each of the 64 twice or three times in a few bands): a real photo,
 * coded in tens of bits a block, makes a few visits for each byte of its data, and a flat
 * picture at two bits a block 680. Each byte of coded data pays for
 * JPEG_CODEC_SCAN_COEFFICIENTS_PER_BYTE visits, beyond JPEG_CODEC_FREE_SCAN_COEFFICIENTS any file
 * has (a few tenths of a second): a file of up to 64 KB never gets past 2^26, the budget of a
 * 4-megapixel sequential picture. */
static unsigned long long most_scan_coefficients(unsigned long long scan_bytes)
{
    const unsigned long long paid = JPEG_CODEC_SCAN_COEFFICIENTS_PER_BYTE * scan_bytes;
    return paid > JPEG_CODEC_FREE_SCAN_COEFFICIENTS ? paid : JPEG_CODEC_FREE_SCAN_COEFFICIENTS;
}

/* Coefficients of each block a scan of the band ss..se visits: all 64 in a sequential file. */
static unsigned long long band_width(const struct jpeg_decompress_struct *cinfo, int ss, int se)
{
    if (!cinfo->progressive_mode || ss > se || se > 63)
        return DCTSIZE2;
    return (unsigned long long)(se - ss + 1);
}

/* After jpeg_read_header the source stands at the first scan's coded data; NULL when the data
 * ended inside the headers (libjpeg's memory source then reads on from a made-up end marker). */
static const unsigned char *first_scan_data(const struct header_job *job)
{
    const uintptr_t next = (uintptr_t)job->cinfo.src->next_input_byte;
    const uintptr_t start = (uintptr_t)job->data;
    if (next < start || next - start > job->size || job->cinfo.src->bytes_in_buffer == 0)
        return NULL;
    return job->cinfo.src->next_input_byte;
}

/* Blocks a scan header's components have (a selector naming no component adds nothing: libjpeg
 * refuses such a scan). `selectors` points at the scan header's first selector. */
static unsigned long long scan_header_blocks(const struct jpeg_decompress_struct *cinfo,
                                             const unsigned char *selectors, int count)
{
    unsigned long long blocks = 0;
    int i, ci;
    for (i = 0; i < count; i++)
        for (ci = 0; ci < cinfo->num_components; ci++)
            if (cinfo->comp_info[ci].component_id == selectors[2 * i]) {
                blocks += component_blocks(&cinfo->comp_info[ci]);
                break;
            }
    return blocks;
}

/* Markers libjpeg reads as a segment with a length: frames, tables, scans, restart interval,
 * application data and comments. Restart markers, SOI, TEM and the reserved codes below 0xC0
 * stand alone (libjpeg's resynchronisation skips the latter). */
static int has_length(int marker)
{
    return marker >= 0xC0 && marker != 0xD8 && !(marker >= 0xD0 && marker <= 0xD7);
}

/* Walks the markers from the first scan's coded data as libjpeg will meet them, without
 * decoding: coded data is skipped to the next marker (0xFF followed by anything but a stuffed
 * zero or a fill byte). Counts the scans and the coefficients they visit up to the end marker
 * and the bytes before it. A segment whose length runs past the data ends the walk: the counts
 * then stay low and the bytes are counted to the end, so a broken file is only ever judged too
 * leniently here (libjpeg refuses it, and still stops at JPEG_CODEC_MAX_SCANS). */
static void survey_scans(const struct header_job *job, struct jpeg_codec_header *header)
{
    const struct jpeg_decompress_struct *cinfo = &job->cinfo;
    const unsigned char *start = first_scan_data(job);
    const unsigned char *end = job->data + job->size;
    const unsigned char *p = start;
    int ci;
    unsigned long long blocks = 0;
    header->scans = 1;
    for (ci = 0; ci < cinfo->comps_in_scan; ci++)
        blocks += component_blocks(cinfo->cur_comp_info[ci]);
    header->scan_coefficients = blocks * band_width(cinfo, cinfo->Ss, cinfo->Se);
    if (start == NULL) {
        header->scan_bytes = 0;
        return;
    }
    header->scan_bytes = (unsigned long long)(end - start);
    while (p < end) {
        const unsigned char *fill = memchr(p, 0xFF, (size_t)(end - p));
        const unsigned char *marker = fill;
        size_t length;
        if (fill == NULL)
            return;
        while (marker < end && *marker == 0xFF)
            marker++;
        if (marker == end)
            return;
        if (*marker == 0xD9) {
            header->scan_bytes = (unsigned long long)(fill - start);
            return;
        }
        if (*marker == 0x00 || !has_length(*marker)) {
            p = marker + 1;
            continue;
        }
        if (end - marker < 3)
            return;
        length = (size_t)marker[1] << 8 | marker[2];
        if (length < 2 || (size_t)(end - marker - 1) < length)
            return;
        if (*marker == 0xDA) {
            /* length, count, a selector and tables for each component, band start and end */
            const int count = length >= 3 ? marker[3] : 0;
            const unsigned char *band = marker + 4 + 2 * count;
            if (++header->scans > JPEG_CODEC_MAX_SCANS)
                return;  /* refused for that alone */
            if (length >= 5 + 2 * (size_t)count)
                header->scan_coefficients += scan_header_blocks(cinfo, marker + 4, count) *
                                             band_width(cinfo, band[0], band[1]);
        }
        p = marker + 1 + length;
    }
}

static jpeg_saved_marker_ptr find_exif_marker(const struct jpeg_decompress_struct *cinfo)
{
    static const char signature[6] = { 'E', 'x', 'i', 'f', 0, 0 };
    jpeg_saved_marker_ptr marker;
    for (marker = cinfo->marker_list; marker != NULL; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= sizeof signature &&
            memcmp(marker->data, signature, sizeof signature) == 0)
            return marker;
    return NULL;
}

static enum jpeg_codec_status copy_exif(struct header_job *job)
{
    jpeg_saved_marker_ptr marker = find_exif_marker(&job->cinfo);
    if (marker == NULL)
        return JPEG_CODEC_OK;
    job->header->exif = (unsigned char *)malloc(marker->data_length);
    if (job->header->exif == NULL)
        return JPEG_CODEC_NO_MEMORY;
    memcpy(job->header->exif, marker->data, marker->data_length);
    job->header->exif_length = marker->data_length;
    return JPEG_CODEC_OK;
}

static struct jpeg_codec_result run_read_header(struct header_job *job)
{
    struct jpeg_codec_result result = ok_result();
    if (setjmp(job->err.jump)) {
        result = libjpeg_failure(&job->err);
        jpeg_destroy_decompress(&job->cinfo);
        return result;
    }
    jpeg_create_decompress(&job->cinfo);
    jpeg_mem_src(&job->cinfo, job->data, (unsigned long)job->size);
    if (job->want_metadata) {
        jpeg_save_markers(&job->cinfo, JPEG_APP0 + 1, 0xFFFF);
        jpeg_save_markers(&job->cinfo, JPEG_APP0 + 2, 0xFFFF);
    }
    jpeg_read_header(&job->cinfo, TRUE);
    job->header->width = (int)job->cinfo.image_width;
    job->header->height = (int)job->cinfo.image_height;
    job->header->components = job->cinfo.num_components;
    job->header->coefficient_bytes = coefficient_bytes(&job->cinfo);
    survey_scans(job, job->header);
    job->header->least_scan_bits = least_scan_bits(&job->cinfo);
    job->header->most_scan_coefficients = most_scan_coefficients(job->header->scan_bytes);
    if (job->want_metadata) {
        /* A broken profile is only a warning: the picture is read without one. */
        if (!jpeg_read_icc_profile(&job->cinfo, &job->header->icc, &job->header->icc_length)) {
            job->header->icc = NULL;
            job->header->icc_length = 0;
        }
        result.status = copy_exif(job);
    }
    jpeg_destroy_decompress(&job->cinfo);
    return result;
}

struct jpeg_codec_result jpeg_codec_read_header(const unsigned char *data, size_t size,
                                                int want_metadata,
                                                struct jpeg_codec_header *header)
{
    struct header_job job;
    struct jpeg_codec_result result;
    memset(&job, 0, sizeof job);
    memset(header, 0, sizeof *header);
    job.cinfo.err = use_error_manager(&job.err);
    job.data = data;
    job.size = size;
    job.want_metadata = want_metadata;
    job.header = header;
    result = run_read_header(&job);
    if (result.status != JPEG_CODEC_OK) {
        free(header->icc);
        free(header->exif);
        memset(header, 0, sizeof *header);
    }
    return result;
}

/* ---- Decoding -------------------------------------------------------------------------- */

struct decode_job {
    struct jpeg_decompress_struct cinfo;
    struct error_manager err;
    struct jpeg_progress_mgr progress;
    const unsigned char *data;
    size_t size;
    struct jpeg_codec_picture *picture;
    const struct jpeg_codec_sink *sink;
    int cmyk;
    int too_many_scans;
    int stopped;
    JSAMPARRAY cmyk_row;
};

/* Called by libjpeg while it reads the input; cinfo is the first member of the job. */
static void count_scans(j_common_ptr cinfo)
{
    struct decode_job *job = (struct decode_job *)cinfo;
    if (job->cinfo.input_scan_number > JPEG_CODEC_MAX_SCANS) {
        job->too_many_scans = 1;
        longjmp(job->err.jump, 1);
    }
}

static void choose_output(struct decode_job *job)
{
    struct jpeg_decompress_struct *cinfo = &job->cinfo;
    cinfo->scale_num = 1;
    cinfo->scale_denom = 1;
    cinfo->dct_method = JDCT_ISLOW;
    cinfo->do_fancy_upsampling = TRUE;
    cinfo->do_block_smoothing = TRUE;
    if (cinfo->num_components == 1) {
        /* libjpeg's own choices for the rest: one-pass quantiser with Floyd-Steinberg
         * dithering, as the two-pass one only serves three-component output. */
        cinfo->quantize_colors = TRUE;
        cinfo->desired_number_of_colors = 236;
    } else if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
        cinfo->out_color_space = JCS_CMYK;
        job->cmyk = 1;
    } else {
        cinfo->out_color_space = JCS_EXT_BGR;
    }
}

static int output_matches_target(const struct decode_job *job)
{
    const struct jpeg_decompress_struct *cinfo = &job->cinfo;
    const struct jpeg_codec_picture *picture = job->picture;
    const int components = picture->indexed ? 1 : (job->cmyk ? 4 : 3);
    return cinfo->output_width == (JDIMENSION)picture->width &&
           cinfo->output_height == (JDIMENSION)picture->height &&
           cinfo->output_components == components && !picture->indexed == !cinfo->quantize_colors;
}

/* Adobe applications store CMYK inverted (255 means no ink); other writers store the ink. */
static void cmyk_to_bgr(const JSAMPLE *cmyk, unsigned char *bgr, JDIMENSION width, int inverted)
{
    JDIMENSION x;
    for (x = 0; x < width; x++, cmyk += 4, bgr += 3) {
        const unsigned int c = inverted ? cmyk[0] : 255u - cmyk[0];
        const unsigned int m = inverted ? cmyk[1] : 255u - cmyk[1];
        const unsigned int y = inverted ? cmyk[2] : 255u - cmyk[2];
        const unsigned int k = inverted ? cmyk[3] : 255u - cmyk[3];
        bgr[0] = (unsigned char)((y * k + 127) / 255);
        bgr[1] = (unsigned char)((m * k + 127) / 255);
        bgr[2] = (unsigned char)((c * k + 127) / 255);
    }
}

static void copy_palette(struct decode_job *job)
{
    int i;
    job->picture->palette_size = job->cinfo.actual_number_of_colors;
    for (i = 0; i < job->cinfo.actual_number_of_colors && i < 256; i++)
        job->picture->palette[i] = job->cinfo.colormap[0][i];
}

/* Decodes up to `wanted` rows into `rows`; returns how many came. */
static int read_into(struct decode_job *job, JSAMPROW *rows, int wanted)
{
    struct jpeg_decompress_struct *cinfo = &job->cinfo;
    JDIMENSION got;
    if (!job->cmyk)
        return (int)jpeg_read_scanlines(cinfo, rows, (JDIMENSION)wanted);
    got = jpeg_read_scanlines(cinfo, job->cmyk_row, 1);
    if (got == 1)
        cmyk_to_bgr(job->cmyk_row[0], rows[0], cinfo->output_width, cinfo->saw_Adobe_marker);
    return (int)got;
}

/* Fills the sink's batches in order. Returns 0 when the sink stopped the decoding. */
static int read_rows(struct decode_job *job)
{
    struct jpeg_decompress_struct *cinfo = &job->cinfo;
    const struct jpeg_codec_sink *sink = job->sink;
    JSAMPROW rows[JPEG_CODEC_BATCH_ROWS];
    int filled = 0;
    unsigned char *batch = sink->next_batch(sink->context, 0);
    if (batch == NULL)
        return 0;
    while (cinfo->output_scanline < cinfo->output_height) {
        int wanted = JPEG_CODEC_BATCH_ROWS - filled;
        int i, got;
        for (i = 0; i < wanted; i++)
            rows[i] = batch + sink->stride * (size_t)(filled + i);
        got = read_into(job, rows, wanted);
        if (got <= 0)
            break;
        filled += got;
        if (filled == JPEG_CODEC_BATCH_ROWS) {
            batch = sink->next_batch(sink->context, filled);
            filled = 0;
            if (batch == NULL)
                return cinfo->output_scanline >= cinfo->output_height;
        }
    }
    if (filled > 0)
        sink->next_batch(sink->context, filled);
    return 1;
}

static struct jpeg_codec_result run_decode(struct decode_job *job)
{
    struct jpeg_codec_result result = ok_result();
    if (setjmp(job->err.jump)) {
        result = job->too_many_scans ? status_result(JPEG_CODEC_TOO_MANY_SCANS)
                                     : libjpeg_failure(&job->err);
        jpeg_destroy_decompress(&job->cinfo);
        return result;
    }
    jpeg_create_decompress(&job->cinfo);
    job->progress.progress_monitor = count_scans;
    job->cinfo.progress = &job->progress;
    jpeg_mem_src(&job->cinfo, job->data, (unsigned long)job->size);
    jpeg_read_header(&job->cinfo, TRUE);
    choose_output(job);
    jpeg_start_decompress(&job->cinfo);
    if (!output_matches_target(job)) {
        jpeg_destroy_decompress(&job->cinfo);
        return status_result(JPEG_CODEC_TARGET_MISMATCH);
    }
    if (job->cmyk)
        job->cmyk_row = (*job->cinfo.mem->alloc_sarray)((j_common_ptr)&job->cinfo, JPOOL_IMAGE,
                                                        job->cinfo.output_width * 4, 1);
    if (job->picture->indexed)
        copy_palette(job);
    if (!read_rows(job)) {
        jpeg_destroy_decompress(&job->cinfo);
        return status_result(JPEG_CODEC_STOPPED);
    }
    jpeg_finish_decompress(&job->cinfo);
    job->picture->data_ended_early = job->err.data_ended_early;
    jpeg_destroy_decompress(&job->cinfo);
    return result;
}

struct jpeg_codec_result jpeg_codec_decode_rows(const unsigned char *data, size_t size,
                                                struct jpeg_codec_picture *picture,
                                                const struct jpeg_codec_sink *sink)
{
    struct decode_job job;
    memset(&job, 0, sizeof job);
    job.cinfo.err = use_error_manager(&job.err);
    job.data = data;
    job.size = size;
    job.picture = picture;
    job.sink = sink;
    return run_decode(&job);
}

/* ---- Encoding -------------------------------------------------------------------------- */

/* A growing malloc'd buffer that this module owns, so that it can be freed on every path
 * (libjpeg's own memory destination loses track of its buffer when an error interrupts it). */
struct memory_destination {
    struct jpeg_destination_mgr pub;
    unsigned char *buffer;
    size_t capacity;
    size_t size;
};

static void start_destination(j_compress_ptr cinfo)
{
    struct memory_destination *dest = (struct memory_destination *)cinfo->dest;
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = dest->capacity;
}

/* Called when the whole buffer is full. */
static boolean grow_destination(j_compress_ptr cinfo)
{
    struct memory_destination *dest = (struct memory_destination *)cinfo->dest;
    const size_t capacity = dest->capacity * 2;
    unsigned char *buffer;
    if (capacity < dest->capacity)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
    buffer = (unsigned char *)realloc(dest->buffer, capacity);
    if (buffer == NULL)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
    dest->pub.next_output_byte = buffer + dest->capacity;
    dest->pub.free_in_buffer = capacity - dest->capacity;
    dest->buffer = buffer;
    dest->capacity = capacity;
    return TRUE;
}

static void finish_destination(j_compress_ptr cinfo)
{
    struct memory_destination *dest = (struct memory_destination *)cinfo->dest;
    dest->size = dest->capacity - dest->pub.free_in_buffer;
}

struct encode_job {
    struct jpeg_compress_struct cinfo;
    struct error_manager err;
    struct memory_destination dest;
    const unsigned char *pixels;
    size_t stride;
    int width;
    int height;
    const unsigned char *icc;
    unsigned int icc_length;
    const unsigned char *exif;
    unsigned int exif_length;
    int quality;
};

static void set_parameters(struct encode_job *job)
{
    struct jpeg_compress_struct *cinfo = &job->cinfo;
    cinfo->image_width = (JDIMENSION)job->width;
    cinfo->image_height = (JDIMENSION)job->height;
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, job->quality, TRUE);
    /* EXIF wants its segment first, where JFIF wants its own: a file with EXIF is an EXIF file. */
    if (job->exif_length > 0)
        cinfo->write_JFIF_header = FALSE;
}

static void write_rows(struct encode_job *job)
{
    struct jpeg_compress_struct *cinfo = &job->cinfo;
    while (cinfo->next_scanline < cinfo->image_height) {
        /* libjpeg only reads the rows it is given. */
        JSAMPROW row = (JSAMPROW)(job->pixels + job->stride * cinfo->next_scanline);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
}

static struct jpeg_codec_result run_encode(struct encode_job *job)
{
    if (setjmp(job->err.jump)) {
        const struct jpeg_codec_result result = libjpeg_failure(&job->err);
        jpeg_destroy_compress(&job->cinfo);
        return result;
    }
    jpeg_create_compress(&job->cinfo);
    job->cinfo.dest = &job->dest.pub;
    set_parameters(job);
    jpeg_start_compress(&job->cinfo, TRUE);
    if (job->exif_length > 0)
        jpeg_write_marker(&job->cinfo, JPEG_APP0 + 1, job->exif, job->exif_length);
    if (job->icc_length > 0)
        jpeg_write_icc_profile(&job->cinfo, job->icc, job->icc_length);
    write_rows(job);
    jpeg_finish_compress(&job->cinfo);
    jpeg_destroy_compress(&job->cinfo);
    return ok_result();
}

struct jpeg_codec_result jpeg_codec_encode(const unsigned char *pixels, size_t stride, int width,
                                           int height, int quality, const unsigned char *icc,
                                           unsigned int icc_length, const unsigned char *exif,
                                           unsigned int exif_length, unsigned char **output,
                                           size_t *output_size)
{
    struct encode_job job;
    struct jpeg_codec_result result;
    *output = NULL;
    *output_size = 0;
    memset(&job, 0, sizeof job);
    job.cinfo.err = use_error_manager(&job.err);
    job.dest.capacity = 65536;
    job.dest.buffer = (unsigned char *)malloc(job.dest.capacity);
    if (job.dest.buffer == NULL)
        return status_result(JPEG_CODEC_NO_MEMORY);
    job.dest.pub.init_destination = start_destination;
    job.dest.pub.empty_output_buffer = grow_destination;
    job.dest.pub.term_destination = finish_destination;
    job.pixels = pixels;
    job.stride = stride;
    job.width = width;
    job.height = height;
    job.icc = icc;
    job.icc_length = icc_length;
    job.exif = exif;
    job.exif_length = exif_length;
    job.quality = quality;
    result = run_encode(&job);
    if (result.status != JPEG_CODEC_OK) {
        free(job.dest.buffer);
        return result;
    }
    *output = job.dest.buffer;
    *output_size = job.dest.size;
    return result;
}
