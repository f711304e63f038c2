#include "TJPEGImage.h"

#include "errors.h"
#include "exif_orientation.h"
#include "files.h"
#include "jpeg_codec.h"
#include "jpeg_messages.h"
#include "jpeg_rows.h"
#include "mapped_file.h"
#include "memcheck.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace redumiro {

namespace {

struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};
using MallocBuffer = std::unique_ptr<unsigned char, FreeDeleter>;


[[noreturn]] void ThrowTooManyScans()
{
    throw EJPEGError(0, "La foto está dañada: tiene más de " + std::to_string(JPEG_CODEC_MAX_SCANS) +
                            " pasadas de imagen");
}

void ThrowOnFailure(const jpeg_codec_result& result)
{
    switch (result.status) {
    case JPEG_CODEC_OK:
        return;
    case JPEG_CODEC_LIBJPEG_ERROR:
        throw EJPEGError(result.code, JpegErrorMessage(result.code));
    case JPEG_CODEC_NO_MEMORY:
        throw EOutOfMemory();
    case JPEG_CODEC_TOO_MANY_SCANS:
        ThrowTooManyScans();
    case JPEG_CODEC_TARGET_MISMATCH:
        // The file is read where it lies on disk: another program rewrote it since it was loaded.
        throw EJPEGError(0, "El archivo cambió mientras se leía la foto");
    case JPEG_CODEC_STOPPED:
        break;
    }
    throw std::logic_error("JPEG decoder produced a layout other than the one prepared");
}


jpeg_codec_header ReadHeader(std::span<const std::uint8_t> data, bool wantMetadata)
{
    jpeg_codec_header header{};
    ThrowOnFailure(jpeg_codec_read_header(data.data(), data.size(), wantMetadata ? 1 : 0, &header));
    return header;
}

std::string PictureSize(int width, int height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " píxeles";
}

// What the header and the scans read ahead show cannot be decoded, refused at load so that no
// road allocates or decodes anything for it: a picture over the size cap; more scans than any
// photo has; a file whose coded data is too little for its picture (a few hundred bytes claiming
// 46000 x 46000 pixels would cost seconds of decoding made-up rows); scans that would make the
// decoder pass over the picture more often than their data pays for (jpeg_codec.c gives the
// figures and the reasoning). The cap is the one every decoding road applies to the picture as
// the decoder writes it and to the decoder's whole-picture buffer; a road that needs more
// refuses it when it decodes.
void RefuseUndecodable(const jpeg_codec_header& header, std::size_t fileBytes, int width, int height)
{
    const TPixelFormat format = header.components == 1 ? TPixelFormat::pf8bit : TPixelFormat::pf24bit;
    const std::uint64_t pixels = static_cast<std::uint64_t>(BitmapStride(header.width, format)) *
                                 static_cast<std::uint64_t>(header.height);
    RefusePictureOverCap(width, height, std::max<std::uint64_t>(pixels, header.coefficient_bytes));
    if (header.scans > JPEG_CODEC_MAX_SCANS)
        ThrowTooManyScans();
    if (header.scan_bytes < header.least_scan_bits / 8 + (header.least_scan_bits % 8 != 0))
        throw EJPEGError(0, "La foto está incompleta o dañada: en " + std::to_string(fileBytes) +
                                " bytes no cabe una foto de " + PictureSize(width, height));
    if (header.scan_coefficients > header.most_scan_coefficients)
        throw EJPEGError(0, "La foto está incompleta o dañada: en " + std::to_string(fileBytes) +
                                " bytes no caben " + std::to_string(header.scans) +
                                " pasadas de imagen de " + PictureSize(width, height));
}

// Passes libjpeg's requests for batches on to a TRowBatches. An exception must not cross the C
// frames of libjpeg: it is kept here, the decoding stops, and it is raised again afterwards.
struct TSinkBridge {
    TRowBatches* target;
    std::exception_ptr failure;

    static unsigned char* NextBatch(void* context, int rows) noexcept
    {
        auto* bridge = static_cast<TSinkBridge*>(context);
        try {
            return bridge->target->NextBatch(rows);
        } catch (...) {
            bridge->failure = std::current_exception();
            return nullptr;
        }
    }
};

} // namespace


std::vector<TPaletteEntry> GreyPalette(const std::uint8_t* levels, std::size_t count)
{
    std::vector<TPaletteEntry> palette;
    palette.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        palette.push_back({levels[i], levels[i], levels[i]});
    return palette;
}

void TJPEGImage::LoadFromFile(const std::string& path)
{
    LoadFromFile(std::make_shared<const TMappedFile>(path));
}

