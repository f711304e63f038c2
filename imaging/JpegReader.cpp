// JPEG behind the common reader: TJPEGImage's loading and jpeg_rows' one decoding road (ring,
// helper thread, grey levels through their palette, upright placement), unchanged.
#include "TJPEGImage.h"
#include "jpeg_rows.h"
#include "readers.h"

namespace redumiro {

namespace {

class TJpegReader final : public TPhotoReader {
public:
    explicit TJpegReader(TPhotoSource source)
    {
        // TJPEGImage keeps bytes of its own; taking the mapping as it is waits for its loading
        // to take a TPhotoSource.
        const std::span<const std::uint8_t> bytes = source.Bytes();
        jpeg_.LoadFromMemory(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        info_.format = TPhotoFormat::jpeg;
        info_.orientation = jpeg_.Orientation();
        info_.storedWidth = jpeg_.StoredLayout().width;
        info_.storedHeight = jpeg_.StoredLayout().height;
        SetUprightSize(info_);
        info_.icc = jpeg_.IccProfile();
        info_.exif = TiffOfExifBlock(jpeg_.ExifBlock());
    }

    void ReadStoredRows(const TRowConsumer& take, int threads) override { StreamRows(jpeg_, threads, take); }

    void Decode(TBitmap& upright, int threads) override
    {
        DecodeUpright(jpeg_, upright, threads, TGreyPicture::colours);
    }

    std::uint64_t DecoderBytes() const override
    {
        // The whole-picture coefficients of a progressive file and the ring of rows.
        return jpeg_.DecoderBufferBytes() + 64 * BitmapStride(info_.storedWidth, TPixelFormat::pf24bit);
    }

    void ReleaseData() override { jpeg_ = TJPEGImage(); }

private:
    TJPEGImage jpeg_;
};

} // namespace

std::unique_ptr<TPhotoReader> OpenJpeg(TPhotoSource source)
{
    return std::make_unique<TJpegReader>(std::move(source));
}

} // namespace redumiro
