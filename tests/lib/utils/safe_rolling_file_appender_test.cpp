// The structured log as the client configures it (the shipped properties
// file): links planted at the log's name or at its rolled names never get a
// byte of it, and the log is written where nothing was planted.
#include "utils/safe_rolling_file_appender.h"
#include "support/message_capture.h"
#include "support/temp_work_dir.h"
#include "utils/structured_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <log4cplus/hierarchy.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// log4cplus tears itself down for good when its last initializer goes;
// this one keeps it up for the whole test program.
const log4cplus::Initializer g_keepLog4cplus;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The log directory as main() names it, and the shipped properties file.
class StructuredLogFile {
public:
    explicit StructuredLogFile(const QString& logDir) {
        qputenv("ULOCAMERA_LOG_DIR", QFile::encodeName(logDir));
        initializer_ =
            ulo::initStructuredLog(QString::fromLocal8Bit(qgetenv("ULO_SOURCE_DIR")) + QStringLiteral("/resources"));
    }
    ~StructuredLogFile() {
        log4cplus::Logger::getDefaultHierarchy().resetConfiguration();
        initializer_.reset();
        qunsetenv("ULOCAMERA_LOG_DIR");
    }

private:
    std::unique_ptr<log4cplus::Initializer> initializer_;
};

const QByteArray kVictim = "the user's own file\n";

}  // namespace

TEST(SafeRollingFileAppender, SizesReadLikeLog4cplus) {
    EXPECT_EQ(ulo::SafeRollingFileAppender::parseSize(QStringLiteral("5MB")), 5L * 1024 * 1024);
    EXPECT_EQ(ulo::SafeRollingFileAppender::parseSize(QStringLiteral("300kb")), 300L * 1024);
    EXPECT_EQ(ulo::SafeRollingFileAppender::parseSize(QStringLiteral("250000")), 250000L);
    EXPECT_EQ(ulo::SafeRollingFileAppender::parseSize(QStringLiteral("many")), 0L);
}

// A symbolic link (to a file or to nowhere) or a second hard link at the
// log's name: the structured log refuses it with one line in the message
// log and writes nothing anywhere.
TEST(SafeRollingFileAppender, ALinkAtTheLogsNameIsRefusedWithOneLine) {
    enum class Plant { SymbolicLink, DanglingLink, HardLink };
    for (const Plant plant : {Plant::SymbolicLink, Plant::DanglingLink, Plant::HardLink}) {
        TempWorkDir dir;
        const QString logDir = dir.file(QStringLiteral("Log"));
        ASSERT_TRUE(QDir().mkpath(logDir));
        const QString log = logDir + QStringLiteral("/ulocamera.log");
        const QString victim = dir.file(QStringLiteral("notes.txt"));
        if (plant != Plant::DanglingLink) writeFile(victim, kVictim);
        const QByteArray from = QFile::encodeName(victim), at = QFile::encodeName(log);
        ASSERT_EQ(plant == Plant::HardLink ? ::link(from.constData(), at.constData())
                                           : ::symlink(from.constData(), at.constData()),
                  0);
        MessageCapture capture;
        {
            StructuredLogFile structured(logDir);
            for (int i = 0; i < 20; ++i) ULO_LOG_INFO("camera list loaded, count = " << i);
        }
        const int planted = int(plant);
        EXPECT_EQ(capture.count(QStringLiteral("refused to write ") + log), 1) << planted;
        if (plant == Plant::DanglingLink) {
            EXPECT_FALSE(QFileInfo::exists(victim)) << planted;
            EXPECT_TRUE(QFileInfo(log).isSymLink()) << planted;
        } else {
            EXPECT_EQ(readAll(victim), kVictim) << planted;
            EXPECT_EQ(QFileInfo(log).isSymLink(), plant == Plant::SymbolicLink) << planted;
        }
        EXPECT_EQ(QDir(logDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size(), 1) << planted;
    }
}

// Links at every rolled name: the log rolls over them (5 MiB a file, five
// rolled files) without writing through one, and keeps its names and format.
TEST(SafeRollingFileAppender, LinksAtTheRolledNamesGetNothing) {
    TempWorkDir dir;
    const QString logDir = dir.file(QStringLiteral("Log"));
    ASSERT_TRUE(QDir().mkpath(logDir));
    const QString log = logDir + QStringLiteral("/ulocamera.log");
    QStringList victims;
    for (int i = 1; i <= 6; ++i) {
        const QString victim = dir.file(QStringLiteral("victim%1.txt").arg(i));
        if (i != 3) writeFile(victim, kVictim);  // the third link points nowhere
        ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(),
                            QFile::encodeName(log + QStringLiteral(".%1").arg(i)).constData()),
                  0);
        victims << victim;
    }
    const std::string block(256 * 1024, 'x');
    MessageCapture capture;
    {
        StructuredLogFile structured(logDir);
        // About 36 MiB: seven files' worth, so every rolled name is used.
        for (int i = 0; i < 144; ++i) ULO_LOG_INFO("block " << i << ' ' << block);
        ULO_LOG_INFO("last line");
    }
    EXPECT_EQ(capture.count(QStringLiteral("refused to write")), 0);
    for (int i = 0; i < victims.size(); ++i) {
        if (i == 2)
            EXPECT_FALSE(QFileInfo::exists(victims.at(i)));
        else
            EXPECT_EQ(readAll(victims.at(i)), kVictim) << qPrintable(victims.at(i));
    }
    // The log and five rolled files, each a regular file of the log's lines.
    const QRegularExpression line(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[INFO \\] \\[.+\\] .+:\\d+ .* - block \\d+ x+$"));
    for (int i = 1; i <= 5; ++i) {
        const QString rolled = log + QStringLiteral(".%1").arg(i);
        const QFileInfo info(rolled);
        ASSERT_TRUE(info.isFile() && !info.isSymLink()) << qPrintable(rolled);
        EXPECT_GT(info.size(), 5 * 1024 * 1024) << qPrintable(rolled);
        EXPECT_LT(info.size(), 5 * 1024 * 1024 + 300 * 1024) << qPrintable(rolled);
        const QByteArray first = readAll(rolled).split('\n').value(0);
        EXPECT_TRUE(line.match(QString::fromLatin1(first)).hasMatch()) << first.left(200).constData();
    }
    const QFileInfo current(log);
    ASSERT_TRUE(current.isFile() && !current.isSymLink());
    EXPECT_TRUE(readAll(log).endsWith(" - last line\n"));
    EXPECT_EQ(current.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}
