#pragma once

// Captures, while it lives, every Qt message and every line of the
// structured log ("DEFAULT" log4cplus logger).

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <log4cplus/appender.h>

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    QString text() const { return lines().join(QLatin1Char('\n')); }
    bool contains(const QString& needle) const { return text().contains(needle); }
    void clear();

    void add(const QString& line);

private:
    static void qtHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    mutable QMutex mutex_;
    QStringList lines_;
    QtMessageHandler previous_ = nullptr;
    log4cplus::SharedAppenderPtr appender_;
};
