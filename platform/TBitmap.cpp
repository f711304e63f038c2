/*
 * Allocates and resizes bitmap pixel storage. TPixelMemory serves large buffers from memory
 * aligned to huge pages and small ones from the standard allocator, choosing by byte count in both
 * allocate and deallocate. Reallocate checks for overflow and available memory, zero-fills a new
 * buffer, copies the overlapping rows and only then commits every field. SetPixelFormat expands
 * palette indexes into a fresh 24-bit bitmap row by row.
 */
#include "TBitmap.h"

#include "errors.h"
#include "memcheck.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <limits>
#include <new>

#include <sys/mman.h>

namespace redumiro {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Smaller pictures are not worth rounding up to a whole huge page.
constexpr std::size_t kHugeFrom = 4 * kHugePage;

// Deallocate must receive the same byte count that allocate was given so that both choose the same
// path; a std::vector passes that count back.
bool InHugePages(std::size_t bytes) { return bytes >= kHugeFrom; }

} // namespace

std::uint8_t* TPixelMemory::allocate(std::size_t bytes)
{
    if (!InHugePages(bytes))
        return std::allocator<std::uint8_t>().allocate(bytes);
    // Rounds up to a whole number of 2 MiB pages, since aligned_alloc wants a size that is a
    // multiple of the alignment. For example, 9,000,000 bytes becomes 10,485,760, which is five
    // huge pages.
    const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void* memory = std::aligned_alloc(kHugePage, rounded);
    if (!memory)
        throw std::bad_alloc();
    // Only a hint: where the kernel has no huge pages, ordinary ones serve.
    ::madvise(memory, rounded, MADV_HUGEPAGE);
    return static_cast<std::uint8_t*>(memory);
}

void TPixelMemory::deallocate(std::uint8_t* pixels, std::size_t bytes) noexcept
{
    if (!InHugePages(bytes)) {
        std::allocator<std::uint8_t>().deallocate(pixels, bytes);
        return;
    }
    std::free(pixels);
}

std::size_t BitmapStride(int width, TPixelFormat format)
{
    const std::size_t bpp = format == TPixelFormat::pf24bit ? 3 : 1;
    // Adds 3 and clears the low two bits. For example, width 5 at 24 bits gives 15 bytes, which
    // rounds up to a stride of 16.
    return (static_cast<std::size_t>(width) * bpp + 3) & ~std::size_t{3};
}

TBitmap::TBitmap(int width, int height, TPixelFormat format)
{
    Reallocate(width, height, format);
}

void TBitmap::Reallocate(int width, int height, TPixelFormat format)
{
    assert(width >= 0 && height >= 0);
    const std::size_t stride = BitmapStride(width, format);
    // Refuses any size whose stride times height would exceed a quarter of size_t's range, so the
    // product computed below cannot overflow.
    if (height > 0 && stride > std::numeric_limits<std::size_t>::max() / 4 / static_cast<std::size_t>(height))
        throw EOutOfMemory();
    // Overcommitted memory would let a huge picture "succeed" and the system end the program
    // when the zero fill touches it; refuse it here instead.
    RefuseIfBeyondAvailable(static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height));
    std::vector<std::uint8_t, TPixelMemory> pixels;
    try {
        pixels.assign(stride * static_cast<std::size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    } catch (const std::length_error&) {
        throw EOutOfMemory();
    }
    // Keep what still lies inside the new size.
    const std::size_t rowBytes = std::min(stride, stride_);
    // Old pixels survive only when the format is unchanged; otherwise the new buffer stays all
    // zero.
    if (format == format_ && rowBytes > 0 && !pixels.empty() && !pixels_.empty()) {
        const int rows = std::min(height, height_);
        for (int y = 0; y < rows; ++y)
            std::memcpy(pixels.data() + stride * y, pixels_.data() + stride_ * y, rowBytes);
    }
    // Fields change only after the allocation has succeeded, so a throw leaves the bitmap exactly
    // as it was.
    width_ = width;
    height_ = height;
    format_ = format;
    stride_ = stride;
    pixels_ = std::move(pixels);
}

void TBitmap::SetWidth(int width) { SetSize(width, height_); }
void TBitmap::SetHeight(int height) { SetSize(width_, height); }

void TBitmap::SetSize(int width, int height)
{
    if (width == width_ && height == height_)
        return;
    Reallocate(width, height, format_);
}

void TBitmap::SetPixelFormat(TPixelFormat format)
{
    if (format == format_)
        return;
    assert(format == TPixelFormat::pf24bit && "only 8-bit to 24-bit conversion is supported");
    // The converted bitmap is built at full size and moved in whole, so the bitmap's palette is
    // replaced by the new one's empty palette.
    TBitmap converted(width_, height_, TPixelFormat::pf24bit);
    for (int y = 0; y < height_; ++y)
        ExpandIndexedRow(ScanLine(y), width_, palette_, converted.ScanLine(y));
    *this = std::move(converted);
}

void ExpandIndexedRow(const std::uint8_t* indexes, int width, const std::vector<TPaletteEntry>& palette,
                      std::uint8_t* bgr)
{
    for (int x = 0; x < width; ++x, bgr += 3) {
        const std::size_t index = indexes[x];
        const TPaletteEntry entry = index < palette.size() ? palette[index] : TPaletteEntry{};
        bgr[0] = entry.blue;
        bgr[1] = entry.green;
        bgr[2] = entry.red;
    }
}

std::uint8_t* TBitmap::ScanLine(int row)
{
    assert(row >= 0 && row < height_);
    return pixels_.data() + stride_ * static_cast<std::size_t>(row);
}

const std::uint8_t* TBitmap::ScanLine(int row) const
{
    assert(row >= 0 && row < height_);
    return pixels_.data() + stride_ * static_cast<std::size_t>(row);
}

} // namespace redumiro
