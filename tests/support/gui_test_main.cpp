// main() for widget tests: a QApplication on the offscreen platform when there is no display
// (with a desktop-sized screen), with Qt's own (non-native) dialogs so that nothing outside the
// process can be opened.
#include "offscreen_screen.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    redumiro::testing::UseDesktopScreenOffscreen();
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
