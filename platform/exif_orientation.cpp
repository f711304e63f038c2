#include "exif_orientation.h"

#include "errors.h"

#include <libexif/exif-data.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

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

TUprightPlacer::TUprightPlacer(TBitmap& upright, int storedWidth, int storedHeight, int orientation)
    : upright_(upright), storedWidth_(storedWidth), storedHeight_(storedHeight),
      orientation_(orientation >= 2 && orientation <= 8 ? orientation : 1),
      rowBytes_(static_cast<std::size_t>(storedWidth) * static_cast<std::size_t>(upright.BytesPerPixel()))
{
    if (!OrientationSwapsAxes(orientation_))
        return;
    try {
        block_.resize(rowBytes_ * kBlockRows + 4);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    for (int k = 0; k < kBlockRows; ++k)
        blockRows_[k] = block_.data() + rowBytes_ * static_cast<std::size_t>(k);
}

void TUprightPlacer::Add(const std::uint8_t* row, int storedRow)
{
    if (block_.empty()) {
        Place(&row, 1, storedRow);
        return;
    }
    if (held_ == 0)
        first_ = storedRow;
    std::memcpy(block_.data() + rowBytes_ * static_cast<std::size_t>(held_), row, rowBytes_);
    if (++held_ == kBlockRows || storedRow + 1 == storedHeight_) {
        Place(blockRows_, held_, first_);
        held_ = 0;
    }
}

// Rows firstRow .. firstRow + count - 1 (`rows[k]` is row firstRow + k) to their upright places.
void TUprightPlacer::Place(const std::uint8_t* const* rows, int count, int firstRow)
{
    // The mapping turns upright positions into stored ones with a matrix of 0 and +-1 whose
    // inverse is its transpose: stored (c, r) sits at upright x = ax (c - cx) + ay (r - cy),
    // y = bx (c - cx) + by (r - cy).
    const Mapping m = MappingFor(orientation_, storedWidth_, storedHeight_);
    const std::ptrdiff_t bpp = upright_.BytesPerPixel();
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(upright_.Stride());
    // Moving one stored column, or one stored row, moves this far in the upright picture.
    const std::ptrdiff_t columnStep = m.ax * bpp + m.bx * stride;
    const std::ptrdiff_t rowStep = m.ay * bpp + m.by * stride;
    const int x0 = -m.ax * m.cx + m.ay * (firstRow - m.cy);
    const int y0 = -m.bx * m.cx + m.by * (firstRow - m.cy);
    std::uint8_t* const origin = upright_.ScanLine(0) + y0 * stride + x0 * bpp;
    if (!OrientationSwapsAxes(orientation_)) {
        for (int k = 0; k < count; ++k) {
            std::uint8_t* dst = origin + k * rowStep;
            if (bpp == 3)
                for (int c = 0; c < storedWidth_; ++c, dst += columnStep)
                    std::memcpy(dst, rows[k] + 3 * c, 3);
            else
                for (int c = 0; c < storedWidth_; ++c, dst += columnStep)
                    *dst = rows[k][c];
        }
        return;
    }
    // Each stored column is an upright row, where the held rows' pixels lie side by side, one
    // pixel apart forwards or backwards. The run is put together first and written at once:
    // about twice as fast as writing pixel by pixel into rows that lie far apart.
    const bool backwards = rowStep < 0;
    const std::ptrdiff_t runBytes = bpp * count;
    std::uint8_t run[3 * kBlockRows + 4];
    for (int c = 0; c < storedWidth_; ++c) {
        std::uint8_t* dst = origin + c * columnStep - (backwards ? runBytes - bpp : 0);
        if (bpp == 3) {
            // Four bytes a pixel, from the start of the run to its end: each write's fourth byte
            // is overwritten by the next pixel's first, or lies past the run. The fourth byte
            // read lies in the next held row, or in the block's spare bytes.
            for (int at = 0; at < count; ++at)
                std::memcpy(run + 3 * at, rows[backwards ? count - 1 - at : at] + 3 * c, 4);
        } else {
            for (int at = 0; at < count; ++at)
                run[at] = rows[backwards ? count - 1 - at : at][c];
        }
        std::memcpy(dst, run, static_cast<std::size_t>(runBytes));
    }
}

} // namespace redumiro
