#pragma once

#include <QString>

// A private X display for the tests of the embedded browser, which cannot run
// on the offscreen platform. Linking this file into a test program starts an
// Xvfb on a free display before main() and points the program at it (DISPLAY,
// the xcb platform); the server ends with the program.
namespace XvfbDisplay {

// Whether the display is up.
bool available();
// Why not, for GTEST_SKIP.
QString unavailableReason();

}  // namespace XvfbDisplay

// In a test body: skips the test when there is no display.
#define ULO_REQUIRE_DISPLAY()                                                                          \
    do {                                                                                               \
        if (!XvfbDisplay::available()) GTEST_SKIP() << XvfbDisplay::unavailableReason().toStdString(); \
    } while (0)
