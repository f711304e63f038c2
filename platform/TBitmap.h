// In-memory bitmap: 24-bit blue-green-red scan lines, or 8-bit indexes into a palette.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace redumiro {

enum class TPixelFormat { pf8bit, pf24bit };

// Memory for pixels. Pictures of many megabytes ask the kernel for huge pages: touching a fresh
// 4 KiB page is slow on virtual machines, and a 24-megapixel photo spans 18,000 of them.
struct TPixelMemory {
    using value_type = std::uint8_t;
    template <typename U>
    struct rebind {
        static_assert(sizeof(U) == 1, "pixel memory holds bytes");
        using other = TPixelMemory;
    };
    std::uint8_t* allocate(std::size_t bytes);
    void deallocate(std::uint8_t* pixels, std::size_t bytes) noexcept;
    bool operator==(const TPixelMemory&) const { return true; }
};

struct TPaletteEntry {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const TPaletteEntry&) const = default;
};

// Rows are addressed from the top. A 24-bit row holds each pixel as three bytes, blue, green,
// red; an 8-bit row holds one palette index per pixel. Rows are padded to a multiple of four
// bytes, and the padding is neither read nor written by the engine. Sizes of 0 are allowed.
// A new bitmap is 24-bit, 0 x 0. Allocation failure (or a size whose buffer would not fit in
// memory) raises EOutOfMemory before anything is allocated.
class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int width, int height, TPixelFormat format = TPixelFormat::pf24bit);

    TBitmap(const TBitmap&) = default;
    TBitmap& operator=(const TBitmap&) = default;  // Assign: a full copy of size, format, pixels
    TBitmap(TBitmap&&) noexcept = default;
    TBitmap& operator=(TBitmap&&) noexcept = default;

    int Width() const { return width_; }
    int Height() const { return height_; }
    TPixelFormat PixelFormat() const { return format_; }

    // Changing the size keeps the pixels that remain inside; new pixels are black (index 0).
    void SetWidth(int width);
    void SetHeight(int height);
    void SetSize(int width, int height);

    // Converting 8-bit to 24-bit looks every index up in the palette; 24-bit to 8-bit is not
    // needed by the program and is not supported (asserts).
    void SetPixelFormat(TPixelFormat format);

    // Palette of an 8-bit bitmap (up to 256 entries); empty for 24-bit bitmaps.
    const std::vector<TPaletteEntry>& Palette() const { return palette_; }
    void SetPalette(std::vector<TPaletteEntry> palette) { palette_ = std::move(palette); }

    // Start of row `row` (0 = top). Asserts 0 <= row < Height().
    std::uint8_t* ScanLine(int row);
    const std::uint8_t* ScanLine(int row) const;

    // Bytes between the starts of two consecutive rows.
    std::size_t Stride() const { return stride_; }
    int BytesPerPixel() const { return format_ == TPixelFormat::pf24bit ? 3 : 1; }
    bool Empty() const { return width_ == 0 || height_ == 0; }

private:
    void Reallocate(int width, int height, TPixelFormat format);

    int width_ = 0;
    int height_ = 0;
    TPixelFormat format_ = TPixelFormat::pf24bit;
    std::size_t stride_ = 0;
    std::vector<std::uint8_t, TPixelMemory> pixels_;
    std::vector<TPaletteEntry> palette_;
};

// Row stride for a width and format: width x bytes per pixel rounded up to four bytes.
std::size_t BitmapStride(int width, TPixelFormat format);

// One 8-bit row of `width` palette indexes as blue-green-red bytes in `bgr`; an index past the
// palette's end gives black. SetPixelFormat converts every row this way.
void ExpandIndexedRow(const std::uint8_t* indexes, int width, const std::vector<TPaletteEntry>& palette,
                      std::uint8_t* bgr);

} // namespace redumiro
