#pragma once

#include <log4cplus/appender.h>
#include <log4cplus/helpers/property.h>

#include <QString>

namespace ulo {

// The structured log's file appender: the rolling scheme of log4cplus's
// RollingFileAppender (File, MaxFileSize, MaxBackupIndex, Append, CreateDirs;
// "<File>.1" is the newest rolled file, "<File>.<MaxBackupIndex>" the oldest)
// over a descriptor from SafeFile::openForWrite. The log directory lies in
// the user's data location where anyone with the user's rights can plant a
// symbolic or hard link at the log's name; such a file is refused with one
// line in the message log and the structured log writes nothing, so no other
// file is ever appended to. Rolled files are only renamed and removed, which
// acts on the names and never on what a link points to.
class SafeRollingFileAppender : public log4cplus::Appender {
public:
    static constexpr const char* kFactoryName = "ulo::SafeRollingFileAppender";
    static constexpr long kDefaultMaxFileSize = 10 * 1024 * 1024;
    static constexpr long kMinimumMaxFileSize = 200 * 1024;

    explicit SafeRollingFileAppender(const log4cplus::helpers::Properties& properties);
    ~SafeRollingFileAppender() override;

    void close() override;

    // Makes the appender known to log4cplus's configurators under kFactoryName.
    static void registerFactory();

    // "5MB" -> 5 MiB, "300KB" -> 300 KiB, "1000" -> 1000 bytes; 0 when unreadable.
    static long parseSize(const QString& text);

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override;

private:
    bool openFile(bool truncate);
    void rollOver();

    QString fileName_;
    long maxFileSize_ = kDefaultMaxFileSize;
    int maxBackupIndex_ = 1;
    int fd_ = -1;
    long long size_ = 0;
};

}  // namespace ulo
