/*
 * Provides three passive widgets for the main window: a picture view, outlined rectangles and a
 * bevelled panel that holds them. Every size or position handed to Qt passes through Clip first,
 * so out-of-range values become usable widget coordinates, while TShape keeps its bounds
 * unclipped. TPadre filters each widget child added to it and refits itself, then its parent,
 * whenever a child moves, resizes, shows or hides. TImage and TShape ignore the mouse, so presses
 * fall through to the panel.
 */
#include "controls.h"

#include <QChildEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace redumiro {

namespace {

// Qt keeps coordinates in ints and sizes below 2^24; bounds beyond that are clipped for drawing.
constexpr std::int64_t WidgetLimit = QWIDGETSIZE_MAX;

int Clip(std::int64_t value, std::int64_t low)
{
    // Clamping before the cast keeps the narrowing to int exact; 20000000 becomes 16777215, and -3
    // with a low of 0 becomes 0.
    return static_cast<int>(std::clamp(value, low, WidgetLimit));
}

} // namespace

TImage::TImage(QWidget* parent) : QWidget(parent)
{
    setEnabled(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(0, 0);
}

void TImage::SetPicture(TBitmap picture)
{
    const std::int32_t width = picture.Width(), height = picture.Height();
    SetPicture(std::move(picture), width, height);
}

void TImage::SetPicture(TBitmap picture, std::int32_t width, std::int32_t height)
{
    // The conversion comes first because the QImage below reads each row as three bytes per pixel
    // in BGR order.
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    picture_ = std::move(picture);
    // The image is built from picture_ after the move, so it points into the member that lives as
    // long as view_. An empty picture gives a null image, which paintEvent skips.
    view_ = picture_.Empty()
                ? QImage()
                : QImage(std::as_const(picture_).ScanLine(0), picture_.Width(), picture_.Height(),
                         static_cast<qsizetype>(picture_.Stride()), QImage::Format_BGR888);
    shownWidth_ = width;
    shownHeight_ = height;
    // Only the widget takes the clipped size; shownWidth_ and shownHeight_ keep the values as
    // given, and a negative side gives a zero-sized widget.
    resize(Clip(width, 0), Clip(height, 0));
    update();
}

// Without smoothing, a picture of exactly the device pixels the area covers lands one pixel on
// each of them.
void TImage::paintEvent(QPaintEvent*)
{
    if (view_.isNull())
        return;
    QPainter painter(this);
    // Equal sizes draw unscaled at the origin; any other size is stretched over the widget's whole
    // rectangle.
    if (view_.width() == shownWidth_ && view_.height() == shownHeight_)
        painter.drawImage(0, 0, view_);
    else
        painter.drawImage(QRect(0, 0, width(), height()), view_);
}

TShape::TShape(QWidget* parent) : QWidget(parent)
{
    setEnabled(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TShape::SetBounds(const TBounds& bounds)
{
    bounds_ = bounds;
    // The position may go down to -WidgetLimit, but the sides only down to 0; bounds_ keeps the
    // unclipped values for Bounds().
    setGeometry(Clip(bounds.left, -WidgetLimit), Clip(bounds.top, -WidgetLimit),
                Clip(bounds.width, 0), Clip(bounds.height, 0));
}

void TShape::SetBrushColor(std::optional<QColor> color)
{
    brush_ = color;
    update();
}

void TShape::SetPen(QColor color, Qt::PenStyle style)
{
    pen_ = color;
    penStyle_ = style;
    update();
}

void TShape::paintEvent(QPaintEvent*)
{
    if (width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    // A width of 0 makes a cosmetic pen, one pixel wide whatever the scale.
    QPen pen(pen_, 0, penStyle_);
    painter.setPen(pen);
    painter.setBrush(brush_ ? QBrush(*brush_) : QBrush(Qt::NoBrush));
    // One pixel less on each side keeps the outline inside the widget: a 10 x 10 shape outlines
    // pixels 0 to 9.
    painter.drawRect(0, 0, width() - 1, height() - 1);
}

TPadre::TPadre(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setMouseTracking(true);
}

void TPadre::childEvent(QChildEvent* event)
{
    // Only widget children get the filter, so eventFilter sees their geometry and visibility
    // changes.
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
    QWidget::childEvent(event);
}

bool TPadre::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        FitChildren();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TPadre::FitChildren()
{
    std::int64_t right = 0, bottom = 0;
    for (QObject* object : children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isHidden())
            continue;
        // The sums are made in 64 bits because x plus width can exceed an int. A child at (10, 20)
        // of size 100 x 50 reaches 110 x 70. Hidden children are skipped, so hiding one may shrink
        // the panel.
        right = std::max<std::int64_t>(right, static_cast<std::int64_t>(child->x()) + child->width());
        bottom = std::max<std::int64_t>(bottom, static_cast<std::int64_t>(child->y()) + child->height());
    }
    resize(Clip(right, 0), Clip(bottom, 0));
    // The parent is sized to the panel's far corner: a panel at (5, 5) of 110 x 70 makes it 115 x
    // 75.
    if (QWidget* area = parentWidget())
        area->resize(Clip(static_cast<std::int64_t>(x()) + width(), 0),
                     Clip(static_cast<std::int64_t>(y()) + height(), 0));
}

void TPadre::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Light top and left lines with dark bottom and right ones give the raised look. Shrinking the
    // rectangle by one puts the last lines on the last pixel row and column.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

} // namespace redumiro
