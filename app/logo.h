// The program's logo at the top right of the window: the application icon, a large photo
// shrinking into a small one, over the program's name.
#pragma once

#include <QSvgRenderer>
#include <QWidget>

namespace redumiro {

inline constexpr int LogoWidth = 99;
inline constexpr int LogoHeight = 55;

// Paints the logo on white from the icon's vector drawing, so that it is sharp at whatever
// scale the screen has. It takes no mouse input.
class TLogo : public QWidget {
public:
    explicit TLogo(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer icon_;
};

} // namespace redumiro
