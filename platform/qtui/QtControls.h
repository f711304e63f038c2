// Builders shared by the main window and the folder dialog: buttons, labels, edits, group boxes
// and panels placed where their layouts say, and the guard every slot runs through.
#pragma once

#include "UserInterface.h"

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>

class QSpinBox;

#include <optional>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace redumiro {

// A push button at `geometry`. It is never a default button: Enter in an edit must not press it
// behind the user's back.
QPushButton* MakeButton(QWidget* parent, const char* caption, QRect geometry);
// A label at `place`, sized to its caption (in `font` when given, else in its parent's).
QLabel* MakeLabel(QWidget* parent, const char* caption, QPoint place, std::optional<QFont> font = {});
QLineEdit* MakeEdit(QWidget* parent, const char* text, QRect geometry);
// A whole-number box from `least` to `most` holding `value`; `special`, when given, is shown in
// place of `least` ("sin límite" for a limit of 0).
QSpinBox* MakeSpinBox(QWidget* parent, int least, int most, int value, QRect geometry, const char* special = nullptr);
QGroupBox* MakeGroup(QWidget* parent, const char* caption, QRect geometry);
// A raised panel with a one-pixel border.
QFrame* MakePanel(QWidget* parent);
// Fills the widget's background with `colour`.
void SetBackground(QWidget* widget, const QColor& colour);

// A slot that runs `handler` through the default error handling, so no exception reaches Qt.
template <typename Handler>
auto Guarded(Handler handler)
{
    return [handler] { RunGuarded(handler); };
}

} // namespace redumiro
