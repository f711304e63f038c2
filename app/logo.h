// The program's logo, drawn in code: a large photo shrinking into a small one.
#pragma once

#include <QPixmap>

namespace redumiro {

inline constexpr int LogoWidth = 99;
inline constexpr int LogoHeight = 55;

// A LogoWidth x LogoHeight picture on white.
QPixmap DrawLogo();

} // namespace redumiro
