// The screen-wide cursor: one shape that overrides every widget's own while it is set.
#pragma once

#include <QCursor>

#include <optional>

namespace redumiro {

// Sets the shape for the whole application; nothing (std::nullopt) is the default, where every
// widget shows its own cursor again.
void SetScreenCursor(std::optional<Qt::CursorShape> shape);
std::optional<Qt::CursorShape> ScreenCursor();

// The busy cursor for the lifetime of the object; the cursor before it comes back afterwards,
// also when an error leaves the scope.
class TBusyCursor {
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    std::optional<Qt::CursorShape> saved_;
};

} // namespace redumiro
