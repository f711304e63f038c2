/*
 * Finds the highest JPEG quality, up to the chosen one, whose whole file fits a byte limit, by
 * bisecting over qualities with a caller-given encode function. EFileSizeLimit carries the limit
 * and the size at the least quality when nothing fits. The image adapters point that encode
 * function at the image's own quality setter and SaveToMemory. They leave the image set to the
 * quality found, or restore its original quality on an exception.
 */
#include "size_limit.h"

#include "file_size.h"

#include <cassert>
#include <string>
#include <utility>

namespace redumiro {

namespace {

// Both sizes in the file manager's units, or both in bytes where those would read the same.
std::string TooLargeMessage(std::uint64_t limit, std::uint64_t leastSize)
{
    std::string shownLimit = FormatFileSize(limit);
    std::string shownSize = FormatFileSize(leastSize);
    // If both sizes round to the same shown text, the message would not show why the file fails,
    // so both are given in exact bytes instead.
    if (shownLimit == shownSize) {
        shownLimit = std::to_string(limit) + " bytes";
        shownSize = std::to_string(leastSize) + " bytes";
    }
    return "La foto no cabe en " + shownLimit + ": a calidad " + std::to_string(kLeastJpegQuality) + " ocupa " +
           shownSize;
}

} // namespace

EFileSizeLimit::EFileSizeLimit(std::uint64_t limit, std::uint64_t leastSize)
    : Exception(TooLargeMessage(limit, leastSize)), limit_(limit), leastSize_(leastSize)
{
}

TLimitedJpeg EncodeWithinLimit(int quality, std::uint64_t limit, const TEncodeAt& encodeAt)
{
    assert(quality >= kLeastJpegQuality && quality <= kMostJpegQuality);
    // No search is made: encodes is 1 and the file is returned whatever its size.
    if (limit == kNoSizeLimit)
        return {encodeAt(quality), quality, 1};
    TLimitedJpeg found;
    int fits = kLeastJpegQuality - 1;
    int tooLarge = quality + 1;
    std::uint64_t leastSize = 0;
    while (tooLarge - fits > 1) {
        // Example, chosen quality 90: the first try is 45. If it fits, the next is 68; if not, the
        // next is 22. The interval roughly halves with each encode.
        const int middle = (fits + tooLarge) / 2;
        std::vector<std::uint8_t> data = encodeAt(middle);
        ++found.encodes;
        if (data.size() <= limit) {
            fits = middle;
            // fits only rises, so the data kept is always the encode at the current fits.
            found.data = std::move(data);
        } else {
            tooLarge = middle;
            leastSize = data.size();  // the last one too large is quality 1 when none fits
        }
    }
    if (fits < kLeastJpegQuality)
        throw EFileSizeLimit(limit, leastSize);
    found.quality = fits;
    return found;
}

namespace {

// TJPEGImage and TJpegEncoder alike: the quality is tried on the image itself.
template <class Image>
TLimitedJpeg EncodeImageWithinLimit(Image& image, std::uint64_t limit)
{
    // Kept so an exception can put the image back as it was.
    const int chosen = image.CompressionQuality();
    try {
        TLimitedJpeg found = EncodeWithinLimit(chosen, limit, [&image](int quality) {
            image.SetCompressionQuality(quality);
            return image.SaveToMemory();
        });
        // The last encode may have been a quality that did not fit, so the quality is set again to
        // make a later save write the returned file.
        image.SetCompressionQuality(found.quality);
        return found;
    } catch (...) {
        image.SetCompressionQuality(chosen);
        throw;
    }
}

} // namespace

TLimitedJpeg EncodeWithinLimit(TJPEGImage& image, std::uint64_t limit)
{
    return EncodeImageWithinLimit(image, limit);
}

TLimitedJpeg EncodeWithinLimit(TJpegEncoder& encoder, std::uint64_t limit)
{
    return EncodeImageWithinLimit(encoder, limit);
}

} // namespace redumiro
