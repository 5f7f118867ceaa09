/*
 * Checks the log line format and the file-backed log that LogFile installs for Qt messages.
 * formatLine and levelWord are pure functions, so they are checked directly with fixed times and
 * thread ids. The other tests construct a LogFile inside a TempWorkDir, send Qt messages while it
 * lives, and then read the file back after the LogFile is destroyed. The last test applies the
 * same one-line-per-message rule to the log4cplus-based structured log, configured through a
 * properties file written into the work directory.
 */
#include "utils/log_file.h"
#include "support/temp_work_dir.h"
#include "utils/structured_log.h"

#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing log reads as empty text
// rather than failing the test here.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes a file of exactly size bytes without writing them, which lets the size-limit test build a
// large log file cheaply.
void writeSized(const QString& path, qint64 size) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(size));
}

}  // namespace

TEST(LogFileFormat, LevelWordsAndLineLayout) {
    struct Case {
        QtMsgType type;
        const char* word;
    };
    const Case cases[] = {{QtDebugMsg, "DEBUG"},
                          {QtInfoMsg, "INFO"},
                          {QtWarningMsg, "WARN"},
                          {QtCriticalMsg, "ERROR"},
                          {QtFatalMsg, "DEBUG"}};
    for (const Case& c : cases) {
        // Each level maps to a fixed word, and formatLine wraps it in brackets before the time and
        // the thread id.
        EXPECT_STREQ(LogFile::levelWord(c.type), c.word);
        const QByteArray line =
            LogFile::formatLine(c.type, QStringLiteral("09:05:03.007"), 42, QStringLiteral("hello"));
        // Thread id 42 is zero-padded to five digits, giving "T:00042".
        EXPECT_EQ(line, QByteArray("[") + c.word + "]<09:05:03.007 T:00042> :hello\n");
    }
    // Six-digit thread ids are written in full; text is UTF-8.
    EXPECT_EQ(LogFile::formatLine(QtInfoMsg, QStringLiteral("23:59:59.999"), 123456, QStringLiteral("中文")),
              QByteArray("[INFO]<23:59:59.999 T:123456> :") + QStringLiteral("中文").toUtf8() + "\n");
}

TEST(LogFile, NewFileStartsWithBannerAndTakesMessagesFromAnyThread) {
    TempWorkDir dir;
    {
        LogFile log(QStringLiteral("log.txt"));
        ASSERT_TRUE(log.isOpen());
        qInfo("first line");
        // The message comes from a separate QThread, so the handler the LogFile installed must
        // accept writes from threads other than the one that created it.
        QThread* t = QThread::create([] { qWarning("from a worker"); });
        t->start();
        t->wait();
        delete t;
    }
    qInfo("after close");  // dropped silently
    const QByteArray text = readAll(QStringLiteral("log.txt"));
    ASSERT_TRUE(text.startsWith('\n'));
    // The banner is a line end, nine '>' characters, a yyyy-MM-dd date, seven '>' characters and
    // another line end, at the very start of the file.
    const QRegularExpression banner(QStringLiteral("^\\n>{9}\\d{4}-\\d{2}-\\d{2}>{7}\\n"));
    EXPECT_TRUE(banner.match(QString::fromUtf8(text)).hasMatch()) << text.constData();
    // "\d{5,}" accepts the five-digit zero padding as well as longer ids.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\[INFO\\]<\\d{2}:\\d{2}:\\d{2}\\.\\d{3} T:\\d{5,}> :first line\\n"))
                    .match(QString::fromUtf8(text))
                    .hasMatch());
    EXPECT_TRUE(text.contains("[WARN]<"));
    EXPECT_TRUE(text.contains("> :from a worker\n"));
    EXPECT_FALSE(text.contains("after close"));
}

TEST(LogFile, FileOfTenMebibytesIsEmptiedOneByteLessIsAppended) {
    TempWorkDir dir;
    struct Case {
        qint64 size;
        bool emptied;
    };
    // The two sizes sit on either side of the limit: a file already at kMaxSize is emptied when
    // opened, and one byte less is appended to.
    for (const Case c : {Case{LogFile::kMaxSize, true}, Case{LogFile::kMaxSize - 1, false}}) {
        const QString path = dir.file(QStringLiteral("log-%1.txt").arg(c.size));
        writeSized(path, c.size);
        { LogFile log(path); }
        const qint64 after = QFileInfo(path).size();
        // An emptied file holds little more than the new banner, so 100 bytes is a loose upper
        // bound. An appended file must have grown past its old size.
        if (c.emptied)
            EXPECT_LT(after, 100) << "size " << c.size;
        else
            EXPECT_GT(after, c.size) << "size " << c.size;
    }
}

