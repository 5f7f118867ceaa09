// main() of the tests of widgets (the program, the controls): a QApplication
// (offscreen unless a test run asks for a display) lives for the whole run.
#include "support/test_environment.h"

#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char** argv) {
    prepareTestEnvironment(&argc, argv);
    QCoreApplication* app = nullptr;
    if (qEnvironmentVariableIsSet("ULO_TEST_NO_GUI"))
        app = new QCoreApplication(argc, argv);
    else
        app = new QApplication(argc, argv);
    const int rc = RUN_ALL_TESTS();
    delete app;
    return rc;
}
