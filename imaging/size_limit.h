// A copy's JPEG file under a file-size limit: the highest quality, not above the one chosen,
// whose whole file fits.
#pragma once

#include "JpegEncoder.h"
#include "TJPEGImage.h"
#include "errors.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace redumiro {

// A bisection over the qualities 1 to 100 never needs more encodes than this (2^7 > 100 + 1
// outcomes: one of the hundred qualities, or none).
inline constexpr int kMostLimitEncodes = 7;

// No limit: the file is written at the chosen quality whatever its size.
inline constexpr std::uint64_t kNoSizeLimit = 0;

// A copy's file and how it was found.
struct TLimitedJpeg {
    std::vector<std::uint8_t> data;  // the whole file
    int quality = 0;                 // the quality it was encoded at
    int encodes = 0;                 // the encodes the search made, this one included
};

// Even quality 1 gives a file over the limit. The message gives both sizes (FormatFileSize, or
// both in bytes when they would read the same) and names no photo (the caller adds the name):
// "La foto no cabe en 200 kB: a calidad 1 ocupa 245,1 kB".
class EFileSizeLimit : public Exception {
public:
    EFileSizeLimit(std::uint64_t limit, std::uint64_t leastSize);
    std::uint64_t Limit() const { return limit_; }
    std::uint64_t LeastSize() const { return leastSize_; }  // the file's size at quality 1

private:
    std::uint64_t limit_;
    std::uint64_t leastSize_;
};

// The whole file at a quality from 1 to 100.
using TEncodeAt = std::function<std::vector<std::uint8_t>(int quality)>;

// The file at `quality` (1 to 100, asserted) when `limit` is kNoSizeLimit: one encode, the very
// file encodeAt(quality) gives. Otherwise the file at the highest quality up to `quality` whose
// whole size is at most `limit` bytes, found by bisection, deterministic (the same encoder gives
// the same file) and in memory:
//
//   fits = 0, tooLarge = quality + 1 (neither encoded: the bounds of what is left to try);
//   while tooLarge - fits > 1: q = (fits + tooLarge) / 2, encoded; fits = q when its file is at
//   most `limit` bytes, else tooLarge = q;
//   the answer is `fits`, with the file its encode gave.
//
// That takes at most ceil(log2(quality + 1)) encodes, so never more than kMostLimitEncodes, also
// when the chosen quality fits. (Trying the chosen quality first would spare encodes when it
// fits, but for qualities above 64 could take eight in all when it does not.)
//
// The search assumes that a lower quality never gives a larger file. For libjpeg's scaled tables
// that holds nearly always, but not strictly: neighbouring qualities may give files a few bytes
// apart either way. Whatever the sizes do, these hold: the file returned is the one encoded at
// the quality returned, and it was measured to fit; unless that quality is `quality`, the quality
// one above it was encoded and measured not to fit; and EFileSizeLimit is raised only when
// quality 1 itself was encoded and measured not to fit. When sizes go up and down, a quality
// further above the answer might also fit; the search does not look for it.
TLimitedJpeg EncodeWithinLimit(int quality, std::uint64_t limit, const TEncodeAt& encodeAt);

// The same with `image`'s picture, ICC profile and EXIF payload, its CompressionQuality as the
// chosen quality; the size counts the whole file, EXIF and ICC segments included. On return the
// image's CompressionQuality is the quality found, so that saving it again writes the same file;
// on failure it is left as it was. EJPEGError as SaveToMemory raises it.
TLimitedJpeg EncodeWithinLimit(TJPEGImage& image, std::uint64_t limit);
TLimitedJpeg EncodeWithinLimit(TJpegEncoder& encoder, std::uint64_t limit);

} // namespace redumiro
