/*
 * Draws the table glyph pictures in code with QPainter. DrawGlyph checks the index, makes a
 * transparent, antialiased 16 x 16 ARGB image and passes its painter to Paint. Paint maps each
 * index to one or two calls of the small drawing helpers, and a later call draws on top of an
 * earlier one. The helpers work in the same 16-unit square and share a few colour constants and
 * the round-capped Pen. Each sets the pen, and the brush where it fills, before drawing, so none
 * relies on what another left behind.
 */
#include "GlyphPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <functional>

namespace redumiro {

namespace {

const QColor kOutline(64, 64, 64);
const QColor kYellow(250, 210, 20);
const QColor kYellowEdge(170, 120, 0);
const QColor kPaper(255, 255, 255);
const QColor kPaperEdge(110, 110, 110);

// Round caps and joins soften the ends and corners of the thick strokes; the width defaults to one
// pixel.
QPen Pen(const QColor& color, qreal width = 1.0)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Draws both diagonals of `box`. The red and grey 3-pixel crosses use the box 3..13 each way; the
// black one over the envelope uses a taller box, 2..14 high, with width 2.
void Cross(QPainter& p, const QColor& color, qreal width, QRectF box)
{
    p.setPen(Pen(color, width));
    p.drawLine(box.topLeft(), box.bottomRight());
    p.drawLine(box.topRight(), box.bottomLeft());
}

// A yellow triangle pointing down (or up) whose flat side is at `baseY`.
void Triangle(QPainter& p, qreal baseY, qreal tipY)
{
    p.setPen(Pen(kYellowEdge));
    p.setBrush(kYellow);
    // The base runs from x 2.5 to 13.5 and the tip sits at x 8, so a tip below the base points
    // down. Case 5 (base 4.5, tip 12) points down; case 14 (base 11.5, tip 4) points up.
    p.drawPolygon(QPolygonF({QPointF(2.5, baseY), QPointF(13.5, baseY), QPointF(8, tipY)}));
}

void Eye(QPainter& p, const QColor& square)
{
    p.setPen(Pen(kPaperEdge));
    p.setBrush(square);
    // Edges on half-pixel coordinates put a one-pixel stroke on pixel centres, so the 15-wide
    // square starting at 0.5 gives a crisp outline right at the image's edges.
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 2, 2);
    QPainterPath eye;
    eye.moveTo(1.5, 8);
    // Two quadratic curves run between the corners at x 1.5 and 14.5, bulging up through a control
    // point at y 1 and back down through one at y 15, and close the almond outline.
    eye.quadTo(8, 1, 14.5, 8);
    eye.quadTo(8, 15, 1.5, 8);
    p.setPen(Pen(QColor(20, 20, 20)));
    p.setBrush(kPaper);
    p.drawPath(eye);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 110, 200));
    // Iris and then pupil are drawn unstroked and last, so they sit on the white of the eye.
    p.drawEllipse(QPointF(8, 8), 3, 3);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(8, 8), 1.3, 1.3);
}

void Envelope(QPainter& p)
{
    p.setPen(Pen(kPaperEdge));
    p.setBrush(kPaper);
    p.drawRect(QRectF(0.5, 3.5, 15, 10));
    // The flap's V is drawn after the filled body so that it lies on top of it.
    p.drawPolyline(QPolygonF({QPointF(0.5, 3.5), QPointF(8, 9.5), QPointF(15.5, 3.5)}));
}

void TrafficLight(QPainter& p, int lit)
{
    p.setPen(Pen(QColor(20, 20, 20)));
    p.setBrush(QColor(60, 60, 60));
    p.drawRoundedRect(QRectF(4.5, 0.5, 7, 15), 2, 2);
    const QColor on[3] = {QColor(240, 30, 30), QColor(250, 200, 0), QColor(30, 210, 60)};
    const QColor off[3] = {QColor(90, 30, 30), QColor(90, 80, 20), QColor(25, 80, 35)};
    p.setPen(Qt::NoPen);
    // Lamp 0 sits at the top (y 3.2), lamp 1 at 8.0 and lamp 2 at 12.8. Only the lamp equal to
    // `lit` gets its bright colour, so a `lit` outside 0 to 2 leaves all three dark.
    for (int lamp = 0; lamp < 3; ++lamp) {
        p.setBrush(lamp == lit ? on[lamp] : off[lamp]);
        p.drawEllipse(QPointF(8, 3.2 + lamp * 4.8), 2.2, 2.2);
    }
}

