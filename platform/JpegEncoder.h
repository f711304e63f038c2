// The writing half of the JPEG road: a 24-bit picture, a quality, an ICC profile and an EXIF
// payload in, a JPEG file's bytes out. Every copy the program writes, whatever kind of photo it
// came from, is encoded here.
#pragma once

#include "TBitmap.h"
#include "files.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace redumiro {

// libjpeg's quality scale, and the quality every copy is written at unless the person chooses
// another.
inline constexpr int kLeastJpegQuality = 1;
inline constexpr int kMostJpegQuality = 100;
inline constexpr int kDefaultJpegQuality = 90;

// `picture` (24 bits) as a three-component JPEG with jpeg_set_defaults, `quality`,
// baseline-compatible tables and no progressive scans; `icc` in APP2 segments when not empty;
// `exifPayload` ("Exif\0\0" included, at most 65533 bytes) as APP1 right after SOI in place of
// the JFIF segment when not empty. A picture with a zero dimension gives no bytes. Codec errors
// raise EJPEGError, a failed allocation EOutOfMemory.
std::vector<std::uint8_t> EncodeJpeg(const TBitmap& picture, int quality, std::span<const std::uint8_t> icc,
                                     std::span<const std::uint8_t> exifPayload);

// What a copy is written from: the picture, the quality, the ICC profile and the EXIF payload.
// It only writes; reading a photo is the readers' (PhotoReader.h).
class TJpegEncoder {
public:
    // Takes `bitmap` for writing, converted to 24 bits: a copy, or the bitmap itself when moved.
    void Assign(const TBitmap& bitmap);
    void Assign(TBitmap&& bitmap);
    const TBitmap& Picture() const { return picture_; }

    // The ICC profile to embed; empty (the default) embeds none.
    const std::vector<std::uint8_t>& IccProfile() const { return icc_; }
    void SetIccProfile(std::vector<std::uint8_t> icc) { icc_ = std::move(icc); }
    // The APP1 payload to write, as EncodeJpeg takes it; empty (the default) writes none.
    const std::vector<std::uint8_t>& ExifPayload() const { return exifPayload_; }
    void SetExifPayload(std::vector<std::uint8_t> payload) { exifPayload_ = std::move(payload); }

    // kLeastJpegQuality to kMostJpegQuality (asserted); kDefaultJpegQuality unless set.
    int CompressionQuality() const { return quality_; }
    void SetCompressionQuality(int quality);

    std::vector<std::uint8_t> SaveToMemory() const;  // EJPEGError, EOutOfMemory
    // Written safely (WriteFileSafely, with `options`).
    void SaveToFile(const std::string& path, const WriteOptions& options = {}) const;  // EInOutError, EJPEGError

private:
    TBitmap picture_;
    std::vector<std::uint8_t> icc_;
    std::vector<std::uint8_t> exifPayload_;
    int quality_ = kDefaultJpegQuality;
};

} // namespace redumiro
