// JPEG image object over libjpeg: loads a file's compressed data, decodes it to a TBitmap and
// encodes a TBitmap with the program's fixed settings.
#pragma once

#include "TBitmap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace redumiro {

// Reading: LoadFromFile keeps the compressed data and reads only the header. Width() and
// Height() are the picture upright: an EXIF orientation that swaps the axes (5 to 8) swaps them.
// Decoding (AssignTo) runs at full scale with libjpeg's default DCT method, fancy upsampling
// and block smoothing on; colour photos (YCbCr, RGB, CMYK, YCCK) become 24-bit bitmaps, a
// one-component photo goes through libjpeg's colour quantisation with 236 colours into an 8-bit
// palette bitmap. The EXIF orientation is applied to the decoded pixels. Codec errors raise
// EJPEGError "JPEG error #<n>"; codec warnings are ignored. A picture too large for the memory
// available raises EOutOfMemory before any large allocation.
//
// Writing: Assign copies a bitmap (converted to 24 bits); SaveToFile encodes it as a
// three-component JPEG with jpeg_set_defaults, quality 90, baseline-compatible tables and no
// progressive scans, carrying the ICC profile set with SetIccProfile. The file is written
// safely (WriteFileSafely). A picture with a zero dimension has empty JPEG data.
class TJPEGImage {
public:
    void LoadFromFile(const std::string& path);            // EInOutError, EJPEGError
    void LoadFromMemory(std::vector<std::uint8_t> data);   // EJPEGError

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return data_.empty(); }

    // EXIF orientation tag of the loaded data (1 to 8); 1 when missing, broken or out of range.
    int Orientation() const { return orientation_; }
    // ICC profile of the loaded data, or the one to embed when saving; empty when none.
    const std::vector<std::uint8_t>& IccProfile() const { return icc_; }
    void SetIccProfile(std::vector<std::uint8_t> icc) { icc_ = std::move(icc); }

    // Decodes the loaded data into `bitmap` (replacing its size, format and pixels).
    void AssignTo(TBitmap& bitmap) const;

    // Takes a copy of `bitmap` for writing.
    void Assign(const TBitmap& bitmap);
    std::vector<std::uint8_t> SaveToMemory() const;        // EJPEGError
    void SaveToFile(const std::string& path) const;        // EInOutError, EJPEGError

    // Compressed data as loaded.
    const std::vector<std::uint8_t>& Data() const { return data_; }

private:
    std::vector<std::uint8_t> data_;
    int width_ = 0;
    int height_ = 0;
    int orientation_ = 1;
    std::vector<std::uint8_t> icc_;
    TBitmap picture_;  // what Assign gave, for writing
};

} // namespace redumiro
