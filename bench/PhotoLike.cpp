/*
 * Builds a synthetic picture from a size and a seed, a sky gradient above a horizon, textured
 * ground below, 6 to 11 boxes and ellipses standing on the horizon, and per-pixel grain, and
 * writes it as JPEG, PNG, WebP or HEIC. The constructor draws every random choice once from a
 * Mix-driven sequence. Row then computes any row on demand from that state, so the same size and
 * seed always give the same pixels. The JPEG writer streams rows one at a time, while the others
 * gather every row first or fill a library-owned plane.
 */
#include "PhotoLike.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <jpeglib.h>
#include <libheif/heif.h>
#include <png.h>
#include <webp/encode.h>

#include <fstream>
#include <memory>

namespace redumiro::bench {

namespace {

// Small, fast and the same everywhere, unlike the standard distributions.
std::uint32_t Mix(std::uint32_t x)
{
    // Each xor-shift carries high bits down and each odd multiply carries low bits up, so
    // neighbouring inputs such as a seed and the seed plus one give unrelated outputs.
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Out-of-range values are pinned before the cast, and fractions are truncated: 254.7 gives 254, -3
// gives 0.
std::uint8_t Clamp(double v)
{
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

constexpr int kCell = 48;  // pixels per texture lattice cell

} // namespace

// The lattice has two more points than whole cells, because Texture reads cx + 1. For width 1000,
// x 999 has cx 20 and reads point 21 of 22.
PhotoLike::PhotoLike(int width, int height, std::uint32_t seed)
    : width_(width), height_(height), seed_(seed),
      coarseW_(width / kCell + 2), coarseH_(height / kCell + 2)
{
    std::uint32_t state = Mix(seed + 1);
    auto next = [&state] { return state = Mix(state + 0x9e3779b9U); };
    // next() % 25 is 0 to 24, so the horizon lies at 35% to 59% of the height, e.g. row 350 to 590
    // of 1000.
    horizon_ = height * (35 + static_cast<int>(next() % 25)) / 100;

    coarse_.resize(static_cast<std::size_t>(coarseW_) * coarseH_);
    for (float& v : coarse_)
        v = static_cast<float>(next() % 1000) / 1000.0f;

    // 6 to 11 shapes, and about a third of them are ellipses.
    const int count = 6 + static_cast<int>(next() % 6);
    for (int i = 0; i < count; ++i) {
        Shape s;
        s.circle = next() % 3 == 0;
        // For width 1000, w ranges from 50 to 249. max(1u, …) keeps the modulus nonzero for images
        // under 5 pixels wide.
        const int w = width / 20 + static_cast<int>(next() % std::max(1u, static_cast<unsigned>(width / 5)));
        const int h = height / 12 + static_cast<int>(next() % std::max(1u, static_cast<unsigned>(height / 3)));
        s.x0 = static_cast<int>(next() % static_cast<unsigned>(std::max(1, width - w)));
        // y1 = y0 + h ends between the horizon and h/2 - 1 rows below it, so each shape stands on
        // the ground. A tall shape is cut at the top edge.
        s.y0 = std::max(0, horizon_ - h + static_cast<int>(next() % static_cast<unsigned>(std::max(1, h / 2))));
        s.x1 = s.x0 + w;
        s.y1 = s.y0 + h;
        // Each colour channel takes the low byte of one draw.
        s.r = static_cast<std::uint8_t>(next());
        s.g = static_cast<std::uint8_t>(next());
        s.b = static_cast<std::uint8_t>(next());
        shapes_.push_back(s);
    }
}

// Bilinear blend of the four lattice points around the cell. For x = 60, cx is 1 and fx is 0.25.
// Results range from about -0.15 to 1.15.
double PhotoLike::Texture(int x, int y) const
{
    const int cx = x / kCell, cy = y / kCell;
    const double fx = (x % kCell) / double(kCell), fy = (y % kCell) / double(kCell);
    auto at = [this](int i, int j) { return coarse_[static_cast<std::size_t>(j) * coarseW_ + i]; };
    const double top = at(cx, cy) * (1 - fx) + at(cx + 1, cy) * fx;
    const double bottom = at(cx, cy + 1) * (1 - fx) + at(cx + 1, cy + 1) * fx;
    const double smooth = top * (1 - fy) + bottom * fy;
    // Fine ripples on top of the smooth lattice, like grass or fabric.
    return smooth + 0.15 * std::sin(x * 0.37 + std::sin(y * 0.05) * 4.0) * std::sin(y * 0.29);
}

// rgb must hold 3 * width bytes.
void PhotoLike::Row(int y, std::uint8_t* rgb) const
{
    for (int x = 0; x < width_; ++x) {
        double r, g, b;
        if (y < horizon_) {
            // t runs from 0 at the top to nearly 1 at the horizon, so red goes from 90 towards
            // 200.
            const double t = y / double(std::max(1, horizon_));
            r = 90 + 110 * t;
            g = 140 + 80 * t;
            b = 230 - 20 * t + 10 * std::sin(x * 0.002);
        } else {
            // Below the horizon, t restarts at 0 and nears 1 at the bottom row.
            const double t = (y - horizon_) / double(std::max(1, height_ - horizon_));
            const double tex = Texture(x, y);
            r = 60 + 50 * t + 70 * tex;
            g = 90 + 40 * t + 80 * tex;
            b = 40 + 20 * t + 40 * tex;
        }
        // Later shapes overwrite earlier ones, so a pixel takes the colour of the last shape
        // covering it.
        for (const Shape& s : shapes_) {
            if (x < s.x0 || x >= s.x1 || y < s.y0 || y >= s.y1)
                continue;
            if (s.circle) {
                // Distances are scaled by the half-sides, so the ellipse fills its box exactly and
                // a value above 1 lies outside it.
                const double dx = (x - (s.x0 + s.x1) / 2.0) / ((s.x1 - s.x0) / 2.0);
                const double dy = (y - (s.y0 + s.y1) / 2.0) / ((s.y1 - s.y0) / 2.0);
                if (dx * dx + dy * dy > 1)
                    continue;
            }
            // Shading goes from 0.8 at the shape's left edge towards 1.0 at its right.
            const double shade = 0.8 + 0.2 * (x - s.x0) / double(s.x1 - s.x0);
            r = s.r * shade;
            g = s.g * shade;
            b = s.b * shade;
        }
        // The grain depends only on the seed and the pixel's index, so repeated calls of Row
        // return identical bytes.
        const std::uint32_t noise = Mix(seed_ * 0x01000193U ^ static_cast<std::uint32_t>(y * width_ + x));
        // noise % 17 gives 0 to 16, centred to -8 to 8.
        const double grain = static_cast<int>(noise % 17) - 8;
        rgb[x * 3 + 0] = Clamp(r + grain);
        rgb[x * 3 + 1] = Clamp(g + grain);
        rgb[x * 3 + 2] = Clamp(b + grain);
    }
}

bool WritePhotoLikeJpeg(const std::string& path, const PhotoLike& picture, int quality)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(picture.Width());
    info.image_height = static_cast<JDIMENSION>(picture.Height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);  // YCbCr with 2x2 luma sampling: 4:2:0
    // TRUE keeps the quantization tables within baseline JPEG limits.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(picture.Width()) * 3);
    for (int y = 0; y < picture.Height(); ++y) {
        picture.Row(y, row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // A write error held in the stdio buffer only shows up on flush, so it is checked before
    // fclose.
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    return std::fclose(file) == 0 && flushed;
}

namespace {

// Holds the whole picture at once: 4000 x 3000 takes 36,000,000 bytes.
std::vector<std::uint8_t> AllRows(const PhotoLike& picture)
{
    const std::size_t rowBytes = static_cast<std::size_t>(picture.Width()) * 3;
    std::vector<std::uint8_t> rgb(rowBytes * static_cast<std::size_t>(picture.Height()));
    for (int y = 0; y < picture.Height(); ++y)
        picture.Row(y, rgb.data() + rowBytes * static_cast<std::size_t>(y));
    return rgb;
}

bool WriteAll(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.flush();
    return static_cast<bool>(out);
}

} // namespace

bool WritePhotoLikePng(const std::string& path, const PhotoLike& picture)
{
    const std::vector<std::uint8_t> rgb = AllRows(picture);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.Width());
    image.height = static_cast<png_uint_32>(picture.Height());
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 lets libpng take 3 * width.
    const bool written = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    // Frees whatever libpng kept internally, also after a failed write.
    png_image_free(&image);
    return written;
}

bool WritePhotoLikeWebp(const std::string& path, const PhotoLike& picture, int quality)
{
    const std::vector<std::uint8_t> rgb = AllRows(picture);
    std::uint8_t* encoded = nullptr;
    const std::size_t size = WebPEncodeRGB(rgb.data(), picture.Width(), picture.Height(), picture.Width() * 3,
                                           static_cast<float>(quality), &encoded);
    // WebPEncodeRGB returns 0 when encoding fails.
    const bool written = size > 0 && WriteAll(path, encoded, size);
    WebPFree(encoded);
    return written;
}

bool WritePhotoLikeHeic(const std::string& path, const PhotoLike& picture, int quality)
{
    // The unique_ptrs release the libheif objects on every early return.
    const std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
    heif_image* raw = nullptr;
    if (heif_image_create(picture.Width(), picture.Height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &raw).code)
        return false;
    const std::unique_ptr<heif_image, void (*)(const heif_image*)> image(raw, heif_image_release);
    heif_image_add_plane(image.get(), heif_channel_interleaved, picture.Width(), picture.Height(), 8);
    int stride = 0;
    // Rows are addressed by the returned stride, which may include padding past 3 * width.
    std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    for (int y = 0; y < picture.Height(); ++y)
        picture.Row(y, plane + static_cast<std::size_t>(stride) * static_cast<std::size_t>(y));
    heif_encoder* rawEncoder = nullptr;
    // Fails when libheif offers no HEVC encoder.
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code)
        return false;
    const std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoder(rawEncoder, heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder.get(), quality);
    heif_encoder_set_parameter_string(encoder.get(), "preset", "fast");  // the slow default takes minutes
    // The file is written only when encoding succeeded.
    return heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, nullptr).code == heif_error_Ok &&
           heif_context_write_to_file(context.get(), path.c_str()).code == heif_error_Ok;
}

} // namespace redumiro::bench
