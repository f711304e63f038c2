// HEIC, HEIF and AVIF through libheif (HEVC through libde265, AV1 through dav1d or aom): the
// primary image, decoded with libheif's colour conversion into interleaved RGB(A) at its own
// bit depth, its turn, mirror and crop (irot, imir, clap) applied by libheif, tiles (grid)
// put together by libheif. ICC profile from prof / rICC, or made from nclx primaries.
#include "heif_boxes.h"
#include "memcheck.h"
#include "nclx_profile.h"
#include "photo_messages.h"
#include "readers.h"
#include "samples.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace redumiro {

namespace {

struct TContextDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct THandleDeleter {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct TImageDeleter {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct TOptionsDeleter {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
struct TNclxDeleter {
    void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};
using TContext = std::unique_ptr<heif_context, TContextDeleter>;
using THandle = std::unique_ptr<heif_image_handle, THandleDeleter>;
using TImage = std::unique_ptr<heif_image, TImageDeleter>;

void Initialise()
{
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

// Brands of files that hold an image sequence (a track), which libheif does not read: without a
// still image beside it the file has nothing for this program.
bool IsSequence(std::span<const std::uint8_t> bytes)
{
    for (const char* brand : {"msf1", "hevs", "avis"})
        if (heif_has_compatible_brand(bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)), brand))
            return true;
    return false;
}

void ThrowOnError(const heif_error& error, std::span<const std::uint8_t> bytes)
{
    if (error.code == heif_error_Ok)
        return;
    const bool noStillImage = error.code == heif_error_Unsupported_filetype ||
                              (error.code == heif_error_Invalid_input && error.subcode == heif_suberror_No_meta_box);
    if (noStillImage && IsSequence(bytes))
        throw EPhotoError("El archivo es una secuencia de imágenes sin imagen fija, que este programa no sabe leer (HEIF error " +
                          std::to_string(error.code) + "." + std::to_string(error.subcode) + ")");
    if (error.code == heif_error_Memory_allocation_error && error.subcode != heif_suberror_Security_limit_exceeded)
        throw EOutOfMemory();
    throw EPhotoError(HeifErrorMessage(error.code, error.subcode));
}

// The EXIF item's data: four bytes giving how far the TIFF header lies behind them, usually
// after an "Exif\0\0".
std::vector<std::uint8_t> ExifOf(const heif_image_handle* handle)
{
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1)
        return {};
    const std::size_t size = heif_image_handle_get_metadata_size(handle, id);
    if (size < 4 || size > (std::size_t{64} << 20))
        return {};
    std::vector<std::uint8_t> data(size);
    if (heif_image_handle_get_metadata(handle, id, data.data()).code != heif_error_Ok)
        return {};
    const std::size_t offset = std::size_t{data[0]} << 24 | std::size_t{data[1]} << 16 | std::size_t{data[2]} << 8 | data[3];
    if (offset > size - 4)
        return {};
    return TiffOfExifBlock(std::span<const std::uint8_t>(data).subspan(4 + offset));
}

std::vector<std::uint8_t> IccOf(const heif_image_handle* handle)
{
    const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    if (size > 0) {
        std::vector<std::uint8_t> icc(size);
        if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
            return icc;
    }
    heif_color_profile_nclx* raw = nullptr;
    // libheif hands over the description it made even when it fails on codes it does not know.
    const heif_error error = heif_image_handle_get_nclx_color_profile(handle, &raw);
    const std::unique_ptr<heif_color_profile_nclx, TNclxDeleter> nclx(raw);
    if (error.code != heif_error_Ok || !nclx)
        return {};
    return IccProfileForNclx(nclx->color_primaries, nclx->transfer_characteristics);
}

// No photo has more: libheif's later versions refuse files of more than 1000 items as well. A
// grid of many small tiles costs a decoder's start for each, and libheif 1.15 looks items up
// one by one: ten thousand tiles of a few bytes would keep it busy for minutes.
constexpr std::uint64_t kMostItems = 1000;
// Tiles may share coded data only this far beyond the file's own size: a grid whose tiles all
// point at the same few bytes would be decoded again for every tile.
constexpr std::uint64_t kSharedDataSlack = 64 << 10;

// Refuses, before libheif decodes anything, a file whose decoding would take far more work than
// its size says.
void RefuseOutsizedWork(std::span<const std::uint8_t> bytes)
{
    const THeifWorkload work = ReadHeifWorkload(bytes);
    // libheif 1.15 reads a broken location table loosely, and its AV1 decoder then loses memory.
    if (!work.locationsReadable && work.items > 0)
        throw EPhotoError(std::string(kPhotoDamaged) + ": su tabla de ubicaciones no se puede leer");
    if (work.items > kMostItems)
        throw EPhotoError("La foto HEIF tiene " + std::to_string(work.items) + " elementos, más de los " +
                          std::to_string(kMostItems) + " que este programa acepta");
    if (work.tileReferences > kMostItems)
        throw EPhotoError("La foto HEIF está dividida en " + std::to_string(work.tileReferences) +
                          " teselas, más de las " + std::to_string(kMostItems) + " que este programa acepta");
    if (work.referencedBytes > bytes.size() + kSharedDataSlack)
        throw EPhotoError(std::string(kPhotoDamaged) + ": sus teselas suman " + std::to_string(work.referencedBytes) +
                          " bytes de datos en un archivo de " + std::to_string(bytes.size()));
}

int DecodingThreads(int threads)
{
    // 0 for libheif keeps the tiles on the calling thread.
    if (threads == 1)
        return 0;
    if (threads == 0)
        return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return threads;
}

class THeifReader final : public TPhotoReader {
public:
    explicit THeifReader(TPhotoSource source) : source_(std::move(source))
    {
        Initialise();
        const std::span<const std::uint8_t> bytes = source_->Bytes();
        RefuseOutsizedWork(bytes);
        context_.reset(heif_context_alloc());
        if (!context_)
            throw EOutOfMemory();
        ThrowOnError(heif_context_read_from_memory_without_copy(context_.get(), bytes.data(), bytes.size(), nullptr), bytes);
        heif_image_handle* handle = nullptr;
        ThrowOnError(heif_context_get_primary_image_handle(context_.get(), &handle), bytes);
        handle_.reset(handle);
        info_.format = TPhotoFormat::heif;
        info_.width = info_.storedWidth = heif_image_handle_get_width(handle);
        info_.height = info_.storedHeight = heif_image_handle_get_height(handle);
        if (info_.width <= 0 || info_.height <= 0)
            throw EPhotoError(HeifErrorMessage(heif_error_Invalid_input, heif_suberror_Invalid_image_size));
        info_.firstOfSeveral = heif_context_get_number_of_top_level_images(context_.get()) > 1 || IsSequence(bytes);
        info_.icc = IccOf(handle);
        info_.exif = ExifOf(handle);
        alpha_ = heif_image_handle_has_alpha_channel(handle) != 0;
        deep_ = heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
        const auto area = [](int width, int height) {
            return static_cast<std::uint64_t>(std::max(width, 0)) * static_cast<std::uint64_t>(std::max(height, 0));
        };
        codedPixels_ = std::max(area(info_.width, info_.height),
                                area(heif_image_handle_get_ispe_width(handle), heif_image_handle_get_ispe_height(handle)));
        RefusePictureOverCap(info_.width, info_.height,
                             std::max(PictureBytes(info_.width, info_.height), DecoderBytes()));
    }

