/*
 * Keeps windows on screen. FitSpan clamps one axis, FitOnScreen applies it to both axes of a
 * client rectangle inside its frame, and CentreOn centres a dialog on its owner's window and fits
 * it to the screen beneath.
 */
#include "ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace redumiro {

namespace {

// One axis: the window's start and length, the frame before and after it, the space available.
struct TSpan {
    int start, length;
};

TSpan FitSpan(TSpan window, int before, int after, TSpan available, int minimum)
{
    const int room = available.length - before - after;
    // The length shrinks to the room left beside the frame, but never below `minimum`; on a screen
    // too small, the minimum wins.
    window.length = std::max(std::min(window.length, room), minimum);
    const int last = available.start + available.length - after - window.length;
    // With 0..1000 available, a frame of 5 each side, length 200 and start 900: last = 1000 - 5 -
    // 200 = 795, so start = 795. When the window is longer than the room, the max puts start at
    // available.start + before.
    window.start = std::max(std::min(window.start, last), available.start + before);
    return window;
}

} // namespace

QRect FitOnScreen(const QRect& client, const QMargins& frame, const QRect& available, const QSize& minimum)
{
    const TSpan x = FitSpan({client.x(), client.width()}, frame.left(), frame.right(),
                            {available.x(), available.width()}, minimum.width());
    const TSpan y = FitSpan({client.y(), client.height()}, frame.top(), frame.bottom(),
                            {available.y(), available.height()}, minimum.height());
    return QRect(x.start, y.start, x.length, y.length);
}

void CentreOn(QWidget& dialog, const QWidget& owner)
{
    const QWidget& window = *owner.window();
    QRect area(QPoint(0, 0), dialog.size());
    area.moveCenter(window.geometry().center());
    // Takes the screen under the centred area; when the centre is on no screen, the owner's own
    // screen is used.
    const QScreen* screen = QGuiApplication::screenAt(area.center());
    if (!screen)
        screen = window.screen();
    // A window with no native handle yet has no known frame and is fitted as if it had none.
    const QMargins frame = window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
    // The dialog's own size is the minimum, so fitting only moves it and never shrinks it.
    dialog.setGeometry(screen ? FitOnScreen(area, frame, screen->availableGeometry(), dialog.size()) : area);
}

} // namespace redumiro
