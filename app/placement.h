// Where the main window opens: its first place, or the place remembered in the settings file,
// fitted to the screen it opens on; and the window's place written back as settings.
#pragma once

#include "settings.h"

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace redumiro {

// The first start: the window's frame at (181, 113) on the screen, a client area of 849 x 505.
inline constexpr QPoint FirstFramePosition(181, 113);
inline constexpr QSize FirstClientSize(849, 505);

// A window's place: its client area on the desktop (the frame lies around it) and whether it
// is maximised; a maximised window keeps the client area it returns to.
struct TWindowPlace {
    QRect client;
    bool maximized = false;
    bool operator==(const TWindowPlace&) const = default;
};

// The settings' keys of a place: the client area's left, top, width and height in the desktop's
// pixels, and 1 for a maximised window (0 otherwise).
inline constexpr const char* PlaceLeftKey = "window.x";
inline constexpr const char* PlaceTopKey = "window.y";
inline constexpr const char* PlaceWidthKey = "window.width";
inline constexpr const char* PlaceHeightKey = "window.height";
inline constexpr const char* PlaceMaximizedKey = "window.maximized";

// The place the settings remember; nothing when one of the four numbers is missing or not a
// whole number, or a side is below 1 (a file of an earlier version, or one edited by hand).
std::optional<TWindowPlace> RememberedPlace(const TSettings& settings);
// Writes the place's five lines, keeping every other setting.
void RememberPlace(TSettings& settings, const TWindowPlace& place);

// `client` moved and shrunk as little as needed so that it, with its `frame` around it, lies
// within `available`: each side first shrinks to what fits (never below `minimum`), then the
// window moves in from the edges it crosses. When even the smallest window does not fit, its
// top-left corner stays inside, so the title bar and the size controls remain within reach.
QRect FitOnScreen(const QRect& client, const QMargins& frame, const QRect& available, const QSize& minimum);

} // namespace redumiro
