/*
 * Builds Qt widgets with fixed placement: each builder creates one widget under `parent`, which
 * then owns it, puts it at a given rectangle or point and returns it for the caller to connect.
 * Captions and texts are read as UTF-8.
 */
#include "QtControls.h"

#include <QFrame>
#include <QGroupBox>
#include <QSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace redumiro {

QPushButton* MakeButton(QWidget* parent, const char* caption, QRect geometry)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setGeometry(geometry);
    // Qt lets an auto-default button in a dialog become the default one when it takes focus;
    // switching that off keeps Enter from pressing it.
    button->setAutoDefault(false);
    return button;
}

QLabel* MakeLabel(QWidget* parent, const char* caption, QPoint place, std::optional<QFont> font)
{
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    if (font)
        label->setFont(*font);
    label->move(place);
    // Sized after the font is set, so the label fits its caption in the font it is drawn in.
    label->adjustSize();
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* text, QRect geometry)
{
    auto* edit = new QLineEdit(QString::fromUtf8(text), parent);
    edit->setGeometry(geometry);
    return edit;
}

QSpinBox* MakeSpinBox(QWidget* parent, int least, int most, int value, QRect geometry, const char* special)
{
    auto* spin = new QSpinBox(parent);
    spin->setRange(least, most);
    spin->setValue(value);
    spin->setGeometry(geometry);
    // The special text only replaces how `least` is shown; the value held is still `least`.
    if (special)
        spin->setSpecialValueText(QString::fromUtf8(special));
    return spin;
}

QGroupBox* MakeGroup(QWidget* parent, const char* caption, QRect geometry)
{
    auto* group = new QGroupBox(QString::fromUtf8(caption), parent);
    group->setGeometry(geometry);
    return group;
}

QFrame* MakePanel(QWidget* parent)
{
    auto* panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    return panel;
}

void SetBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    // Without auto-fill a child widget does not paint its Window colour, and the palette change
    // would not show.
    widget->setAutoFillBackground(true);
}

} // namespace redumiro