    TPictureData ReadStoredRows(const TRowConsumer& take, int threads) override
    {
        if (!handle_)
            throw EPhotoError(kPhotoDamaged);
        RefusePictureIfTooLarge(info_.width, info_.height, DecoderBytes());
        heif_context_set_max_decoding_threads(context_.get(), DecodingThreads(threads));
        const TImage image = DecodeImage();
        int stride = 0;
        const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
        const int bits = heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
        if (!plane || stride <= 0 || bits < 1 || bits > (deep_ ? 16 : 8) ||
            heif_image_get_width(image.get(), heif_channel_interleaved) != info_.width ||
            heif_image_get_height(image.get(), heif_channel_interleaved) != info_.height)
            throw EPhotoError(HeifErrorMessage(heif_error_Invalid_input, heif_suberror_Invalid_image_size));
        const TSampleConverter converter(TSampleLayout{.channels = alpha_ ? 4 : 3,
                                                       .bits = bits,
                                                       .wide = deep_,
                                                       .bigEndian = false,
                                                       .premultiplied = heif_image_is_premultiplied_alpha(image.get()) != 0});
        std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(info_.width));
        for (int y = 0; y < info_.height; ++y) {
            converter.Convert(plane + static_cast<std::size_t>(stride) * static_cast<std::size_t>(y), info_.width, row.data());
            take(row.data(), y);
        }
        return TPictureData::whole;
    }

    std::uint64_t DecoderBytes() const override
    {
        // libheif's picture at every step, in samples a pixel: the decoder's planes (up to 4:4:4
        // and alpha, 4), a grid's planes or a turned copy (4), the interleaved result (4); two
        // bytes a sample above 8 bits. Counted at the coded size, which a crop may make larger
        // than the picture.
        const std::uint64_t sample = deep_ ? 2 : 1;
        return codedPixels_ * 12 * sample + 3 * static_cast<std::uint64_t>(info_.width);
    }

    void ReleaseData() override
    {
        handle_.reset();
        context_.reset();
        source_.reset();
    }

private:
    TImage DecodeImage() const
    {
        const std::unique_ptr<heif_decoding_options, TOptionsDeleter> options(heif_decoding_options_alloc());
        if (!options)
            throw EOutOfMemory();
        options->ignore_transformations = 0;
        options->convert_hdr_to_8bit = 0;
        const heif_chroma chroma = deep_ ? (alpha_ ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                         : (alpha_ ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
        heif_image* decoded = nullptr;
        const heif_error error = heif_decode_image(handle_.get(), &decoded, heif_colorspace_RGB, chroma, options.get());
        TImage image(decoded);
        ThrowOnError(error, source_->Bytes());
        if (!image)
            throw EPhotoError(HeifErrorMessage(heif_error_Decoder_plugin_error, heif_suberror_Unspecified));
        return image;
    }

    std::optional<TPhotoSource> source_;
    TContext context_;
    THandle handle_;
    bool alpha_ = false;
    bool deep_ = false;
    std::uint64_t codedPixels_ = 0;
};

} // namespace

std::unique_ptr<TPhotoReader> OpenHeif(TPhotoSource source)
{
    return std::make_unique<THeifReader>(std::move(source));
}

} // namespace redumiro
