/*
 * Points Qt's offscreen platform at the desktop screen file from the build, and does so only when
 * the platform chosen is the bare word.
 */
#include "offscreen_screen.h"

#include <cstdlib>
#include <cstring>

#ifndef REDUMIRO_TEST_SCREENS
#error "REDUMIRO_TEST_SCREENS (the folder of the offscreen screens) is set by the build"
#endif

namespace redumiro::testing {

void UseDesktopScreenOffscreen()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // Only the exact text "offscreen" is replaced; an unset variable or "offscreen:..." with
    // options of its own stays as given.
    if (platform && std::strcmp(platform, "offscreen") == 0)
        setenv("QT_QPA_PLATFORM", "offscreen:configfile=" REDUMIRO_TEST_SCREENS "/desktop.json", 1);
}

} // namespace redumiro::testing
