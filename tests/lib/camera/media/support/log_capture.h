#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

// Collects the Qt log messages of every thread while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList messages() const;
    // Lines equal to text, or containing it when partial.
    int count(const QString& text, bool partial = false) const;
    bool contains(const QString& text) const { return count(text, true) > 0; }
    // The type (QtWarningMsg...) of the first line containing text; -1 when none.
    int typeOf(const QString& text) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    QtMessageHandler previous_;
};