void TJPEGImage::LoadFromFile(std::shared_ptr<const TMappedFile> file)
{
    const std::span<const std::uint8_t> bytes = file->Bytes();
    LoadFromShared(std::move(file), bytes);
}

void TJPEGImage::LoadFromShared(std::shared_ptr<const void> owner, std::span<const std::uint8_t> data)
{
    TakeHeader(data);
    owner_ = std::move(owner);
    shared_ = data;
    data_ = {};
}

void TJPEGImage::LoadFromMemory(std::vector<std::uint8_t> data)
{
    TakeHeader(data);
    data_ = std::move(data);
    owner_.reset();
    shared_ = {};
}

std::span<const std::uint8_t> TJPEGImage::Data() const
{
    return owner_ ? shared_ : std::span<const std::uint8_t>(data_);
}

// Reads what the header says; nothing of the image changes unless all of it succeeds.
void TJPEGImage::TakeHeader(std::span<const std::uint8_t> data)
{
    const jpeg_codec_header header = ReadHeader(data, true);
    const MallocBuffer icc(header.icc);
    const MallocBuffer exif(header.exif);
    const int orientation = ExifOrientation(exif.get(), header.exif_length);
    const bool swap = OrientationSwapsAxes(orientation);
    RefuseUndecodable(header, data.size(), swap ? header.height : header.width, swap ? header.width : header.height);
    std::vector<std::uint8_t> profile(icc.get(), icc.get() + header.icc_length);
    std::vector<std::uint8_t> block(exif.get(), exif.get() + header.exif_length);

    width_ = swap ? header.height : header.width;
    height_ = swap ? header.width : header.height;
    orientation_ = orientation;
    stored_ = {header.width, header.height, header.components == 1};
    coefficientBytes_ = header.coefficient_bytes;
    icc_ = std::move(profile);
    exif_ = std::move(block);
}

TPictureData TJPEGImage::AssignTo(TBitmap& bitmap) const
{
    return DecodeUpright(*this, bitmap, 1, TGreyPicture::palette);
}

TStoredLayout TJPEGImage::StoredLayout() const
{
    return stored_;
}

TPictureData TJPEGImage::DecodeRows(TRowBatches& target, std::size_t stride, std::vector<std::uint8_t>* greys) const
{
    jpeg_codec_picture picture{};
    picture.width = stored_.width;
    picture.height = stored_.height;
    picture.indexed = stored_.indexed ? 1 : 0;

    // The palette is known only once decoding has started: the first batch request brings it.
    struct TWithPalette : TRowBatches {
        TRowBatches& target;
        const jpeg_codec_picture& picture;
        std::vector<std::uint8_t>* greys;
        TWithPalette(TRowBatches& t, const jpeg_codec_picture& p, std::vector<std::uint8_t>* g)
            : target(t), picture(p), greys(g) {}
        std::uint8_t* NextBatch(int rows) override
        {
            if (rows == 0 && greys && picture.indexed)
                greys->assign(picture.palette, picture.palette + picture.palette_size);
            return target.NextBatch(rows);
        }
    } withPalette(target, picture, greys);

    TSinkBridge bridge{&withPalette, nullptr};
    jpeg_codec_sink sink{};
    sink.next_batch = &TSinkBridge::NextBatch;
    sink.context = &bridge;
    sink.stride = stride;
    const jpeg_codec_result result = jpeg_codec_decode_rows(Data().data(), Data().size(), &picture, &sink);
    if (bridge.failure)
        std::rethrow_exception(bridge.failure);
    if (result.status == JPEG_CODEC_STOPPED)
        return TPictureData::whole;
    ThrowOnFailure(result);
    return picture.data_ended_early ? TPictureData::cutShort : TPictureData::whole;
}

void TJPEGImage::Assign(const TBitmap& bitmap)
{
    TBitmap copy = bitmap;
    copy.SetPixelFormat(TPixelFormat::pf24bit);
    picture_ = std::move(copy);
}

void TJPEGImage::SetCompressionQuality(int quality)
{
    assert(quality >= kLeastJpegQuality && quality <= kMostJpegQuality);
    quality_ = quality;
}

std::vector<std::uint8_t> TJPEGImage::SaveToMemory() const
{
    return EncodeJpeg(picture_, quality_, icc_, exifPayload_);
}

void TJPEGImage::SaveToFile(const std::string& path, const WriteOptions& options) const
{
    const std::vector<std::uint8_t> encoded = SaveToMemory();
    WriteFileSafely(path, encoded.data(), encoded.size(), options);
}

} // namespace redumiro
