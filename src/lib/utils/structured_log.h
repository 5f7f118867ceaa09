#pragma once

// Structured log: every source file that writes to it logs through the single
// log4cplus logger "DEFAULT" with the stock INFO/WARN/ERROR stream macros.
//
//   ULO_LOG_INFO("load countries, count = " << n);

#include "utils/log_text.h"

#include <QByteArray>
#include <QString>

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <string>

inline std::ostream& operator<<(std::ostream& os, const QString& s) {
    return os << s.toUtf8().constData();
}
inline std::ostream& operator<<(std::ostream& os, const QByteArray& s) {
    return os << s.constData();
}

namespace ulo {

// The "DEFAULT" logger, looked up once per translation unit on first use.
#define ULO_FILE_LOGGER()                                                                            \
    ([]() -> log4cplus::Logger& {                                                                    \
        static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("DEFAULT")); \
        return logger;                                                                               \
    }())

// The streamed text of one message with its control characters escaped, so
// that each message stays one line whatever a peer put into it.
template <typename Write>
std::string logLine(Write&& write) {
    std::ostringstream os;
    write(os);
    return escapeLogText(os.str());
}

// The text is built only when the level is enabled.
#define ULO_LOG_TEXT(expr) ::ulo::logLine([&](std::ostream& ulo_log_os_) { ulo_log_os_ << expr; })
#define ULO_LOG_INFO(expr) LOG4CPLUS_INFO_STR(ULO_FILE_LOGGER(), ULO_LOG_TEXT(expr))
#define ULO_LOG_WARN(expr) LOG4CPLUS_WARN_STR(ULO_FILE_LOGGER(), ULO_LOG_TEXT(expr))
#define ULO_LOG_ERROR(expr) LOG4CPLUS_ERROR_STR(ULO_FILE_LOGGER(), ULO_LOG_TEXT(expr))

// Brings log4cplus up from "log4cplus.properties" in appDir, with the
// appender ulo::SafeRollingFileAppender known to it. The returned
// initializer must live until the end of the start-up function.
std::unique_ptr<log4cplus::Initializer> initStructuredLog(const QString& appDir);

// Makes sure the directory "Log" exists in the application data location;
// warns "fail to create log path" when it cannot be created.
bool ensureLogDirectory();

}  // namespace ulo
