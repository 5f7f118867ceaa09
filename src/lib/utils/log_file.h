#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdio>

// The message log: every Qt message of the process is written to one text
// file, one line per message, flushed at once. The object holds the open
// stream for the whole run; destroying it closes the file and drops every
// later message.
class LogFile {
public:
    static constexpr qint64 kMaxSize = 10485760;  // 10 MiB

    explicit LogFile(const QString& fileName);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool isOpen() const { return stream_ != nullptr; }

    // The text written for a message type ("DEBUG", "INFO", ...).
    static const char* levelWord(QtMsgType type);
    // One formatted line as the handler writes it, without I/O.
    static QByteArray formatLine(QtMsgType type, const QString& time, long threadId, const QString& msg);

private:
    FILE* stream_ = nullptr;
};
