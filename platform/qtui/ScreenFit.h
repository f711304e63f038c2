// Windows and the screen: a window fitted to the screen's free area, and a dialog centred on the
// window it belongs to.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace redumiro {

// `client` (a window's client area) moved and shrunk as little as needed so that it, with its
// `frame` around it, lies within `available`: each side first shrinks to what fits (never below
// `minimum`), then the window moves in from the edges it crosses. When even the smallest window
// does not fit, its top-left corner stays inside, so the title bar remains within reach.
QRect FitOnScreen(const QRect& client, const QMargins& frame, const QRect& available, const QSize& minimum);

// Places `dialog` so that its client area is centred on that of `owner`'s window, moved (never
// shrunk) to stay within the free area of the screen below that centre. The desktop frames both
// windows alike, so the frames are centred too.
void CentreOn(QWidget& dialog, const QWidget& owner);

} // namespace redumiro
