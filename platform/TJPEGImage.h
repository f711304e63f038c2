// JPEG image object over libjpeg: loads a file's compressed data, decodes it to a TBitmap and
// encodes a TBitmap with the program's fixed settings.
#pragma once

#include "JpegEncoder.h"
#include "TBitmap.h"
#include "files.h"
#include "memcheck.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace redumiro {

class TMappedFile;

// The picture as the decoder writes it: before any EXIF turn, so width and height as stored.
struct TStoredLayout {
    int width = 0;
    int height = 0;
    bool indexed = false;  // one-component data: one palette index per pixel, else blue-green-red
};

// Receives decoded rows batch by batch (TJPEGImage::DecodeRows).
class TRowBatches {
public:
    virtual ~TRowBatches() = default;
    // `rows` rows were written into the batch returned last (0 on the first call, made once
    // the palette is known). Returns where the next batch goes, or nullptr to stop decoding.
    // May throw: the exception leaves DecodeRows once libjpeg is out of the way.
    virtual std::uint8_t* NextBatch(int rows) = 0;
};


// What a decoded picture holds: the whole of the file's picture, or, when the data ended before
// the decoder was done with it (a file cut short, or cut while it was read), only what the data
// held, the rest made up by the decoder (flat).
enum class TPictureData { whole, cutShort };

// The palette of a grey picture decoded to 8 bits: each of its levels as equal red, green and
// blue (DecodeRows hands over the levels).
std::vector<TPaletteEntry> GreyPalette(const std::uint8_t* levels, std::size_t count);

