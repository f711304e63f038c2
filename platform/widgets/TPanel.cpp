/*
 * The panel paints itself: its colour fills the panel, then an optional single border, the outer
 * bevel and a border-width inset are applied, and the caption is centred in what is left. Each
 * visual setter stores its value and schedules a repaint.
 */
#include "TPanel.h"

#include <QPaintEvent>
#include <QPainter>

namespace redumiro {

namespace {
// The raised and lowered edges of a bevel, as the classic button look draws them.
const QColor kHighlight(255, 255, 255);
const QColor kShadow(160, 160, 160);
const QColor kBorder(100, 100, 100);

// Draws `width` nested one-pixel frames, light on the top and left edges and dark on the
// bottom and right (swapped for a lowered bevel); returns the rectangle left inside.
QRect DrawBevel(QPainter& painter, QRect rect, TBevelCut cut, int width)
{
    if (cut == TBevelCut::bvNone)
        return rect;
    const QColor topLeft = cut == TBevelCut::bvRaised ? kHighlight : kShadow;
    const QColor bottomRight = cut == TBevelCut::bvRaised ? kShadow : kHighlight;
    // Stops once the rectangle is used up: width 3 on a panel 4 pixels high draws two frames.
    for (int i = 0; i < width && rect.width() > 0 && rect.height() > 0; ++i) {
        painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), topLeft);
        painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), topLeft);
        // The bottom and right edges are drawn last, so the corners they share with the top and
        // left edges take the bottom-right colour.
        painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), bottomRight);
        painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), bottomRight);
        rect.adjust(1, 1, -1, -1);
    }
    return rect;
}
} // namespace

QColor ToQColor(TColor color)
{
    // Byte 0 is red, byte 1 green and byte 2 blue; higher bits are ignored, so 0x0000FF is pure
    // red.
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

TColor FromQColor(const QColor& color)
{
    return RGBColor(color.red(), color.green(), color.blue());
}

TPanel::TPanel(QObject* owner) : QWidget(nullptr), TComponent(this, owner)
{
    setGeometry(0, 0, 185, 41);
    // The panel paints its whole area itself in paintEvent.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TColor TPanel::Color() const
{
    // With ParentColor on, a parent TPanel's colour is followed recursively and any other parent's
    // palette background is used. Without a parent, the panel's own colour is used.
    if (!parentColor_)
        return color_;
    if (const auto* panel = dynamic_cast<const TPanel*>(parentWidget()))
        return panel->Color();
    if (const QWidget* parent = parentWidget())
        return FromQColor(parent->palette().color(parent->backgroundRole()));
    return color_;
}

void TPanel::SetColor(TColor color)
{
    color_ = color;
    parentColor_ = false;
    update();
}

void TPanel::SetParentColor(bool on)
{
    parentColor_ = on;
    update();
}

TColor TPanel::FontColor() const { return FromQColor(palette().color(QPalette::WindowText)); }

void TPanel::SetFontColor(TColor color)
{
    // Children that do not set their own text colour inherit this palette entry.
    QPalette pal = palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(role, ToQColor(color));
    setPalette(pal);
}

void TPanel::SetBevelOuter(TBevelCut cut)
{
    bevelOuter_ = cut;
    update();
}

void TPanel::SetBevelWidth(int width)
{
    bevelWidth_ = width;
    update();
}

void TPanel::SetBorderWidth(int width)
{
    borderWidth_ = width;
    update();
}

void TPanel::SetBorderStyle(TBorderStyle style)
{
    borderStyle_ = style;
    update();
}

void TPanel::SetCaption(const std::string& caption)
{
    caption_ = caption;
    update();
}

void TPanel::SetName(const std::string& name)
{
    // Checked before renaming, so the caption follows the name only while the two are equal. A new
    // panel has both empty, so its first name becomes its caption.
    const bool captionFollowsName = caption_ == Name();
    TComponent::SetName(name);
    if (captionFollowsName)
        SetCaption(name);
}

void TPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect rect = this->rect();
    painter.fillRect(rect, ToQColor(Color()));
    if (borderStyle_ == TBorderStyle::bsSingle) {
        painter.setPen(kBorder);
        // The outline sits on the outermost pixels; shrinking by one keeps the bevel inside it.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        rect.adjust(1, 1, -1, -1);
    }
    rect = DrawBevel(painter, rect, bevelOuter_, bevelWidth_);
    // The border width only insets the caption's area; that band shows just the fill.
    rect.adjust(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
    if (!caption_.empty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect, Qt::AlignCenter, DisplayText(caption_));
    }
}

} // namespace redumiro
