// Pure geometry and arithmetic of the main window: frame placement and hit tests, the crop
// rectangle's grab parts, cursors and edge dragging, the size steps, and the cut's scaling.
#pragma once

#include "TBitmap.h"

#include <cstdint>

namespace redumiro {

// A control's place: left, top, width and height in its parent's pixels.
struct TBounds {
    std::int32_t left = 0, top = 0, width = 0, height = 0;
    bool operator==(const TBounds&) const = default;
};

// The three shapes that mark the maximum box.
inline constexpr std::int32_t FrameThickness = 9;
inline constexpr std::int32_t FrameCornerSize = 17;

struct TFrameBounds {
    TBounds right, bottom, corner;
    bool operator==(const TFrameBounds&) const = default;
};

// The right bar runs down the right border of a width x height box whose top-left corner is the
// image's (imageLeft, imageTop), the bottom bar along its bottom border, the corner square sits at
// its bottom-right corner. Sums wrap to 32 bits as the window's integers do.
TFrameBounds PlaceFrameBounds(std::int32_t imageLeft, std::int32_t imageTop, std::int32_t width,
                              std::int32_t height);

// True when left <= x <= left + width and top <= y <= top + height: both edges included.
bool PointInShape(const TBounds& shape, std::int32_t x, std::int32_t y);

enum class TFrame { None, Right, Bottom, Corner };

// The first frame (right, bottom, corner, in that order) that contains the point.
TFrame FrameAt(const TFrameBounds& frames, std::int32_t x, std::int32_t y);

// Parts of the crop rectangle that a press can drag, as a set of flags.
using TCropParts = std::uint8_t;
namespace CropPart {
inline constexpr TCropParts Right = 1, Top = 2, Left = 4, Bottom = 8, Inside = 16;
}

// Grab tolerance around each edge, and the smallest side while an edge is dragged.
inline constexpr std::int32_t CropGrabTolerance = 5;
inline constexpr std::int32_t CropMinimumSide = 10;

// Edges within 5 pixels of the point (on the rectangle grown by 5 on every side); with no edge,
// the inside when the point lies more than 5 pixels inside every edge; else nothing.
TCropParts CropGrabParts(const TBounds& crop, std::int32_t x, std::int32_t y);

enum class TCursor { Default, Cross, SizeAll, SizeNWSE, SizeNESW, SizeNS, SizeWE, HourGlass };

// The hover cursor for grabbed parts. The bottom edge counts before the top one and the right
// edge before the left one, so narrow or flat rectangles get a definite shape.
TCursor CursorForCropParts(TCropParts parts);

// The rectangle after dragging the given edges to (x, y), applied right, bottom, top, left. The
// right and bottom edges keep at least 10 pixels of width and height and have no outer limit;
// the top and left edges stop at 0 and never come within 10 pixels of the opposite edge, which
// stays where it was.
TBounds DragCropEdges(TBounds crop, TCropParts parts, std::int32_t x, std::int32_t y);

// The rectangle that a release at (x, y) leaves after drawing: at least 10 x 10 from its corner.
TBounds FinishCropDrawing(TBounds crop, std::int32_t x, std::int32_t y);

// "+": value x 1.25 rounded half up, at most 1600 (width) or 1200 (height) — the limit is
// compared before the value is narrowed to 32 bits. Values so negative that the result falls
// below the smallest 32-bit integer give that integer.
std::int32_t GrowStep(std::int32_t value, std::int32_t limit);
inline constexpr std::int32_t GrowLimitWidth = 1600;
inline constexpr std::int32_t GrowLimitHeight = 1200;

// "-": value / 1.25 rounded half up (extended precision), never below 3.
std::int32_t ShrinkStep(std::int32_t value);

// The device pixels a preview of width x height window pixels covers on a screen of `scale`
// device pixels per window pixel (each side rounded to the nearest; a scale below 1 counts as 1),
// but no more than the photo's fullWidth x fullHeight: a preview holds no detail the photo lacks.
struct TPixelSize {
    std::int32_t width = 0, height = 0;
    bool operator==(const TPixelSize&) const = default;
};
TPixelSize DevicePixels(std::int32_t width, std::int32_t height, double scale, std::int32_t fullWidth,
                        std::int32_t fullHeight);

// previewSize / fullSize divided in extended precision and stored as a double. Raises
// EZeroDivide or EInvalidOp for a full size of 0.
double CropScale(std::int32_t previewSize, std::int32_t fullSize);

// A preview coordinate at full resolution: v / scale + 0.5 in extended precision, truncated
// toward zero. Raises EZeroDivide (EInvalidOp for 0 / 0) when the scale is 0.
std::int32_t FullCoordinate(std::int32_t v, double scale);

// What a cut takes from the working bitmap: a width x height picture from the source rectangle
// [left, right) x [top, bottom); the two sizes may differ by a pixel from the rounding.
struct TCropRegion {
    std::int32_t width = 0, height = 0;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const TCropRegion&) const = default;
};

// The crop rectangle (preview pixels) at full resolution with the scales sx and sy.
TCropRegion CropRegionOf(const TBounds& crop, double sx, double sy);

// A new 24-bit picture of the region's size, filled from the source rectangle of a 24-bit
// `source`, stretched (nearest pixel) when the sizes differ. Pixels that fall outside `source`
// are black; nothing outside it is read. Negative sizes give an empty picture.
TBitmap CopyCropRegion(const TBitmap& source, const TCropRegion& region);

} // namespace redumiro