// Reading: LoadFromFile keeps the compressed data (the file mapped, not copied: TMappedFile) and
// reads only the header. Width() and Height() are the picture upright: an EXIF orientation that
// swaps the axes (5 to 8) swaps them. Decoding (AssignTo) runs at full scale with libjpeg's
// default DCT method, fancy upsampling and block smoothing on; colour photos (YCbCr, RGB, CMYK,
// YCCK) become 24-bit bitmaps, a one-component photo goes through libjpeg's colour quantisation
// with 236 colours into an 8-bit palette bitmap. The EXIF orientation is applied to the decoded
// pixels, each row going to its upright place as it is decoded (a turned photo is held once).
// AssignTo is DecodeUpright on the calling thread (jpeg_rows.h, the one decoding road).
//
// Errors: codec errors raise EJPEGError whose message says in plain Spanish what is wrong,
// followed by the codec's number ("El archivo no es una foto JPEG (JPEG error #53)",
// jpeg_messages.h); codec warnings, such as data that ends early, are ignored and the picture is
// used as decoded (data that ends early included: DecodeRows and the decoding road say so).
// Refused at load, before anything is decoded: a picture over the size cap (EPictureTooLarge "La
// foto es demasiado grande: <w> x <h> píxeles"); a file with more scans than any photo has
// (JPEG_CODEC_MAX_SCANS, counted ahead in the data; EJPEGError); a file with fewer bytes of coded
// data before its end marker than its picture needs, or with scans that would pass over the
// picture more often than their data pays for (EJPEGError, "La foto está incompleta o dañada:
// ..."; the bounds are jpeg_codec.h's). A picture too large for the memory available raises
// EOutOfMemory before any large allocation (the decoding road's check). Messages name no file:
// the caller adds it.
//
// Writing: Assign copies a bitmap (converted to 24 bits); SaveToFile encodes it with EncodeJpeg
// (JpegEncoder.h) at the compression quality (90 unless set), carrying the ICC profile (the one
// loaded, or the one set with SetIccProfile) and the EXIF payload set with SetExifPayload. The
// file is written safely (WriteFileSafely, with `options`). A picture with a zero dimension has
// empty JPEG data. Code that only writes takes TJpegEncoder instead.
class TJPEGImage {
public:
    void LoadFromFile(const std::string& path);            // EInOutError, EJPEGError, EPictureTooLarge
    // The same from a file already open and mapped: the photo is never looked up by its path
    // again, so what is decoded is the file the caller examined.
    void LoadFromFile(std::shared_ptr<const TMappedFile> file);  // EJPEGError, EPictureTooLarge
    void LoadFromMemory(std::vector<std::uint8_t> data);   // EJPEGError, EPictureTooLarge
    // The same from bytes that `owner` keeps alive (a mapping, a buffer shared with others):
    // nothing is copied.
    void LoadFromShared(std::shared_ptr<const void> owner, std::span<const std::uint8_t> data);  // as LoadFromMemory

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return Data().empty(); }

    // EXIF orientation tag of the loaded data (1 to 8); 1 when missing, broken or out of range.
    int Orientation() const { return orientation_; }
    // ICC profile of the loaded data, or the one to embed when saving; empty when none.
    const std::vector<std::uint8_t>& IccProfile() const { return icc_; }
    void SetIccProfile(std::vector<std::uint8_t> icc) { icc_ = std::move(icc); }
    // EXIF block of the loaded data: the payload of its first APP1 segment that starts with
    // "Exif\0\0", that header included; empty when none. Never written again as it is: saving
    // writes only what SetExifPayload gave.
    const std::vector<std::uint8_t>& ExifBlock() const { return exif_; }
    // The APP1 payload ("Exif\0\0" included, at most 65533 bytes) to write when saving, right
    // after SOI in place of the JFIF segment; empty (the default) writes none.
    void SetExifPayload(std::vector<std::uint8_t> payload) { exifPayload_ = std::move(payload); }

    // Decodes the loaded data into `bitmap` (replacing its size, format and pixels). Returns
    // whether the data held the whole picture.
    TPictureData AssignTo(TBitmap& bitmap) const;

    // Layout of the loaded data as stored, read with its header at load (all 0 before a load).
    TStoredLayout StoredLayout() const;
    // Bytes the decoder holds for a whole-picture coefficient buffer (progressive or multi-scan
    // data), 0 when it decodes in one pass.
    std::uint64_t DecoderBufferBytes() const { return coefficientBytes_; }
    // The decoding road's first step (jpeg_rows.h builds on it; nothing else should call it):
    // decodes the loaded data as stored, without the EXIF turn, into `target`'s batches of
    // JPEG_CODEC_BATCH_ROWS rows `stride` bytes apart, top row first, with the settings of
    // AssignTo. For indexed data `greys` (when given) receives the palette's grey levels before
    // the first row. Returns whether the data held the whole picture (when `target` stops the
    // decoding: `whole`). Checks no memory: the road does that once, before it allocates the
    // rows.
    TPictureData DecodeRows(TRowBatches& target, std::size_t stride, std::vector<std::uint8_t>* greys = nullptr) const;

    // Takes a copy of `bitmap` for writing.
    void Assign(const TBitmap& bitmap);
    // The quality of SaveToMemory and SaveToFile, kLeastJpegQuality to kMostJpegQuality
    // (asserted); kDefaultJpegQuality unless set.
    int CompressionQuality() const { return quality_; }
    void SetCompressionQuality(int quality);
    std::vector<std::uint8_t> SaveToMemory() const;        // EJPEGError
    void SaveToFile(const std::string& path, const WriteOptions& options = {}) const;  // EInOutError, EJPEGError

    // Compressed data as loaded.
    std::span<const std::uint8_t> Data() const;

private:
    void TakeHeader(std::span<const std::uint8_t> data);
    std::shared_ptr<const void> owner_;        // keeps LoadFromFile's and LoadFromShared's bytes
    std::span<const std::uint8_t> shared_;     // those bytes
    std::vector<std::uint8_t> data_;           // LoadFromMemory's
    int width_ = 0;
    int height_ = 0;
    int orientation_ = 1;
    TStoredLayout stored_;              // as the header gives it, before the EXIF turn
    std::uint64_t coefficientBytes_ = 0;  // the decoder's whole-picture buffer, 0 for one pass
    std::vector<std::uint8_t> icc_;
    std::vector<std::uint8_t> exif_;         // as loaded
    std::vector<std::uint8_t> exifPayload_;  // to write
    TBitmap picture_;  // what Assign gave, for writing
    int quality_ = kDefaultJpegQuality;
};

} // namespace redumiro
