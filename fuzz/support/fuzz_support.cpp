/*
 * Creates the single QCoreApplication the fuzz targets need, dropping Qt and log4cplus output
 * unless ULO_FUZZ_VERBOSE is set.
 */
#include "support/fuzz_support.h"

#include <QCoreApplication>

#include <log4cplus/logger.h>

#include <cstdlib>

namespace fuzz {

namespace {
void quietHandler(QtMsgType, const QMessageLogContext&, const QString&) {}
}  // namespace

void initQt() {
    if (QCoreApplication::instance()) return;
    if (!std::getenv("ULO_FUZZ_VERBOSE")) {
        qInstallMessageHandler(quietHandler);
        log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
    }
    // Static, because QCoreApplication keeps references to argc and argv for its lifetime.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

}  // namespace fuzz
