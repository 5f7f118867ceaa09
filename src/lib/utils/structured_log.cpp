/*
 * Brings up log4cplus for the structured log and prepares its directory. initStructuredLog
 * registers the link-refusing appender's factory before configuring from the properties file, then
 * hands back the Initializer the caller keeps alive.
 */
#include "utils/structured_log.h"

#include "utils/install_layout.h"
#include "utils/safe_rolling_file_appender.h"

#include <QDir>
#include <QStandardPaths>

#include <log4cplus/configurator.h>

namespace ulo {

std::unique_ptr<log4cplus::Initializer> initStructuredLog(const QString& appDir) {
    const QString path = InstallLayout::dataFile(QStringLiteral("log4cplus.properties"), QDir(appDir).absolutePath());
    auto initializer = std::make_unique<log4cplus::Initializer>();
    // The log's own appender, which never writes through a link.
    SafeRollingFileAppender::registerFactory();
    // Registration must come first: the configurator builds each appender named in the file
    // through the factory registry.
    log4cplus::PropertyConfigurator::doConfigure(LOG4CPLUS_STRING_TO_TSTRING(path.toStdString()),
                                                 log4cplus::Logger::getDefaultHierarchy(), 0);
    ULO_LOG_INFO("init log4cplus success");
    return initializer;
}

bool ensureLogDirectory() {
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
    // Without any data location base is empty, so the directory is created as "/Log".
    const QString base = locations.isEmpty() ? QString() : locations.first();
    const QString logDir = base + QStringLiteral("/Log");
    if (QDir(logDir).exists() || QDir().mkpath(logDir)) return true;
    qWarning("fail to create log path");
    return false;
}

}  // namespace ulo
