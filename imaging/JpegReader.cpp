// JPEG behind the common reader: TJPEGImage's loading and jpeg_rows' one decoding road (ring,
// helper thread, grey levels through their palette, upright placement), unchanged.
#include "TJPEGImage.h"
#include "jpeg_rows.h"
#include "photo_messages.h"
#include "readers.h"

namespace redumiro {

namespace {

class TJpegReader final : public TPhotoReader {
public:
    explicit TJpegReader(TPhotoSource source)
    {
        // The mapping (or buffer) is shared, never copied.
        jpeg_.LoadFromShared(source.Owner(), source.Bytes());
        info_.format = TPhotoFormat::jpeg;
        info_.orientation = jpeg_.Orientation();
        info_.storedWidth = jpeg_.StoredLayout().width;
        info_.storedHeight = jpeg_.StoredLayout().height;
        SetUprightSize(info_);
        info_.icc = jpeg_.IccProfile();
        info_.exif = TiffOfExifBlock(jpeg_.ExifBlock());
    }

    TPictureData ReadStoredRows(const TRowConsumer& take, int threads) override
    {
        if (jpeg_.Empty())
            throw EPhotoError(kPhotoDamaged);
        return StreamRows(jpeg_, threads, take);
    }

    TPictureData Decode(TBitmap& upright, int threads) override
    {
        if (jpeg_.Empty())
            throw EPhotoError(kPhotoDamaged);
        return DecodeUpright(jpeg_, upright, threads, TGreyPicture::colours);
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
