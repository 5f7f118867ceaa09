/*
 * Hooks both logging paths for the lifetime of a LogCapture: a Qt message handler, and an appender
 * on the log4cplus logger named DEFAULT. Both add lines to a mutex-guarded list. The Qt handler is
 * a static function, so it finds the live capture through g_current. Only the most recently
 * constructed capture receives Qt messages.
 */
#include "log_capture.h"

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <atomic>

namespace {

std::atomic<LogCapture*> g_current{nullptr};

class CaptureAppender : public log4cplus::Appender {
public:
    explicit CaptureAppender(LogCapture* owner) : owner_(owner) {}
    // destructorImpl() is called here because log4cplus expects each appender to close itself in
    // its own destructor.
    ~CaptureAppender() override { destructorImpl(); }
    void close() override { closed = true; }

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override {
        owner_->add(QStringLiteral("[log4cplus] ") + QString::fromStdString(event.getMessage()));
    }

private:
    LogCapture* owner_;
};

log4cplus::Logger defaultLogger() {
    // The static Initializer sets log4cplus up once, on the first call, before any logger is
    // fetched.
    static log4cplus::Initializer initializer;
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("DEFAULT"));
}

}  // namespace

LogCapture::LogCapture() {
    g_current.store(this);
    previous_ = qInstallMessageHandler(&LogCapture::qtHandler);
    appender_ = log4cplus::SharedAppenderPtr(new CaptureAppender(this));
    defaultLogger().addAppender(appender_);
}

// Undoes the constructor's steps in reverse, restoring whichever Qt handler was active before.
LogCapture::~LogCapture() {
    defaultLogger().removeAppender(appender_);
    qInstallMessageHandler(previous_);
    g_current.store(nullptr);
}

void LogCapture::qtHandler(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (LogCapture* current = g_current.load()) current->add(QStringLiteral("[qt] ") + message);
}

void LogCapture::add(const QString& line) {
    QMutexLocker lock(&mutex_);
    lines_.append(line);
}

QStringList LogCapture::lines() const {
    QMutexLocker lock(&mutex_);
    return lines_;
}

void LogCapture::clear() {
    QMutexLocker lock(&mutex_);
    lines_.clear();
}
