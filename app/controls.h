// The main window's drawing controls: the image, the rectangle shapes and the panel that holds
// them and sizes itself to them.
#pragma once

#include "TBitmap.h"
#include "geometry.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace redumiro {

// Shows a bitmap in an area of the window's pixels. It takes no mouse input: presses go to the
// panel below.
class TImage : public QWidget {
public:
    explicit TImage(QWidget* parent = nullptr);

    // Shows `picture` (converted to 24 bits) at its own size, and takes that size.
    void SetPicture(TBitmap picture);
    // Shows `picture` in `width` x `height` of the window's pixels, and takes that size. On a
    // screen with more device pixels than window pixels, a picture of the device pixels the
    // area covers is drawn one pixel on each; any other is stretched over the area.
    void SetPicture(TBitmap picture, std::int32_t width, std::int32_t height);
    // The pixels shown, and the size they take in the window.
    const TBitmap& Picture() const { return picture_; }
    std::int32_t ShownWidth() const { return shownWidth_; }
    std::int32_t ShownHeight() const { return shownHeight_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TBitmap picture_;
    QImage view_;  // wraps picture_'s rows, no copy
    std::int32_t shownWidth_ = 0, shownHeight_ = 0;
};

// A rectangle with a one-pixel outline and an optional fill. It takes no mouse input. Its
// bounds are kept as given (they may lie far outside the panel); the widget itself is clipped
// to a range Qt can hold.
class TShape : public QWidget {
public:
    explicit TShape(QWidget* parent = nullptr);

    void SetBounds(const TBounds& bounds);
    const TBounds& Bounds() const { return bounds_; }

    void SetBrushColor(std::optional<QColor> color);  // nothing: no fill
    std::optional<QColor> BrushColor() const { return brush_; }
    void SetPen(QColor color, Qt::PenStyle style);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TBounds bounds_;
    std::optional<QColor> brush_ = QColor(Qt::white);
    QColor pen_ = Qt::black;
    Qt::PenStyle penStyle_ = Qt::SolidLine;
};

// A raised panel that grows and shrinks so that its visible children fit, and makes its parent
// (the scrolled area) as large as itself plus its offset.
class TPadre : public QWidget {
public:
    explicit TPadre(QWidget* parent = nullptr);

protected:
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FitChildren();
};

} // namespace redumiro