void CheckSquare(QPainter& p, bool ticked)
{
    p.setPen(Pen(kOutline));
    p.setBrush(kPaper);
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    if (ticked) {
        p.setPen(Pen(QColor(0, 130, 0), 2.2));
        p.drawPolyline(QPolygonF({QPointF(4, 8), QPointF(7, 11), QPointF(12, 4.5)}));
    }
}

// A framed square with a green arrow pointing down or up.
void FramedArrow(QPainter& p, bool down)
{
    p.setPen(Pen(kOutline));
    p.setBrush(QColor(235, 235, 235));
    p.drawRect(QRectF(0.5, 0.5, 15, 15));
    // The head's base sits across the middle either way; only the tip and the tail swap ends.
    const qreal tip = down ? 13 : 3;
    const qreal base = 8;
    const qreal tail = down ? 3 : 13;
    p.setPen(Pen(QColor(0, 120, 40), 2.2));
    // The shaft is drawn before the filled head so the head covers its end. With `down`, the shaft
    // runs from y 3 to 8 and the tip reaches 13.
    p.drawLine(QPointF(8, tail), QPointF(8, base));
    p.setPen(Pen(QColor(0, 120, 40)));
    p.setBrush(QColor(0, 160, 60));
    p.drawPolygon(QPolygonF({QPointF(3.5, base), QPointF(12.5, base), QPointF(8, tip)}));
}

void OptionMark(QPainter& p, bool selected)
{
    p.setPen(Pen(kOutline));
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 20, 20));
        p.drawEllipse(QPointF(8, 8), 3, 3);
    }
}

void Pencil(QPainter& p)
{
    // Body along the diagonal from the lower left (tip) to the upper right (eraser).
    p.setPen(Pen(QColor(120, 70, 0)));
    p.setBrush(QColor(245, 180, 40));
    p.drawPolygon(QPolygonF({QPointF(4, 9.5), QPointF(11, 2.5), QPointF(13.5, 5), QPointF(6.5, 12)}));
    // The eraser shares the body's upper end edge, from (11, 2.5) to (13.5, 5). The wood cone
    // below shares the body's lower end edge.
    p.setBrush(QColor(240, 130, 150));
    p.drawPolygon(QPolygonF({QPointF(11, 2.5), QPointF(12.5, 1), QPointF(15, 3.5), QPointF(13.5, 5)}));
    p.setBrush(QColor(240, 215, 170));
    p.drawPolygon(QPolygonF({QPointF(4, 9.5), QPointF(6.5, 12), QPointF(1.5, 14.5)}));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    // The dark lead covers the cone's point at (1.5, 14.5).
    p.drawPolygon(QPolygonF({QPointF(1.2, 14.8), QPointF(3.2, 13.8), QPointF(2.2, 12.8)}));
}

void WrenchAndScrewdriver(QPainter& p)
{
    // Screwdriver from the upper left to the lower right: steel shaft, red handle.
    p.setPen(Pen(QColor(120, 120, 130), 1.6));
    p.drawLine(QPointF(2, 2), QPointF(9, 9));
    p.setPen(Pen(QColor(150, 0, 0), 3.6));
    p.drawLine(QPointF(9.5, 9.5), QPointF(13.5, 13.5));
    // Wrench from the lower left to the upper right, open jaw at the top.
    p.setPen(Pen(QColor(90, 90, 100), 2.4));
    p.drawLine(QPointF(2.5, 13.5), QPointF(10, 6));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 100));
    p.drawEllipse(QPointF(11.5, 4.5), 3.5, 3.5);
    // Clear erases the pixels under the rectangle to transparent rather than painting over them,
    // which cuts the open jaw out of the head disc. SourceOver is restored so that any later
    // drawing blends again.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.drawRect(QRectF(11, 0, 4.5, 4.5));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void InformationDisc(QPainter& p)
{
    p.setPen(Pen(QColor(0, 50, 140)));
    p.setBrush(QColor(20, 90, 210));
    p.drawEllipse(QPointF(8, 8), 7, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 4.4), 1.4, 1.4);
    p.drawRect(QRectF(6.8, 6.8, 2.4, 6));
    // A dot above a stem with a foot forms a white i.
    p.drawRect(QRectF(5.8, 11.8, 4.4, 1.2));
}

