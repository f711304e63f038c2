/*
 * Computes the main window's geometry with integers that act like the window's 32-bit ones: sums
 * wrap through Add, crop drags saturate through Saturate, and edges are compared in 64 bits.
 * PlaceFrameBounds feeds FrameAt's hit test. CropGrabParts gives the parts a press holds, which
 * CursorForCropParts shows and DragCropEdges moves. For the cut, CropScale's ratios feed
 * CropRegionOf, whose region CopyCropRegion reads from a 24-bit bitmap; GrowStep, ShrinkStep and
 * DevicePixels size the preview.
 */
#include "geometry.h"

#include "extended.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace redumiro {

namespace {

// The window's integers wrap on overflow; the sum is made in 64 bits and narrowed modulo 2^32.
std::int32_t Add(std::int32_t a, std::int32_t b)
{
    // For example, 2147483647 plus 1 gives -2147483648.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(a) + b);
}

bool Within(std::int64_t low, std::int64_t value, std::int64_t high)
{
    // Both ends are included.
    return low <= value && value <= high;
}

std::int32_t Saturate(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

} // namespace

TFrameBounds PlaceFrameBounds(std::int32_t imageLeft, std::int32_t imageTop, std::int32_t width,
                              std::int32_t height)
{
    TFrameBounds f;
    // For an image at (8, 8) and a 100 x 50 box, the right bar is {108, 8, 9, 50}, the bottom bar
    // {8, 58, 100, 9} and the corner {108, 58, 17, 17}. The corner overlaps the ends of both bars.
    f.right = {Add(imageLeft, width), imageTop, FrameThickness, height};
    f.bottom = {imageLeft, Add(imageTop, height), width, FrameThickness};
    f.corner = {f.right.left, f.bottom.top, FrameCornerSize, FrameCornerSize};
    return f;
}

bool PointInShape(const TBounds& s, std::int32_t x, std::int32_t y)
{
    // Because both edges count, a shape of width w covers w + 1 columns.
    return Within(s.left, x, static_cast<std::int64_t>(s.left) + s.width) &&
           Within(s.top, y, static_cast<std::int64_t>(s.top) + s.height);
}

TFrame FrameAt(const TFrameBounds& frames, std::int32_t x, std::int32_t y)
{
    // The order decides the overlaps. With the frames at (8, 8) of 100 x 50, the point (108, 58)
    // lies in all three shapes and counts as Right, while (110, 60) reaches only the corner.
    if (PointInShape(frames.right, x, y))
        return TFrame::Right;
    if (PointInShape(frames.bottom, x, y))
        return TFrame::Bottom;
    if (PointInShape(frames.corner, x, y))
        return TFrame::Corner;
    return TFrame::None;
}

TCropParts CropGrabParts(const TBounds& c, std::int32_t x, std::int32_t y)
{
    // The edges are held in 64 bits so that left plus width and the distances to x and y cannot
    // overflow.
    const std::int64_t l = c.left, t = c.top, r = l + c.width, b = t + c.height;
    const std::int32_t tol = CropGrabTolerance;
    TCropParts parts = 0;
    // For a crop of {20, 20, 100, 60}, the point (124, 82) lies within 4 of the right edge and 2
    // of the bottom one, and gives Right and Bottom. A rectangle 10 or fewer pixels wide can give
    // Left and Right together.
    if (Within(t - tol, y, b + tol)) {
        if (std::llabs(x - r) <= tol)
            parts |= CropPart::Right;
        if (std::llabs(x - l) <= tol)
            parts |= CropPart::Left;
    }
    if (Within(l - tol, x, r + tol)) {
        if (std::llabs(y - t) <= tol)
            parts |= CropPart::Top;
        if (std::llabs(y - b) <= tol)
            parts |= CropPart::Bottom;
    }
    // The comparisons are strict, so in that example only x from 26 to 114 and y from 26 to 74
    // count as inside.
    if (parts == 0 && l + tol < x && x < r - tol && t + tol < y && y < b - tol)
        parts = CropPart::Inside;
    return parts;
}

TCursor CursorForCropParts(TCropParts parts)
{
    const bool right = parts & CropPart::Right, left = parts & CropPart::Left;
    if (parts & CropPart::Bottom)
        return right ? TCursor::SizeNWSE : left ? TCursor::SizeNESW : TCursor::SizeNS;
    if (parts & CropPart::Top)
        return right ? TCursor::SizeNESW : left ? TCursor::SizeNWSE : TCursor::SizeNS;
    if (right || left)
        return TCursor::SizeWE;
    if (parts & CropPart::Inside)
        return TCursor::SizeAll;
    return TCursor::Default;
}

namespace {

// Moves the near edge (top or left) of a span to `pointer`, not past 0, keeping its far edge
// where it is and the span at least `minSide` long.
void DragNearEdge(std::int32_t& start, std::int32_t& length, std::int32_t pointer, std::int32_t minSide)
{
    // The far edge is taken before start changes. With an end of 100, a pointer at 95 would leave
    // a length of 5, so start becomes 90 and the length 10; a pointer at -5 stops at 0.
    const std::int32_t end = Add(start, length);
    start = std::max(pointer, 0);
    length = end - start;
    if (length < minSide) {
        start = end - minSide;
        length = minSide;
    }
}

} // namespace

TBounds DragCropEdges(TBounds c, TCropParts parts, std::int32_t x, std::int32_t y)
{
    const std::int32_t minSide = CropMinimumSide;
    // With left 20 and x 25, the width would be 5 and becomes 10.
    if (parts & CropPart::Right)
        c.width = std::max(Saturate(static_cast<std::int64_t>(x) - c.left), minSide);
    if (parts & CropPart::Bottom)
        c.height = std::max(Saturate(static_cast<std::int64_t>(y) - c.top), minSide);
    // The near edges move after the far ones. With both Right and Left set, a crop at left 20 of
    // width 8 dragged to x 30 first gets width 10, then keeps its left at 20 because the minimum
    // side holds it.
    if (parts & CropPart::Top)
        DragNearEdge(c.top, c.height, y, minSide);
    if (parts & CropPart::Left)
        DragNearEdge(c.left, c.width, x, minSide);
    return c;
}

TBounds FinishCropDrawing(TBounds c, std::int32_t x, std::int32_t y)
{
    // A release left of or above the starting corner gives a 10-pixel side.
    c.width = std::max(Saturate(static_cast<std::int64_t>(x) - c.left), CropMinimumSide);
    c.height = std::max(Saturate(static_cast<std::int64_t>(y) - c.top), CropMinimumSide);
    return c;
}

std::int32_t GrowStep(std::int32_t value, std::int32_t limit)
{
    // 100 grows to 125 and 101 to 126 (126.25 rounds to 126). 1300 would be 1625, so it returns
    // the limit of 1600.
    const std::int64_t grown = TruncExtended(static_cast<Extended>(value) * 1.25 + 0.5);
    return grown >= limit ? limit : Saturate(grown);
}

std::int32_t ShrinkStep(std::int32_t value)
{
    // 100 shrinks to 80 and 5 to 4, while 4 would give 3 and 3 would give 2, which stays at 3.
    const std::int64_t shrunk = TruncExtended(DivideExtended(value, 1.25) + 0.5);
    return shrunk <= 3 ? 3 : Saturate(shrunk);
}

double CropScale(std::int32_t previewSize, std::int32_t fullSize)
{
    // A preview 400 wide of a photo 1600 wide gives a scale of 0.25.
    return static_cast<double>(DivideExtended(previewSize, fullSize));
}

std::int32_t FullCoordinate(std::int32_t v, double scale)
{
    // With a scale of 0.25, 50 becomes 200.5, truncated to 200.
    return TruncToInt32(DivideExtended(v, scale) + 0.5);
}

TCropRegion CropRegionOf(const TBounds& crop, double sx, double sy)
{
    TCropRegion r;
    // Right and bottom come from the preview's far edge, not from left plus width, so the two can
    // disagree. With a scale of 0.3, left 1 and width 1, left becomes 3, width 3 and right 7:
    // right minus left is 4.
    r.width = FullCoordinate(crop.width, sx);
    r.height = FullCoordinate(crop.height, sy);
    r.left = FullCoordinate(crop.left, sx);
    r.top = FullCoordinate(crop.top, sy);
    r.right = FullCoordinate(Add(crop.left, crop.width), sx);
    r.bottom = FullCoordinate(Add(crop.top, crop.height), sy);
    return r;
}

namespace {

// Source coordinate of destination pixel `d` of `count` taken from [first, last).
std::int64_t SourceOf(std::int64_t d, std::int64_t count, std::int64_t first, std::int64_t last)
{
    // The integer division truncates. With first 3, last 7 and a count of 3, pixel 1 reads source
    // 4, and pixels 0 to 2 read 3, 4 and 5.
    return first + d * (last - first) / count;
}

} // namespace

TBitmap CopyCropRegion(const TBitmap& source, const TCropRegion& region)
{
    // The precondition is checked only when asserts are compiled in; the copy below moves three
    // bytes per pixel.
    assert(source.PixelFormat() == TPixelFormat::pf24bit);
    // Negative sizes become 0, so the loops do not run and the picture is empty; SourceOf is only
    // called with a count above 0.
    const int width = std::max(region.width, 0), height = std::max(region.height, 0);
    TBitmap cut(width, height);
    for (int dy = 0; dy < height; ++dy) {
        std::uint8_t* out = cut.ScanLine(dy);
        const std::int64_t sy = SourceOf(dy, height, region.top, region.bottom);
        // A row outside the source leaves in null, so the whole row is filled with black.
        const bool rowInside = sy >= 0 && sy < source.Height();
        const std::uint8_t* in = rowInside ? source.ScanLine(static_cast<int>(sy)) : nullptr;
        for (int dx = 0; dx < width; ++dx) {
            const std::int64_t sx = SourceOf(dx, width, region.left, region.right);
            if (in && sx >= 0 && sx < source.Width())
                std::memcpy(out + 3 * dx, in + 3 * sx, 3);
            else
                std::memset(out + 3 * dx, 0, 3);
        }
    }
    return cut;
}

TPixelSize DevicePixels(std::int32_t width, std::int32_t height, double scale, std::int32_t fullWidth,
                        std::int32_t fullHeight)
{
    // Any scale that is not above 1, NaN included, keeps the window size.
    if (!(scale > 1))
        return {width, height};
    const auto side = [scale](std::int32_t window, std::int32_t full) {
        // At a scale of 1.5, a side of 400 covers 600 device pixels. A full side of 500 then caps
        // it at 500, and a full side of 300 keeps the window's 400.
        const double device = std::floor(static_cast<double>(window) * scale + 0.5);
        return device >= full ? std::max(full, window) : static_cast<std::int32_t>(device);
    };
    return {side(width, fullWidth), side(height, fullHeight)};
}

} // namespace redumiro
