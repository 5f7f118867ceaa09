// main() of the test programs: a QApplication (offscreen in CI) lives for the
// whole run so that tests may use event loops, sockets and widgets.
#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery and plain ctest runs may have no display at all.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication* app = nullptr;
    if (qEnvironmentVariableIsSet("ULO_TEST_NO_GUI"))
        app = new QCoreApplication(argc, argv);
    else
        app = new QApplication(argc, argv);
    const int rc = RUN_ALL_TESTS();
    delete app;
    return rc;
}