void MagnifyingGlass(QPainter& p)
{
    p.setPen(Pen(QColor(110, 60, 20), 3));
    // The handle goes first so the filled lens covers its inner end.
    p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
    p.setPen(Pen(QColor(40, 40, 40), 1.6));
    p.setBrush(QColor(190, 225, 250));
    p.drawEllipse(QPointF(6.5, 6.5), 5, 5);
}

void PageWithPlus(QPainter& p)
{
    p.setPen(Pen(kPaperEdge));
    p.setBrush(kPaper);
    p.drawPolygon(QPolygonF({QPointF(2.5, 0.5), QPointF(9.5, 0.5), QPointF(12.5, 3.5),
                             QPointF(12.5, 15.5), QPointF(2.5, 15.5)}));
    // The folded corner is drawn over the page's cut top-right corner.
    p.drawPolyline(QPolygonF({QPointF(9.5, 0.5), QPointF(9.5, 3.5), QPointF(12.5, 3.5)}));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // The vertical and horizontal bars cross at (10, 11), in the lower right of the page.
    p.drawRect(QRectF(9, 7, 2, 8));
    p.drawRect(QRectF(6, 10, 8, 2));
}

// Maps a glyph index to its picture. A two-call case draws its pictures in order, the second over
// the first; cases 6 and 13 stack two triangles pointing down and up. An index without a case
// draws nothing and leaves the image transparent.
void Paint(int index, QPainter& p)
{
    switch (index) {
    case 0: return Cross(p, QColor(220, 0, 0), 3, QRectF(3, 3, 10, 10));
    case 1: return Cross(p, QColor(150, 150, 150), 3, QRectF(3, 3, 10, 10));
    case 2: return Pencil(p);
    case 3: return Eye(p, kPaper);
    case 4: return Eye(p, QColor(250, 150, 30));
    case 5: return Triangle(p, 4.5, 12);
    case 6: Triangle(p, 1.5, 7.5); return Triangle(p, 8.5, 14.5);
    case 7: return WrenchAndScrewdriver(p);
    case 8: return Envelope(p);
    case 9: return InformationDisc(p);
    case 10: Envelope(p); return Cross(p, Qt::black, 2, QRectF(3, 2, 10, 12));
    case 11: return TrafficLight(p, 0);
    case 12: return TrafficLight(p, 2);
    case 13: Triangle(p, 7.5, 1.5); return Triangle(p, 14.5, 8.5);
    case 14: return Triangle(p, 11.5, 4);
    case 15: return MagnifyingGlass(p);
    case 16: return CheckSquare(p, false);
    case 17: return CheckSquare(p, true);
    case 18: return PageWithPlus(p);
    case 19: return FramedArrow(p, true);
    case 20: return FramedArrow(p, false);
    case 21: return OptionMark(p, false);
    case 22: return OptionMark(p, true);
    default: return;
    }
}

} // namespace

QImage DrawGlyph(int index)
{
    // An out-of-range index gives a null image without any painting.
    if (index < 0 || index >= kGlyphCount)
        return QImage();
    QImage image(kGlyphSize, kGlyphSize, QImage::Format_ARGB32_Premultiplied);
    // A new image's pixels start uninitialised, so they are filled with transparency first; pixels
    // the painting leaves untouched then stay see-through.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Antialiasing lets the half-pixel coordinates and the curves blend into neighbouring pixels.
    painter.setRenderHint(QPainter::Antialiasing);
    Paint(index, painter);
    return image;
}

} // namespace redumiro
