#include "utils/log_file.h"

#include "utils/log_text.h"
#include "utils/safe_file.h"

#include <QDate>
#include <QTime>

#include <atomic>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<FILE*> g_logStream{nullptr};
QtMessageHandler g_previousHandler = nullptr;

long nativeThreadId() {
    return static_cast<long>(::syscall(SYS_gettid));
}

void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    const long tid = nativeThreadId();
    const QString time = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));
    FILE* stream = g_logStream.load();
    if (!stream) return;
    const QByteArray line = LogFile::formatLine(type, time, tid, msg);
    // One write call per line: the C runtime locks the stream per call, so
    // lines of different threads never interleave.
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stream);
    std::fflush(stream);
}

}  // namespace

const char* LogFile::levelWord(QtMsgType type) {
    switch (type) {
        case QtDebugMsg: return "DEBUG";
        case QtInfoMsg: return "INFO";
        case QtWarningMsg: return "WARN";
        case QtCriticalMsg: return "ERROR";
        default: return "DEBUG";
    }
}

QByteArray LogFile::formatLine(QtMsgType type, const QString& time, long threadId, const QString& msg) {
    const QByteArray timeText = time.toLocal8Bit();
    // One message is one line: control characters inside it are written as
    // visible escapes, so no message can end a line or forge another.
    const QByteArray text = ulo::escapeLogText(msg.toLocal8Bit());
    const char* level = levelWord(type);
    const int size =
        std::snprintf(nullptr, 0, "[%s]<%s T:%05ld> :%s\n", level, timeText.constData(), threadId, text.constData());
    QByteArray line(size, '\0');
    std::snprintf(line.data(), static_cast<size_t>(size) + 1, "[%s]<%s T:%05ld> :%s\n", level, timeText.constData(),
                  threadId, text.constData());
    return line;
}

LogFile::LogFile(const QString& fileName) {
    // Appended to, or emptied when too large, but never through a link: the
    // refusal goes to Qt's default output, as the handler is not in yet.
    const int fd = SafeFile::openForWrite(fileName, SafeFile::WriteMode::Append);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size >= kMaxSize) {
        qWarning("log file is too large and removed it.");
        if (::ftruncate(fd, 0) != 0) qWarning("log file could not be emptied");
    }
    FILE* stream = ::fdopen(fd, "a");
    if (!stream) {
        ::close(fd);
        return;
    }
    stream_ = stream;
    g_logStream.store(stream);
    g_previousHandler = qInstallMessageHandler(messageHandler);
    const QByteArray date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toLocal8Bit();
    std::fprintf(stream, "\n>>>>>>>>>%s>>>>>>>\n", date.constData());
    std::fflush(stream);
}

LogFile::~LogFile() {
    if (!stream_) return;
    g_logStream.store(nullptr);
    std::fclose(stream_);
    stream_ = nullptr;
}
