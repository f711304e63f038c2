#include "exif_orientation.h"

#include <libexif/exif-data.h>

#include <cstring>
#include <memory>

namespace redumiro {

namespace {

struct ExifDataDeleter {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

int OrientationEntryValue(ExifData* data)
{
    ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 ||
        entry->data == nullptr || entry->size < 2)
        return 1;
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(data));
    return value >= 1 && value <= 8 ? value : 1;
}

// Source position of a destination pixel: sx = ax*x + bx*y + cx, sy = ay*x + by*y + cy.
struct Mapping {
    int ax, bx, cx, ay, by, cy;
};

// `w` and `h` are the stored picture's width and height.
Mapping MappingFor(int orientation, int w, int h)
{
    switch (orientation) {
    case 2: return {-1, 0, w - 1, 0, 1, 0};
    case 3: return {-1, 0, w - 1, 0, -1, h - 1};
    case 4: return {1, 0, 0, 0, -1, h - 1};
    case 5: return {0, 1, 0, 1, 0, 0};
    case 6: return {0, 1, 0, -1, 0, h - 1};
    case 7: return {0, -1, w - 1, -1, 0, h - 1};
    case 8: return {0, -1, w - 1, 1, 0, 0};
    default: return {1, 0, 0, 0, 1, 0};
    }
}

} // namespace

int ExifOrientation(const std::uint8_t* exif, std::size_t size)
{
    if (exif == nullptr || size == 0)
        return 1;
    std::unique_ptr<ExifData, ExifDataDeleter> data(exif_data_new());
    if (!data)
        return 1;
    // Read the block as written: no tags added or "fixed" on the way in.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), exif, static_cast<unsigned int>(size));
    return OrientationEntryValue(data.get());
}

TBitmap ApplyOrientation(const TBitmap& stored, int orientation)
{
    if (orientation < 2 || orientation > 8)
        return stored;
    const int w = stored.Width();
    const int h = stored.Height();
    const bool swap = OrientationSwapsAxes(orientation);
    TBitmap upright(swap ? h : w, swap ? w : h, stored.PixelFormat());
    upright.SetPalette(stored.Palette());
    if (stored.Empty())
        return upright;
    const Mapping m = MappingFor(orientation, w, h);
    const std::ptrdiff_t bpp = stored.BytesPerPixel();
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(stored.Stride());
    const std::uint8_t* base = stored.ScanLine(0);
    // Walking along a destination row moves the source position by (ax, ay) every pixel.
    const std::ptrdiff_t step = m.ax * bpp + m.ay * stride;
    for (int y = 0; y < upright.Height(); ++y) {
        std::ptrdiff_t offset = (m.by * y + m.cy) * stride + (m.bx * y + m.cx) * bpp;
        std::uint8_t* dst = upright.ScanLine(y);
        for (int x = 0; x < upright.Width(); ++x, offset += step, dst += bpp)
            std::memcpy(dst, base + offset, static_cast<std::size_t>(bpp));
    }
    return upright;
}

} // namespace redumiro
