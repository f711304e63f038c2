// One way to read every kind of photo the program takes: the reader for the file's content
// (JPEG, PNG, WebP, or HEIC / HEIF / AVIF) says what the picture is, then hands its rows over or
// decodes it whole, upright, as 24-bit blue-green-red.
//
// How the roads take it (the JPEG image class is split along the same line): the JPEG reader is
// the loading half of TJPEGImage (header, EXIF orientation, ICC profile, rows through
// jpeg_rows' ring and helper thread); the writing half is an encoder of its own (TJpegEncoder,
// JpegEncoder.h) that only takes a bitmap, the ICC profile and the EXIF block to write.
// DecodeAndReduce takes a TPhotoReader and keeps its two roads for every format:
//   - stored upright (Info().orientation == 1) and shrinking: ReadStoredRows straight into the
//     row reducer, so that the photo is never held whole by the program (a JPEG decodes on a
//     helper thread meanwhile; the other formats hand the rows of the picture their library
//     decoded);
//   - otherwise: Decode into the upright picture, ReleaseData, then ReduceBitmap.
// The file road opens the photo once (TMappedFile from its descriptor) and gives that mapping
// here: nothing below opens a path.
#pragma once

#include "PhotoFormat.h"
#include "TBitmap.h"
#include "jpeg_rows.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace redumiro {

class TMappedFile;

// A photo's bytes and whatever keeps them alive: a mapped file, or bytes in memory.
class TPhotoSource {
public:
    explicit TPhotoSource(std::shared_ptr<const TMappedFile> file);
    explicit TPhotoSource(std::vector<std::uint8_t> bytes);

    std::span<const std::uint8_t> Bytes() const { return bytes_; }
    // What keeps the bytes alive, for a decoder that holds on to them itself.
    const std::shared_ptr<const void>& Owner() const { return owner_; }

private:
    std::shared_ptr<const void> owner_;
    std::span<const std::uint8_t> bytes_;
};

// What a reader knows once it is open.
struct TPhotoInfo {
    TPhotoFormat format = TPhotoFormat::unknown;
    // The picture upright, as Decode gives it.
    int width = 0;
    int height = 0;
    // The rows as ReadStoredRows hands them: before the EXIF turn of `orientation`.
    int storedWidth = 0;
    int storedHeight = 0;
    // The EXIF orientation (1 to 8) that turns the stored rows upright; 1 when the file has none,
    // and always 1 for HEIF, whose own turn, mirror and crop (irot, imir, clap) libheif applies
    // while decoding: an EXIF orientation inside a HEIF file describes the coded picture before
    // those, and applying it again would turn the photo twice.
    int orientation = 1;
    // ICC profile to carry into the copy: the file's own (JPEG APP2, PNG iCCP, WebP ICCP, HEIF
    // prof / rICC), or for a HEIF that describes its colours only by nclx primaries other than
    // sRGB's, an equivalent one made for it (nclx_profile.h). Empty when none.
    std::vector<std::uint8_t> icc;
    // The EXIF block as TIFF bytes ("II*\0" or "MM\0*" first), without the "Exif\0\0" of JPEG's
    // APP1; empty when the file has none.
    std::vector<std::uint8_t> exif;
    // The picture is one of several: the first frame of an animation, the primary image of a
    // HEIF sequence or collection.
    bool firstOfSeveral = false;
};

// The reader of one open photo. Rows are always blue-green-red, 8 bits a sample, with these
// rules for every format:
//   - deeper samples (10- and 12-bit HEIF and AVIF, 16-bit PNG) by ScaleSample: round(v x 255 /
//     (2^bits - 1)), which has no ties;
//   - transparency laid over white by OverWhite: round(255 x (c a + max (max - a)) / max^2);
//   - grey keeps its exact levels: blue = green = red = the grey value (no palette);
//   - an animation gives its first frame, a HEIF file its primary image.
class TPhotoReader {
public:
    virtual ~TPhotoReader() = default;
    TPhotoReader(const TPhotoReader&) = delete;
    TPhotoReader& operator=(const TPhotoReader&) = delete;

    const TPhotoInfo& Info() const { return info_; }

    // Decodes the picture and hands its rows as stored (storedWidth pixels each, before the EXIF
    // turn) to `take`, top to bottom, on the calling thread. `threads` as in jpeg_rows.h: 1 keeps
    // the decoding on the calling thread, more lets the library use that many, 0 lets it choose
    // by the machine's cores. Memory is checked first (EPictureTooLarge, EOutOfMemory) against
    // what the decoder holds. Decoder failures raise EPhotoError (EJPEGError for JPEG); errors of
    // `take` come through as they are. Returns whether the data held the whole picture: only a
    // JPEG cut short is decoded as far as its data goes (the rest made up flat by libjpeg), the
    // other formats' libraries refuse such a file.
    virtual TPictureData ReadStoredRows(const TRowConsumer& take, int threads) = 0;

    // Decodes the whole picture upright into `upright` (24 bits, Info().width x height): the
    // stored rows go straight to their upright places (TUprightPlacer), so a turned picture is
    // held once. The picture, the decoder's own memory and the rows are checked against the size
    // cap and the memory available before anything is allocated. `upright` is left as it was
    // after an error. Returns as ReadStoredRows.
    virtual TPictureData Decode(TBitmap& upright, int threads);

    // What the decoder holds at most while ReadStoredRows runs, beside the caller's own memory:
    // its decoded picture where it makes one, its buffers.
    virtual std::uint64_t DecoderBytes() const = 0;

    // Lets go of the photo's bytes and the decoder's state (the next Decode or ReadStoredRows
    // fails); the description stays.
    virtual void ReleaseData() = 0;

protected:
    TPhotoReader() = default;
    TPhotoInfo info_;
};

// The reader for `source`'s content (DetectPhotoFormat), open: its header read and Info() filled.
// An empty source raises EPhotoError("El archivo está vacío"), content of no known kind
// EPhotoError(kPhotoUnknown); a damaged header raises what that format's reader raises. Refused
// here already, before anything is decoded or allocated for the picture:
//   - a picture, or the decoder's memory for it, over the size cap (EPictureTooLarge);
//   - a JPEG or PNG too short to hold the picture its header claims (no coding of it can be that
//     small): "La foto está incompleta o dañada: en N bytes no cabe una foto de W x H píxeles";
//   - a HEIF file of more than 1000 items or tile references, whose tiles share coded data
//     beyond its own size, or whose item location table cannot be read (heif_boxes.h).
// Messages name no file: the caller adds it. Errors of each library: "(PNG error: <libpng's
// text>)", "(WebP error <VP8StatusCode>)", "(HEIF error <code>.<subcode>)", and JPEG's "(JPEG
// error #<n>)" at the end of a plain Spanish sentence (photo_messages.h, jpeg_messages.h).
std::unique_ptr<TPhotoReader> OpenPhoto(TPhotoSource source);

// `path` mapped (TMappedFile) and opened: for tools and tests that start from a path.
std::unique_ptr<TPhotoReader> OpenPhotoFile(const std::string& path);

} // namespace redumiro
