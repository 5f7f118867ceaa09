#include "utils/safe_rolling_file_appender.h"

#include "utils/safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <log4cplus/spi/factory.h>
#include <log4cplus/tstring.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace ulo {
namespace {

QString property(const log4cplus::helpers::Properties& properties, const char* key) {
    const log4cplus::tstring value = properties.getProperty(LOG4CPLUS_C_STR_TO_TSTRING(key));
    return QString::fromStdString(LOG4CPLUS_TSTRING_TO_STRING(value));
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

SafeRollingFileAppender::SafeRollingFileAppender(const log4cplus::helpers::Properties& properties)
    : log4cplus::Appender(properties) {
    fileName_ = property(properties, "File");
    const QString size = property(properties, "MaxFileSize");
    if (!size.isEmpty()) {
        const long parsed = parseSize(size);
        if (parsed > 0) maxFileSize_ = parsed;
    }
    // As log4cplus's own rolling appender: never fewer than 200 KiB a file,
    // never fewer than one rolled file.
    if (maxFileSize_ < kMinimumMaxFileSize) maxFileSize_ = kMinimumMaxFileSize;
    int backups = maxBackupIndex_;
    properties.getInt(backups, LOG4CPLUS_TEXT("MaxBackupIndex"));
    maxBackupIndex_ = backups < 1 ? 1 : backups;
    bool append = true;
    properties.getBool(append, LOG4CPLUS_TEXT("Append"));
    bool createDirs = false;
    properties.getBool(createDirs, LOG4CPLUS_TEXT("CreateDirs"));

    if (fileName_.isEmpty()) {
        qWarning("structured log: no file named, nothing is written");
        return;
    }
    if (createDirs) QDir().mkpath(QFileInfo(fileName_).absolutePath());
    openFile(!append);
}

SafeRollingFileAppender::~SafeRollingFileAppender() {
    destructorImpl();
}

void SafeRollingFileAppender::registerFactory() {
    using Factory = log4cplus::spi::FactoryTempl<SafeRollingFileAppender, log4cplus::spi::AppenderFactory>;
    log4cplus::spi::AppenderFactoryRegistry& registry = log4cplus::spi::getAppenderFactoryRegistry();
    const log4cplus::tstring name = LOG4CPLUS_C_STR_TO_TSTRING(kFactoryName);
    if (!registry.exists(name)) registry.put(std::make_unique<Factory>(name.c_str()));
}

long SafeRollingFileAppender::parseSize(const QString& text) {
    QString digits = text.trimmed().toUpper();
    long unit = 1;
    if (digits.endsWith(QLatin1String("MB"))) {
        unit = 1024 * 1024;
        digits.chop(2);
    } else if (digits.endsWith(QLatin1String("KB"))) {
        unit = 1024;
        digits.chop(2);
    }
    bool ok = false;
    const long value = digits.trimmed().toLong(&ok);
    if (!ok || value <= 0 || value > (1L << 40) / unit) return 0;
    return value * unit;
}

bool SafeRollingFileAppender::openFile(bool truncate) {
    // A link, a pipe or a file with a second name is refused here, with the
    // one line SafeFile writes to the message log.
    fd_ = SafeFile::openForWrite(fileName_, truncate ? SafeFile::WriteMode::Truncate : SafeFile::WriteMode::Append);
    if (fd_ < 0) return false;
    struct stat st {};
    size_ = ::fstat(fd_, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    return true;
}

void SafeRollingFileAppender::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    closed = true;
}

void SafeRollingFileAppender::append(const log4cplus::spi::InternalLoggingEvent& event) {
    if (fd_ < 0) return;
    // A file left larger by an earlier run with a larger limit rolls first.
    if (size_ > maxFileSize_) {
        rollOver();
        if (fd_ < 0) return;
    }
    const std::string& line = LOG4CPLUS_TSTRING_TO_STRING(formatEvent(event));
    if (!writeAll(fd_, line.data(), line.size())) return;
    size_ += static_cast<long long>(line.size());
    if (size_ > maxFileSize_) rollOver();
}

void SafeRollingFileAppender::rollOver() {
    ::close(fd_);
    fd_ = -1;
    // rename() and unlink() act on the names: a link planted at a rolled
    // name is moved or removed as it is, whatever it points to is untouched.
    const QByteArray base = QFile::encodeName(fileName_);
    auto rolled = [&base](int index) { return base + '.' + QByteArray::number(index); };
    ::unlink(rolled(maxBackupIndex_).constData());
    for (int i = maxBackupIndex_ - 1; i >= 1; --i) ::rename(rolled(i).constData(), rolled(i + 1).constData());
    ::rename(base.constData(), rolled(1).constData());
    // A fresh file under the log's name, checked again: a link planted
    // between the rename and this open is refused like one at the start.
    openFile(true);
}

}  // namespace ulo
