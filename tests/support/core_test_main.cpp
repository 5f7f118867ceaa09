// main() of the tests of the core libraries: a QCoreApplication lives for
// the whole run so that tests may use event loops, timers and sockets. These
// programs link no widgets.
#include "support/test_environment.h"

#include <gtest/gtest.h>
#include <QCoreApplication>

int main(int argc, char** argv) {
    prepareTestEnvironment(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
