/*
 * Tests the geometry helpers of the picture editor by feeding fixed numbers and comparing exact
 * results. They cover where the frames sit beside the image box, which frame or crop edge a point
 * hits, the cursor for each set of crop edges, dragging and finishing a crop rectangle, and the
 * grow and shrink size steps. They also cover mapping a preview crop to the full picture, copying
 * that region, and sizing the preview in device pixels. The bitmap tests use a source whose pixels
 * store their own coordinates, so each copied pixel shows where it came from.
 */
#include "geometry.h"

#include "errors.h"

#include <gtest/gtest.h>

namespace redumiro {
namespace {

TEST(PlaceFrameBounds, MarksTheBoxFromTheImageCorner)
{
    // For an image whose corner is at 0, 0 and which is 600 x 400, the right frame starts at x
    // 600, the bottom frame at y 400, and the corner square at 600, 400.
    const TFrameBounds f = PlaceFrameBounds(0, 0, 600, 400);
    EXPECT_EQ(f.right, (TBounds{600, 0, 9, 400}));
    EXPECT_EQ(f.bottom, (TBounds{0, 400, 600, 9}));
    EXPECT_EQ(f.corner, (TBounds{600, 400, 17, 17}));
    // Before a photo the image sits at 1, 1 and the frames follow it.
    EXPECT_EQ(PlaceFrameBounds(1, 1, 600, 400).corner, (TBounds{601, 401, 17, 17}));
}

TEST(FrameAt, EdgesIncludedAndRightFrameFirst)
{
    const TFrameBounds f = PlaceFrameBounds(0, 0, 600, 400);
    struct Case { int x, y; TFrame expected; const char* why; };
    // Both edges of a frame count as inside it. The right frame spans x 600 to 609 (600 + 9) and
    // the corner reaches 617, 417, so 618 is outside. Where two frames meet, the right frame wins.
    const Case cases[] = {
        {605, 400, TFrame::Right, "right frame's bottom edge is inside it"},
        {600, 405, TFrame::Bottom, "x 600 is the bottom frame's right edge, included"},
        {600, 400, TFrame::Right, "a point of both: the right frame is tested first"},
        {599, 405, TFrame::Bottom, "bottom frame only"},
        {610, 410, TFrame::Corner, "corner only"},
        {609, 400, TFrame::Right, "far edges of the right frame included"},
        {617, 417, TFrame::Corner, "corner's far corner"},
        {618, 417, TFrame::None, "just past the corner"},
        {300, 200, TFrame::None, "inside the box"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameAt(f, c.x, c.y), c.expected) << c.why;
}

TEST(CropGrabParts, RectangleAt100_50Of200x150)
{
    const TBounds crop{100, 50, 200, 150};
    struct Case { int x, y; TCropParts expected; };
    // The crop runs from x 100 to 300 and y 50 to 200. Points 95 to 105 grab the left edge and 106
    // is inside. 195 grabs the bottom edge, 194 is inside and 206 is outside. A point near two
    // edges gets both flags.
    const Case cases[] = {
        {303, 120, CropPart::Right},
        {297, 203, CropPart::Right | CropPart::Bottom},
        {150, 100, CropPart::Inside},
        {150, 49, CropPart::Top},
        {310, 120, 0},
        {95, 45, CropPart::Left | CropPart::Top},
        {105, 120, CropPart::Left},
        {106, 120, CropPart::Inside},
        {150, 195, CropPart::Bottom},
        {150, 194, CropPart::Inside},
        {150, 206, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CropGrabParts(crop, c.x, c.y), c.expected) << c.x << ", " << c.y;
}

TEST(CropGrabParts, NarrowRectangleGrabsBothSideEdges)
{
    // At only 8 wide, x 104 lies within reach of the left edge at 100 and the right edge at 108,
    // so both flags are set at once.
    const TBounds crop{100, 100, 8, 50};
    EXPECT_EQ(CropGrabParts(crop, 104, 120), CropPart::Right | CropPart::Left);
    EXPECT_EQ(CropGrabParts(crop, 104, 150), CropPart::Right | CropPart::Left | CropPart::Bottom);
}

TEST(CursorForCropParts, FollowsTheHoverTable)
{
    using namespace CropPart;
    struct Case { TCropParts parts; TCursor expected; };
    // When opposite edges are both flagged, the right edge outranks the left and the bottom
    // outranks the top. For example, Top | Bottom | Left is treated as Bottom | Left.
    const Case cases[] = {
        {0, TCursor::Default},
        {Inside, TCursor::SizeAll},
        {Bottom | Right, TCursor::SizeNWSE},
        {Bottom | Left, TCursor::SizeNESW},
        {Bottom, TCursor::SizeNS},
        {Top | Right, TCursor::SizeNESW},
        {Top | Left, TCursor::SizeNWSE},
        {Top, TCursor::SizeNS},
        {Right, TCursor::SizeWE},
        {Left, TCursor::SizeWE},
        {Right | Left, TCursor::SizeWE},
        {Bottom | Right | Left, TCursor::SizeNWSE},  // the right edge decides
        {Top | Right | Left, TCursor::SizeNESW},
        {Top | Bottom | Left, TCursor::SizeNESW},    // the bottom edge's rows apply
        {Top | Bottom, TCursor::SizeNS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CursorForCropParts(c.parts), c.expected) << int(c.parts);
}

TEST(DragCropEdges, TopAndLeftStopAtTheMinimumAndAtZero)
{
    const TBounds crop{100, 50, 200, 150};
    // Dragging the top to 195 stops at 190, keeping a height of 10 above the bottom at 200.
    // Dragging it to -30 stops at 0. Either way the opposite edge stays put, which is why the left
    // drag to -20 gives width 300.
    EXPECT_EQ(DragCropEdges(crop, CropPart::Top, 150, 195), (TBounds{100, 190, 200, 10}));
    EXPECT_EQ(DragCropEdges(crop, CropPart::Left, -20, 120), (TBounds{0, 50, 300, 150}));
    EXPECT_EQ(DragCropEdges(crop, CropPart::Top, 150, -30), (TBounds{100, 0, 200, 200}));
    EXPECT_EQ(DragCropEdges(crop, CropPart::Left, 295, 120), (TBounds{290, 50, 10, 150}));
}

TEST(DragCropEdges, RightAndBottomKeepTenPixelsAndHaveNoOuterLimit)
{
    const TBounds crop{100, 50, 200, 150};
    // The right and bottom edges follow the pointer with no upper bound: 5000 - 100 gives width
    // 4900. They still keep the 10-pixel minimum, and no flagged part leaves the crop unchanged.
    EXPECT_EQ(DragCropEdges(crop, CropPart::Right | CropPart::Bottom, 5000, 4000),
              (TBounds{100, 50, 4900, 3950}));
    EXPECT_EQ(DragCropEdges(crop, CropPart::Right | CropPart::Bottom, 20, 20),
              (TBounds{100, 50, 10, 10}));
    EXPECT_EQ(DragCropEdges(crop, 0, 500, 500), crop);
}

TEST(FinishCropDrawing, AClickGivesTenByTen)
{
    // The release point sets the far corner, so 300, 200 gives 200 x 150. A point above and left
    // of the start gives the 10 x 10 minimum.
    EXPECT_EQ(FinishCropDrawing({100, 50, 0, 0}, 300, 200), (TBounds{100, 50, 200, 150}));
    EXPECT_EQ(FinishCropDrawing({100, 50, 0, 0}, 95, 40), (TBounds{100, 50, 10, 10}));
}

TEST(SizeSteps, PlusFrom600x400ReachesTheLimits)
{
    // Each step multiplies by 1.25 and rounds halves up until the limit caps it. 750 becomes
    // 937.5, then 938. 1466 would become 1832.5, so it is capped at 1600.
    const int widths[] = {750, 938, 1173, 1466, 1600, 1600};
    const int heights[] = {500, 625, 781, 976, 1200, 1200};
    int w = 600, h = 400;
    for (int i = 0; i < 6; ++i) {
        w = GrowStep(w, GrowLimitWidth);
        h = GrowStep(h, GrowLimitHeight);
        EXPECT_EQ(w, widths[i]) << "step " << i;
        EXPECT_EQ(h, heights[i]) << "step " << i;
    }
}

TEST(SizeSteps, MinusFrom600x400ReachesThree)
{
    // Each step multiplies by 0.8 and rounds to the nearest value: 384 becomes 307.2, then 307,
    // and 307 becomes 245.6, then 246. After enough steps the value settles at the floor of 3.
    const int widths[] = {480, 384, 307, 246, 197, 158};
    const int heights[] = {320, 256, 205, 164, 131, 105};
    int w = 600, h = 400;
    for (int i = 0; i < 6; ++i) {
        w = ShrinkStep(w);
        h = ShrinkStep(h);
        EXPECT_EQ(w, widths[i]);
        EXPECT_EQ(h, heights[i]);
    }
    for (int i = 0; i < 40; ++i)
        w = ShrinkStep(w);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(ShrinkStep(3), 3);
}

TEST(SizeSteps, SingleValues)
{
    struct Case { int value, plus, minus; };
    // Halves round up, so 2 grows to 3 (2.5) and -10 grows to -12 (-12.5). Shrinking never gives
    // less than 3, even from 2, 0 or -10.
    const Case cases[] = {
        {2, 3, 3}, {1, 1, 3}, {0, 0, 3}, {5, 6, 4}, {4, 5, 3}, {1279, 1599, 1023},
        {1280, 1600, 1024}, {5000, 1600, 4000}, {-10, -12, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GrowStep(c.value, GrowLimitWidth), c.plus) << c.value;
        EXPECT_EQ(ShrinkStep(c.value), c.minus) << c.value;
    }
    EXPECT_EQ(GrowStep(1000, GrowLimitHeight), 1200);
    // The limit is compared before narrowing: a huge value gives the limit, not a wrapped one.
    EXPECT_EQ(GrowStep(2147483647, GrowLimitWidth), 1600);
    // The lowest int comes back as itself.
    EXPECT_EQ(GrowStep(-2147483647 - 1, GrowLimitWidth), -2147483647 - 1);
}

TEST(CropRegion, CutOfA4000x3000PhotoPreviewedAt534x400)
{
    // The scale is preview size over full size, so coordinates are divided by it. Left 100 gives
    // 100 × 4000 / 534 ≈ 749, and width 200 gives 1498. The region holds width, height, left, top,
    // right and bottom, with right 2247 = 749 + 1498.
    const double sx = CropScale(534, 4000), sy = CropScale(400, 3000);
    const TCropRegion r = CropRegionOf({100, 50, 200, 150}, sx, sy);
    EXPECT_EQ(r, (TCropRegion{1498, 1125, 749, 375, 2247, 1500}));
}

TEST(CropRegion, EmptyPreviewRaisesTheDivisionError)
{
    // An empty preview gives scale 0. A nonzero coordinate divided by it raises EZeroDivide, and 0
    // / 0 raises EInvalidOp.
    const double s = CropScale(0, 4000);
    EXPECT_EQ(s, 0.0);
    EXPECT_THROW(FullCoordinate(200, s), EZeroDivide);
    EXPECT_THROW(FullCoordinate(0, s), EInvalidOp);
}

// Three bytes per pixel: x, y and a fixed 200, so a black pixel (0) in a copy marks a point that
// came from outside the source.
TBitmap Numbered(int width, int height)
{
    TBitmap b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = b.ScanLine(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = 200;
        }
    return b;
}

struct Pixel { int x, y, red; };
Pixel At(const TBitmap& b, int x, int y)
{
    const std::uint8_t* p = b.ScanLine(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

TEST(CopyCropRegion, CopiesTheSourceRectangle)
{
    const TBitmap source = Numbered(10, 8);
    // Width 4 and height 3, taken from left 2 and top 1, so each copied pixel should hold x 2 + x
    // and y 1 + y.
    const TBitmap cut = CopyCropRegion(source, {4, 3, 2, 1, 6, 4});
    ASSERT_EQ(cut.Width(), 4);
    ASSERT_EQ(cut.Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const Pixel p = At(cut, x, y);
            EXPECT_EQ(p.x, 2 + x);
            EXPECT_EQ(p.y, 1 + y);
            EXPECT_EQ(p.red, 200);
        }
}

TEST(CopyCropRegion, OutsideTheSourceIsBlack)
{
    const TBitmap source = Numbered(10, 8);
    // Starts 2 pixels left of and 1 above the source, ends 3 pixels past its right edge.
    const TBitmap cut = CopyCropRegion(source, {15, 4, -2, -1, 13, 3});
    ASSERT_EQ(cut.Width(), 15);
    EXPECT_EQ(At(cut, 0, 0).red, 0);
    EXPECT_EQ(At(cut, 2, 0).red, 0);   // row -1
    EXPECT_EQ(At(cut, 1, 1).red, 0);   // column -1
    const Pixel inside = At(cut, 2, 1);
    EXPECT_EQ(inside.x, 0);
    EXPECT_EQ(inside.y, 0);
    EXPECT_EQ(inside.red, 200);
    // Column 11 is source x 9, the source's last column.
    EXPECT_EQ(At(cut, 11, 3).x, 9);
    EXPECT_EQ(At(cut, 12, 3).red, 0);  // column 10, past the right edge
    // Wholly off the picture.
    const TBitmap off = CopyCropRegion(source, {5, 5, 50, 50, 55, 55});
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(At(off, x, y).red, 0);
}

TEST(CopyCropRegion, StretchesWhenTheSizesDifferByOne)
{
    const TBitmap source = Numbered(10, 8);
    // The width is 5 but right - left is 4, so the copy stretches, and its last column 4 shows
    // source x 3.
    const TBitmap cut = CopyCropRegion(source, {5, 2, 0, 0, 4, 2});
    ASSERT_EQ(cut.Width(), 5);
    EXPECT_EQ(At(cut, 0, 0).x, 0);
    EXPECT_EQ(At(cut, 4, 0).x, 3);
    EXPECT_EQ(At(cut, 4, 1).y, 1);
}

TEST(DevicePixels, TheScreensPixelsUpToThePhotos)
{
    struct Case { const char* why; int width, height; double scale; int fullWidth, fullHeight; TPixelSize expected; };
    // Each side is multiplied by the scale (counted as at least 1), rounded up, and capped at the
    // photo's own size for that side.
    const Case cases[] = {
        {"one device pixel per pixel", 533, 400, 1.0, 4000, 3000, {533, 400}},
        {"two", 533, 400, 2.0, 4000, 3000, {1066, 800}},
        {"one and a half, 799.5 rounded up", 533, 400, 1.5, 4000, 3000, {800, 600}},
        {"a scale below one counts as one", 533, 400, 0.5, 4000, 3000, {533, 400}},
        {"never more than the photo", 600, 400, 2.0, 1000, 667, {1000, 667}},
        {"each side on its own", 600, 400, 2.0, 1199, 1000, {1199, 800}},
        {"a photo shown whole keeps its size", 500, 300, 2.0, 500, 300, {500, 300}},
        {"an empty preview stays empty", 0, 0, 2.0, 4000, 3000, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DevicePixels(c.width, c.height, c.scale, c.fullWidth, c.fullHeight), c.expected) << c.why;
}

} // namespace
} // namespace redumiro
