/*
 * Keeps at most one override cursor on Qt's stack, so the screen-wide shape can be read, replaced
 * and cleared as a single value. TBusyCursor saves the shape, sets the wait cursor and restores
 * the saved shape when it goes.
 */
#include "ScreenCursor.h"

#include <QGuiApplication>

namespace redumiro {

void SetScreenCursor(std::optional<Qt::CursorShape> shape)
{
    if (!shape) {
        // Qt's override cursors stack; popping until none is left also clears any pushed
        // elsewhere.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        return;
    }
    // Changing the top one instead of pushing another keeps the stack at one entry.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(QCursor(*shape));
    else
        QGuiApplication::setOverrideCursor(QCursor(*shape));
}

std::optional<Qt::CursorShape> ScreenCursor()
{
    if (const QCursor* cursor = QGuiApplication::overrideCursor())
        return cursor->shape();
    return std::nullopt;
}

TBusyCursor::TBusyCursor() : saved_(ScreenCursor())
{
    SetScreenCursor(Qt::WaitCursor);
}

TBusyCursor::~TBusyCursor()
{
    SetScreenCursor(saved_);
}

} // namespace redumiro