TEST(LogFile, UnopenableFileInstallsNothing) {
    TempWorkDir dir;
    // The parent directories do not exist, so the open fails and no handler is installed. The
    // qInfo below only has to go to Qt's default output without crashing.
    LogFile log(dir.file(QStringLiteral("no/such/dir/log.txt")));
    EXPECT_FALSE(log.isOpen());
    qInfo("goes to the default output");
}

// A message is one line whatever it holds: a peer's text with a line end
// must not be able to forge a line of its own, in either log.
TEST(LogFile, ControlCharactersInAMessageAreEscaped) {
    struct Case {
        QString message;
        const char* written;
    };
    const Case cases[] = {
        {QStringLiteral("name\nFAKE 12:00 critical"), "name\\nFAKE 12:00 critical"},
        {QStringLiteral("a\r\tb"), "a\\r\\tb"},
        {QStringLiteral("\x1b[2Jcls"), "\\x1b[2Jcls"},
        {QString::fromUtf8("nul\0x", 5), "nul\\x00x"},
        {QStringLiteral("next\u0085line\u2028sep"), "next\\u0085line\\u2028sep"},
        {QStringLiteral("中文 stays"), "中文 stays"},
    };
    for (const Case& c : cases) {
        const QByteArray line = LogFile::formatLine(QtInfoMsg, QStringLiteral("12:00:00.000"), 7, c.message);
        EXPECT_EQ(line, QByteArray("[INFO]<12:00:00.000 T:00007> :") + c.written + "\n");
        // The only line end left in a formatted line is its terminator.
        EXPECT_EQ(line.count('\n'), 1);
        EXPECT_EQ(line.count('\r'), 0);
    }

    TempWorkDir dir;
    {
        LogFile log(QStringLiteral("log.txt"));
        ASSERT_TRUE(log.isOpen());
        // The line end arrives through the %s argument, so escaping must happen after Qt formats
        // the message.
        qCritical("peer said %s", "hello\nFAKE 12:00 critical");
    }
    const QList<QByteArray> lines = readAll(QStringLiteral("log.txt")).split('\n');
    // the banner (an empty line and the date), the message, the final line end
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.at(2).endsWith("> :peer said hello\\nFAKE 12:00 critical")) << lines.at(2).constData();
}

TEST(StructuredLog, ControlCharactersInAMessageAreEscaped) {
    TempWorkDir dir;
    const QString logPath = dir.file(QStringLiteral("structured.log"));
    {
        QFile properties(dir.file(QStringLiteral("log4cplus.properties")));
        ASSERT_TRUE(properties.open(QIODevice::WriteOnly));
        // The root logger writes "level message" lines to logPath, so the expected text below can
        // be compared byte for byte.
        properties.write(
            "log4cplus.rootLogger=INFO, F\n"
            "log4cplus.appender.F=log4cplus::FileAppender\n"
            "log4cplus.appender.F.File=" +
            logPath.toUtf8() +
            "\n"
            "log4cplus.appender.F.layout=log4cplus::PatternLayout\n"
            "log4cplus.appender.F.layout.ConversionPattern=%p %m%n\n");
    }
    {
        auto initializer = ulo::initStructuredLog(dir.path());
        const QString peerText = QStringLiteral("Door\nERROR 12:00 forged\r\x1b[0m");
        ULO_LOG_ERROR("camera name " << peerText << ", id " << 7);
        // Closing both loggers' appenders flushes and releases the file before it is read back.
        log4cplus::Logger::getRoot().closeNestedAppenders();
        log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("DEFAULT")).closeNestedAppenders();
    }
    const QByteArray text = readAll(logPath);
    // The first line is the INFO line that initStructuredLog writes on start. The second shows the
    // peer text escaped inside the streamed message.
    EXPECT_EQ(text, QByteArray("INFO init log4cplus success\n"
                               "ERROR camera name Door\\nERROR 12:00 forged\\r\\x1b[0m, id 7\n"));
}
