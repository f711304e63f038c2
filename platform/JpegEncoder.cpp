/*
 * Encodes a 24-bit bitmap as JPEG bytes through the C codec, copies the codec's malloc'ed output
 * into a vector and turns each failing status into an exception. TJpegEncoder holds the picture,
 * quality, ICC profile and EXIF payload, and hands them to EncodeJpeg when saving. SaveToFile
 * writes those same bytes through WriteFileSafely.
 */
#include "JpegEncoder.h"

#include "errors.h"
#include "jpeg_codec.h"
#include "jpeg_messages.h"

#include <cassert>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <utility>

namespace redumiro {

namespace {

struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};

} // namespace

std::vector<std::uint8_t> EncodeJpeg(const TBitmap& picture, int quality, std::span<const std::uint8_t> icc,
                                     std::span<const std::uint8_t> exifPayload)
{
    if (picture.Empty())
        return {};
    // The codec is given 24-bit rows only; Assign converts to 24 bits before storing, so pictures
    // set through TJpegEncoder meet this.
    assert(picture.PixelFormat() == TPixelFormat::pf24bit);
    unsigned char* output = nullptr;
    std::size_t size = 0;
    const jpeg_codec_result result =
        jpeg_codec_encode(picture.ScanLine(0), picture.Stride(), picture.Width(), picture.Height(), quality,
                          icc.data(), static_cast<unsigned int>(icc.size()), exifPayload.data(),
                          static_cast<unsigned int>(exifPayload.size()), &output, &size);
    // Taking ownership before the status switch means the codec's buffer is freed with std::free
    // on every path, the throws included.
    const std::unique_ptr<unsigned char, FreeDeleter> owned(output);
    switch (result.status) {
    case JPEG_CODEC_OK:
        // The bytes are copied out, then the owner frees the codec's buffer when the function
        // returns.
        return std::vector<std::uint8_t>(owned.get(), owned.get() + size);
    case JPEG_CODEC_LIBJPEG_ERROR:
        throw EJPEGError(result.code, JpegErrorMessage(result.code));
    case JPEG_CODEC_NO_MEMORY:
        throw EOutOfMemory();
    default:
        break;
    }
    throw std::logic_error("JPEG encoder gave a status of the decoder");
}

void TJpegEncoder::Assign(const TBitmap& bitmap)
{
    TBitmap copy = bitmap;
    Assign(std::move(copy));
}

void TJpegEncoder::Assign(TBitmap&& bitmap)
{
    // The conversion runs before the move, so the const overload converts its own copy and the
    // caller's bitmap is left as it was.
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    picture_ = std::move(bitmap);
}

void TJpegEncoder::SetCompressionQuality(int quality)
{
    assert(quality >= kLeastJpegQuality && quality <= kMostJpegQuality);
    quality_ = quality;
}

std::vector<std::uint8_t> TJpegEncoder::SaveToMemory() const
{
    return EncodeJpeg(picture_, quality_, icc_, exifPayload_);
}

void TJpegEncoder::SaveToFile(const std::string& path, const WriteOptions& options) const
{
    const std::vector<std::uint8_t> encoded = SaveToMemory();
    WriteFileSafely(path, encoded.data(), encoded.size(), options);
}

} // namespace redumiro
