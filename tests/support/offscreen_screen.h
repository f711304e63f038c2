// The screen widget tests and the screenshot programs run on.
#pragma once

namespace redumiro::testing {

// Qt's offscreen platform has one screen of 800 x 800 unless told otherwise. When the platform
// asked for is plain "offscreen", it gets the screen of a common desktop instead (1920 x 1080,
// one device pixel per pixel, tests/support/screens/desktop.json), so that the main window opens
// at its own place and size. A platform given its own screens is left as it is. Call before the
// application object is made.
void UseDesktopScreenOffscreen();

} // namespace redumiro::testing
