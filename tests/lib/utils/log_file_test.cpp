#include "utils/log_file.h"
#include "support/temp_work_dir.h"

#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
        EXPECT_STREQ(LogFile::levelWord(c.type), c.word);
        const QByteArray line =
            LogFile::formatLine(c.type, QStringLiteral("09:05:03.007"), 42, QStringLiteral("hello"));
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
        QThread* t = QThread::create([] { qWarning("from a worker"); });
        t->start();
        t->wait();
        delete t;
    }
    qInfo("after close");  // dropped silently
    const QByteArray text = readAll(QStringLiteral("log.txt"));
    ASSERT_TRUE(text.startsWith('\n'));
    const QRegularExpression banner(QStringLiteral("^\\n>{9}\\d{4}-\\d{2}-\\d{2}>{7}\\n"));
    EXPECT_TRUE(banner.match(QString::fromUtf8(text)).hasMatch()) << text.constData();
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
    for (const Case c : {Case{LogFile::kMaxSize, true}, Case{LogFile::kMaxSize - 1, false}}) {
        const QString path = dir.file(QStringLiteral("log-%1.txt").arg(c.size));
        writeSized(path, c.size);
        { LogFile log(path); }
        const qint64 after = QFileInfo(path).size();
        if (c.emptied)
            EXPECT_LT(after, 100) << "size " << c.size;
        else
            EXPECT_GT(after, c.size) << "size " << c.size;
    }
}

TEST(LogFile, UnopenableFileInstallsNothing) {
    TempWorkDir dir;
    LogFile log(dir.file(QStringLiteral("no/such/dir/log.txt")));
    EXPECT_FALSE(log.isOpen());
    qInfo("goes to the default output");
}
