// PNG through libpng: grey, palette, colour, with or without alpha, 1 to 16 bits, interlaced or
// not. The EXIF block comes from the eXIf chunk wherever it lies; its orientation is honoured.
#include "HugePages.h"
#include "memcheck.h"
#include "photo_messages.h"
#include "png_codec.h"
#include "readers.h"
#include "samples.h"

#include <cstdlib>
#include <cstring>
#include <optional>

namespace redumiro {

namespace {

// deflate codes a run of 258 repeated bytes in no fewer than two bits, so no image data
// expands to more than 1032 times its size: a file with less is not the picture it claims.
constexpr std::uint64_t kDeflateMostExpansion = 1032;

std::uint32_t BigEndian32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// What the raw chunk list says, read from the chunk headers alone.
struct TPngChunks {
    std::uint64_t imageDataBytes = 0;      // the IDAT chunks' data, as far as the file has it
    std::span<const std::uint8_t> exif;   // the first eXIf chunk's data
};

TPngChunks WalkChunks(std::span<const std::uint8_t> data)
{
    TPngChunks chunks;
    std::size_t at = 8;  // after the signature
    while (data.size() - at >= 8) {
        const std::uint64_t length = BigEndian32(data.data() + at);
        const std::uint8_t* type = data.data() + at + 4;
        const std::size_t start = at + 8;
        const std::size_t present = static_cast<std::size_t>(std::min<std::uint64_t>(length, data.size() - start));
        if (std::memcmp(type, "IDAT", 4) == 0)
            chunks.imageDataBytes += present;
        else if (std::memcmp(type, "eXIf", 4) == 0 && chunks.exif.empty() && present == length)
            chunks.exif = data.subspan(start, present);
        else if (std::memcmp(type, "IEND", 4) == 0)
            break;
        if (present < length || data.size() - start - present < 4)
            break;
        at = start + present + 4;  // past the CRC
    }
    return chunks;
}

struct TCodecCloser {
    void operator()(png_codec_reader* reader) const { png_codec_close(reader); }
};
using TCodec = std::unique_ptr<png_codec_reader, TCodecCloser>;

// Each row as libpng expands it, then as blue-green-red to the consumer.
struct TPngRows {
    TRowHandOver handOver;
    const TSampleConverter& converter;
    int width;
    std::vector<std::uint8_t> bgr;

    static int Sink(void* user, const unsigned char* row, unsigned int y)
    {
        auto& self = *static_cast<TPngRows*>(user);
        self.converter.Convert(row, self.width, self.bgr.data());
        return self.handOver.Give(self.bgr.data(), static_cast<std::int32_t>(y)) ? 0 : 1;
    }
};

class TPngReader final : public TPhotoReader {
public:
    explicit TPngReader(TPhotoSource source) : source_(std::move(source))
    {
        const std::span<const std::uint8_t> bytes = source_->Bytes();
        const TPngChunks chunks = WalkChunks(bytes);
        Open();
        info_.format = TPhotoFormat::png;
        info_.storedWidth = static_cast<int>(png_.width);
        info_.storedHeight = static_cast<int>(png_.height);
        info_.exif = TiffOfExifBlock(chunks.exif);
        info_.orientation = OrientationOfTiff(info_.exif);
        SetUprightSize(info_);
        RefusePictureOverCap(info_.width, info_.height,
                             std::max(PictureBytes(info_.width, info_.height), DecoderBytes()));
        const std::uint64_t imageBytes =
            static_cast<std::uint64_t>(png_.width) * png_.height * static_cast<std::uint64_t>(png_.stored_bits_per_pixel) / 8;
        if (chunks.imageDataBytes * kDeflateMostExpansion < imageBytes)
            ThrowTooShortForPicture(bytes.size(), info_.width, info_.height);
    }

    TPictureData ReadStoredRows(const TRowConsumer& take, int /*threads*/) override
    {
        if (!source_)
            throw EPhotoError(kPhotoDamaged);
        RefusePictureIfTooLarge(info_.width, info_.height, DecoderBytes());
        if (!codec_)
            Open();  // libpng reads its stream once: a second reading starts again
        std::vector<std::uint8_t, THugePages<std::uint8_t>> image;
        if (png_.interlaced)
            image.resize(png_.row_bytes * png_.height);
        const TSampleConverter converter(TSampleLayout{
            .channels = png_.channels, .bits = png_.sample_bits, .wide = png_.sample_bits == 16, .bigEndian = true});
        TPngRows rows{{take, nullptr}, converter, info_.storedWidth, std::vector<std::uint8_t>(3 * png_.width)};
        char message[200] = "";
        const TCodec codec = std::move(codec_);
        const png_codec_status status =
            png_codec_read_rows(codec.get(), image.data(), &TPngRows::Sink, &rows, message, sizeof message);
        rows.handOver.RethrowFailure();
        if (status == PNG_CODEC_ERROR)
            throw EPhotoError(PngErrorMessage(message));
        return TPictureData::whole;
    }

    std::uint64_t DecoderBytes() const override
    {
        // libpng's row and the row before it, the expanded row, the blue-green-red row, and for
        // an interlaced picture all its rows.
        const std::uint64_t row = png_.row_bytes + 64;
        return 3 * row + 3 * static_cast<std::uint64_t>(png_.width) +
               (png_.interlaced ? static_cast<std::uint64_t>(png_.row_bytes) * png_.height : 0);
    }

    void ReleaseData() override
    {
        codec_.reset();
        source_.reset();
    }

private:
    void Open()
    {
        png_codec_reader* reader = nullptr;
        png_codec_info info{};
        char message[200] = "";
        const std::span<const std::uint8_t> bytes = source_->Bytes();
        if (png_codec_open(bytes.data(), bytes.size(), &reader, &info, message, sizeof message) != PNG_CODEC_OK)
            throw EPhotoError(PngErrorMessage(message));
        codec_.reset(reader);
        if (info.icc) {
            info_.icc.assign(info.icc, info.icc + info.icc_length);
            std::free(info.icc);
            info.icc = nullptr;
        }
        png_ = info;
    }

    std::optional<TPhotoSource> source_;
    TCodec codec_;
    png_codec_info png_{};
};

} // namespace

std::unique_ptr<TPhotoReader> OpenPng(TPhotoSource source)
{
    return std::make_unique<TPngReader>(std::move(source));
}

} // namespace redumiro
