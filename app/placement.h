// Where the main window opens: its first place, or the place remembered in the settings file
// (fitted to the screen it opens on by FitOnScreen); and the window's place written back as
// settings.
#pragma once

#include "settings.h"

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

// The place the settings remember; nothing when one of the four numbers is missing, not a whole
// number or beyond QWIDGETSIZE_MAX either way, or a side is below 1 (a file of an earlier
// version, or one edited by hand).
std::optional<TWindowPlace> RememberedPlace(const TSettings& settings);
// Writes the place's five lines, keeping every other setting.
void RememberPlace(TSettings& settings, const TWindowPlace& place);

} // namespace redumiro
