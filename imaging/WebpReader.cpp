// WebP through libwebp: lossy and lossless, with or without alpha, still or animated (the first
// frame, on a transparent canvas as an animation starts, hence white where it leaves the canvas
// uncovered). ICC profile and EXIF block from the ICCP and EXIF chunks; the EXIF orientation is
// honoured.
#include "HugePages.h"
#include "jpeg_rows.h"
#include "memcheck.h"
#include "photo_messages.h"
#include "readers.h"
#include "samples.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace redumiro {

namespace {

struct TDemuxDeleter {
    void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};
using TDemux = std::unique_ptr<WebPDemuxer, TDemuxDeleter>;

// The container parsed whole, or the status that says why not: data cut short, or broken.
TDemux Demux(std::span<const std::uint8_t> bytes)
{
    const WebPData data{bytes.data(), bytes.size()};
    TDemux demux(WebPDemux(&data));
    if (demux)
        return demux;
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    TDemux partial(WebPDemuxPartial(&data, &state));
    throw EPhotoError(WebpErrorMessage(partial && state != WEBP_DEMUX_PARSE_ERROR ? VP8_STATUS_NOT_ENOUGH_DATA
                                                                                  : VP8_STATUS_BITSTREAM_ERROR));
}

std::vector<std::uint8_t> Chunk(WebPDemuxer* demux, const char* fourcc)
{
    WebPChunkIterator chunk;
    if (!WebPDemuxGetChunk(demux, fourcc, 1, &chunk))
        return {};
    std::vector<std::uint8_t> bytes(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
    return bytes;
}

// The first frame and where it lies on the canvas.
struct TFrame {
    std::span<const std::uint8_t> coded;
    int x = 0, y = 0, width = 0, height = 0;
    bool alpha = false;
    bool lossless = false;
};

class TWebpReader final : public TPhotoReader {
public:
    explicit TWebpReader(TPhotoSource source) : source_(std::move(source))
    {
        const std::span<const std::uint8_t> bytes = source_->Bytes();
        WebPBitstreamFeatures features;
        const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
        if (status != VP8_STATUS_OK)
            throw EPhotoError(WebpErrorMessage(status));
        demux_ = Demux(bytes);
        info_.format = TPhotoFormat::webp;
        info_.storedWidth = static_cast<int>(WebPDemuxGetI(demux_.get(), WEBP_FF_CANVAS_WIDTH));
        info_.storedHeight = static_cast<int>(WebPDemuxGetI(demux_.get(), WEBP_FF_CANVAS_HEIGHT));
        info_.firstOfSeveral = WebPDemuxGetI(demux_.get(), WEBP_FF_FRAME_COUNT) > 1;
        info_.icc = Chunk(demux_.get(), "ICCP");
        info_.exif = TiffOfExifBlock(Chunk(demux_.get(), "EXIF"));
        info_.orientation = OrientationOfTiff(info_.exif);
        SetUprightSize(info_);
        frame_ = FirstFrame();
        RefusePictureOverCap(info_.width, info_.height,
                             std::max(PictureBytes(info_.width, info_.height), DecoderBytes()));
    }

    TPictureData ReadStoredRows(const TRowConsumer& take, int threads) override
    {
        if (!demux_)
            throw EPhotoError(kPhotoDamaged);
        RefusePictureIfTooLarge(info_.width, info_.height, DecoderBytes());
        const int channels = frame_.alpha ? 4 : 3;
        const std::size_t frameStride = static_cast<std::size_t>(frame_.width) * static_cast<std::size_t>(channels);
        std::vector<std::uint8_t, THugePages<std::uint8_t>> decoded(frameStride * static_cast<std::size_t>(frame_.height));
        DecodeFrame(decoded.data(), decoded.size(), static_cast<int>(frameStride), DecoderOnHelperThread(threads));

        // Opaque rows come from libwebp in blue-green-red already; with alpha they are laid over
        // white. Canvas pixels the frame leaves uncovered are transparent, so white.
        const TSampleConverter converter(TSampleLayout{.channels = channels});
        const bool covers = frame_.x == 0 && frame_.y == 0 && frame_.width == info_.storedWidth &&
                            frame_.height == info_.storedHeight;
        std::vector<std::uint8_t> row(covers && !frame_.alpha ? 0 : 3 * static_cast<std::size_t>(info_.storedWidth), 255);
        for (int y = 0; y < info_.storedHeight; ++y) {
            const bool inFrame = y >= frame_.y && y < frame_.y + frame_.height;
            const std::uint8_t* frameRow = inFrame ? decoded.data() + frameStride * static_cast<std::size_t>(y - frame_.y) : nullptr;
            if (row.empty()) {
                take(frameRow, y);
                continue;
            }
            std::fill(row.begin(), row.end(), 255);
            if (inFrame) {
                std::uint8_t* at = row.data() + 3 * static_cast<std::size_t>(frame_.x);
                if (frame_.alpha)
                    converter.Convert(frameRow, frame_.width, at);
                else
                    std::memcpy(at, frameRow, 3 * static_cast<std::size_t>(frame_.width));
            }
            take(row.data(), y);
        }
        return TPictureData::whole;
    }

    std::uint64_t DecoderBytes() const override
    {
        // The decoded frame, libwebp's own picture (a lossless one holds four bytes a pixel beside
        // the output, a lossy one with alpha its alpha plane, a lossy one without only a few
        // rows), the canvas row.
        const std::uint64_t pixels = static_cast<std::uint64_t>(frame_.width) * static_cast<std::uint64_t>(frame_.height);
        const std::uint64_t own = frame_.lossless ? 4 * pixels : frame_.alpha ? pixels : 0;
        return pixels * (frame_.alpha ? 4 : 3) + own + 3 * static_cast<std::uint64_t>(info_.storedWidth) +
               (std::uint64_t{1} << 20);
    }

    void ReleaseData() override
    {
        demux_.reset();
        source_.reset();
    }

private:
    TFrame FirstFrame() const
    {
        WebPIterator iterator;
        if (!WebPDemuxGetFrame(demux_.get(), 1, &iterator))
            throw EPhotoError(WebpErrorMessage(VP8_STATUS_BITSTREAM_ERROR));
        TFrame frame{{iterator.fragment.bytes, iterator.fragment.size},
                     iterator.x_offset, iterator.y_offset, iterator.width, iterator.height, iterator.has_alpha != 0};
        WebPDemuxReleaseIterator(&iterator);
        WebPBitstreamFeatures features;
        frame.lossless = WebPGetFeatures(frame.coded.data(), frame.coded.size(), &features) == VP8_STATUS_OK &&
                         features.format == 2;
        // The demuxer keeps every frame on its canvas; a frame outside it is not a sound file.
        if (frame.width <= 0 || frame.height <= 0 || frame.x < 0 || frame.y < 0 ||
            frame.width > info_.storedWidth - frame.x || frame.height > info_.storedHeight - frame.y)
            throw EPhotoError(WebpErrorMessage(VP8_STATUS_BITSTREAM_ERROR));
        return frame;
    }

    void DecodeFrame(std::uint8_t* out, std::size_t size, int stride, bool helperThread) const
    {
        WebPDecoderConfig config;
        if (!WebPInitDecoderConfig(&config))
            throw EPhotoError(WebpErrorMessage(VP8_STATUS_INVALID_PARAM));
        config.options.use_threads = helperThread ? 1 : 0;
        config.output.colorspace = frame_.alpha ? MODE_RGBA : MODE_BGR;
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = out;
        config.output.u.RGBA.stride = stride;
        config.output.u.RGBA.size = size;
        const VP8StatusCode status = WebPDecode(frame_.coded.data(), frame_.coded.size(), &config);
        const bool sized = config.output.width == frame_.width && config.output.height == frame_.height;
        WebPFreeDecBuffer(&config.output);
        if (status != VP8_STATUS_OK)
            throw EPhotoError(WebpErrorMessage(status));
        if (!sized)
            throw EPhotoError(WebpErrorMessage(VP8_STATUS_BITSTREAM_ERROR));
    }

    std::optional<TPhotoSource> source_;
    TDemux demux_;
    TFrame frame_;
};

} // namespace

std::unique_ptr<TPhotoReader> OpenWebp(TPhotoSource source)
{
    return std::make_unique<TWebpReader>(std::move(source));
}

} // namespace redumiro
