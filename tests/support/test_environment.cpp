#include "support/test_environment.h"

#include "utils/deployment.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QtGlobal>

// Sanitizer suppressions compiled into every test program, so that they also
// hold when the program runs outside ctest (test discovery, by hand). Qt 5 is
// not built with the sanitizers: its one-time allocations that live until
// exit, and races inside its own synchronisation, are not ours to judge.
// OpenSSL keeps state per thread that its thread-exit handler frees; a
// thread of Qt's network stack that is still ending when the process exits
// leaves that state behind now and then. Its stacks end inside libcrypto
// (built without frame pointers), so nothing narrower than the library
// matches them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt5Core.so\n"
           "leak:libQt5Gui.so\n"
           "leak:libQt5Widgets.so\n"
           "leak:libQt5Network.so\n"
           "leak:libQt5DBus.so\n"
           "leak:libQt5Multimedia.so\n"
           "leak:libqoffscreen.so\n"
           "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libpulse.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libcrypto.so\n";
}

extern "C" const char* __tsan_default_options() {
    return "halt_on_error=1 second_deadlock_stack=1";
}
extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1 halt_on_error=1";
}

// Arguments of queued signals are copied on the sending thread by helpers
// that Qt instantiates in our code, and handed over through Qt's own queue.
extern "C" const char* __tsan_default_suppressions() {
    return "race:QtMetaTypePrivate::QMetaTypeFunctionHelper\n"
           "called_from_lib:libQt5Core.so.5\n"
           "called_from_lib:libQt5Network.so.5\n"
           "called_from_lib:libQt5DBus.so.5\n"
           "called_from_lib:libcrypto.so.3\n"
           "called_from_lib:libssl.so.3\n"
           "called_from_lib:libQt5Gui.so.5\n"
           "called_from_lib:libQt5Multimedia.so.5\n"
           "called_from_lib:libpulse.so.0\n"
           "called_from_lib:libpulsecommon-16.1.so\n"
           "called_from_lib:libglib-2.0.so.0\n";
}

void prepareTestEnvironment(int* argc, char** argv) {
    ::testing::InitGoogleTest(argc, argv);
    // Widgets run offscreen unless a test run asks for a real display; the
    // tests find the source and build trees through these two variables.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("ULO_SOURCE_DIR")) qputenv("ULO_SOURCE_DIR", ULO_TEST_SOURCE_DIR);
    if (!qEnvironmentVariableIsSet("ULO_BINARY_DIR")) qputenv("ULO_BINARY_DIR", ULO_TEST_BINARY_DIR);
    // The simulator's cameras loop clips that take seconds to encode: every
    // simulator of a test run, in the test's process or its own, makes and
    // reads them in one directory of the build tree.
    if (!qEnvironmentVariableIsSet("ULOCAMERA_SIM_CLIPS")) {
        const QByteArray clips = qgetenv("ULO_BINARY_DIR") + "/test-state/sim-clips";
        QDir().mkpath(QString::fromLocal8Bit(clips));
        qputenv("ULOCAMERA_SIM_CLIPS", clips);
    }
    // No test reaches the desktop's session bus, and so neither its keyring:
    // without an address D-Bus would even start a session bus of its own on
    // the test's X display, whose keyring asks there for a password. A test
    // that needs a Secret Service starts a private one (PrivateKeyring), and
    // the programs the tests start inherit whichever is set.
    // (/dev/null is no directory: nothing can ever listen there.)
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/ulo-tests-have-no-session-bus");
    // Reports and version checks go nowhere unless a test points the client
    // at the simulator: the built-in hosts are the real services.
    Deployment::instance().statsHost.clear();
    Deployment::instance().updateHost.clear();
}
