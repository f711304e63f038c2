// make_phone_heic FILE SEED: writes a 12-megapixel photo-like HEIC laid out as phones write
// theirs: 4032 x 3024 pixels in a grid of 8 x 6 tiles of 512 x 512 (the right and bottom tiles
// cut), each tile coded on its own with x265 (libheif, quality 50, preset "fast"), and an EXIF
// block with the date it was taken. bench/run makes its HEIC corpus with it.
#include "PhotoLike.h"
#include "exif_fixtures.h"
#include "exif_tags.h"
#include "photo_fixtures.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 4032, kHeight = 3024, kTile = 512, kColumns = 8, kRows = 6;

heif_error AppendTo(heif_context*, const void* data, size_t size, void* user)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(user);
    out->insert(out->end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// One tile of `rows` (the whole picture as red, green, blue), its pixels beyond the picture
// repeating the last column and row, coded as a one-image HEIC.
bool EncodeTile(const std::vector<std::uint8_t>& rows, int left, int top, std::vector<std::uint8_t>& heic)
{
    const std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
    heif_image* raw = nullptr;
    if (heif_image_create(kTile, kTile, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &raw).code)
        return false;
    const std::unique_ptr<heif_image, void (*)(const heif_image*)> image(raw, heif_image_release);
    heif_image_add_plane(image.get(), heif_channel_interleaved, kTile, kTile, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    for (int y = 0; y < kTile; ++y) {
        const std::uint8_t* row = rows.data() + std::size_t{3} * kWidth * static_cast<std::size_t>(std::min(top + y, kHeight - 1));
        for (int x = 0; x < kTile; ++x)
            std::memcpy(plane + static_cast<std::size_t>(stride) * y + 3 * x, row + 3 * std::min(left + x, kWidth - 1), 3);
    }
    heif_encoder* rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code)
        return false;
    const std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoder(rawEncoder, heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder.get(), 50);
    heif_encoder_set_parameter_string(encoder.get(), "preset", "fast");
    if (heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, nullptr).code)
        return false;
    heif_writer writer{1, AppendTo};
    return heif_context_write(context.get(), &writer, &heic).code == heif_error_Ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_phone_heic FILE SEED\n");
        return 2;
    }
    const std::string target = argv[1];
    const std::string partial = target + ".part";
    const redumiro::bench::PhotoLike picture(kWidth, kHeight, static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)));
    std::vector<std::uint8_t> rows(std::size_t{3} * kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
        picture.Row(y, rows.data() + std::size_t{3} * kWidth * y);
    try {
        std::vector<redumiro::testing::HeifCodedImage> tiles;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                std::vector<std::uint8_t> heic;
                if (!EncodeTile(rows, c * kTile, r * kTile, heic)) {
                    std::fprintf(stderr, "make_phone_heic: libheif could not code a tile\n");
                    return 1;
                }
                tiles.push_back(redumiro::testing::CodedImageOf(heic));
            }
        redumiro::testing::TiffBuilder exif;
        const int exifIfd = exif.AddIfd();
        exif.Text(0, redumiro::kTagMake, "Phone").Pointer(0, redumiro::kTagExifIfd, exifIfd);
        exif.Text(exifIfd, redumiro::kTagDateTimeOriginal, "2024:05:01 10:20:30");
        redumiro::testing::WriteBytes(
            partial, redumiro::testing::AssembleHeifGrid(
                         tiles, {.columns = kColumns, .rows = kRows, .width = kWidth, .height = kHeight, .exif = exif.Tiff()}));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_phone_heic: %s\n", e.what());
        std::remove(partial.c_str());
        return 1;
    }
    if (std::rename(partial.c_str(), target.c_str()) != 0) {
        std::perror(target.c_str());
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
