#include "utils/safe_file.h"
#include "support/message_capture.h"
#include "support/temp_work_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Whatever stands under the name instead of the client's own regular file,
// nothing is written into it or through it, and nothing waits for a reader.
TEST(SafeFile, WritesOnlyIntoItsOwnRegularFile) {
    TempWorkDir dir;
    const QString victim = dir.file(QStringLiteral("victim"));
    struct Plant {
        const char* what;
        std::function<bool(const QString& name)> make;
        bool replaceable;  // saving by rename replaces the name, not the target
    };
    const Plant plants[] = {
        {"symbolic link", [&](const QString& name) { return QFile::link(victim, name); }, false},
        {"hard link",
         [&](const QString& name) {
             return ::link(QFile::encodeName(victim).constData(), QFile::encodeName(name).constData()) == 0;
         },
         true},
        {"pipe", [](const QString& name) { return ::mkfifo(QFile::encodeName(name).constData(), 0600) == 0; }, false},
        {"directory", [](const QString& name) { return QDir().mkdir(name); }, false},
    };
    for (const Plant& p : plants) {
        for (const SafeFile::WriteMode mode : {SafeFile::WriteMode::Append, SafeFile::WriteMode::Truncate}) {
            {
                QFile f(victim);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write("precious\n");
            }
            const QString name = dir.file(QStringLiteral("planted"));
            ASSERT_TRUE(p.make(name)) << p.what;
            MessageCapture log;
            EXPECT_EQ(SafeFile::openForWrite(name, mode), -1) << p.what;
            EXPECT_TRUE(log.contains(QStringLiteral("refused to write ") + name)) << p.what;
            EXPECT_EQ(SafeFile::saveByRename(name, "new"), p.replaceable) << p.what;
            EXPECT_EQ(readAll(victim), QByteArray("precious\n")) << p.what;
            if (!QFile::remove(name)) QDir().rmdir(name);
        }
    }
}

TEST(SafeFile, ReadsOnlyARegularFileWithinTheBound) {
    TempWorkDir dir;
    const QString doc = dir.file(QStringLiteral("doc"));
    {
        QFile f(doc);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0123456789");
    }
    const QString fifo = dir.file(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.file(QStringLiteral("zero"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    struct Case {
        QString path;
        qint64 bound;
        SafeFile::ReadResult result;
    };
    const Case cases[] = {
        {doc, 10, SafeFile::ReadResult::Ok},
        {doc, 9, SafeFile::ReadResult::TooLarge},
        {fifo, 1 << 20, SafeFile::ReadResult::NotRegular},
        {zero, 1 << 20, SafeFile::ReadResult::NotRegular},
        {dir.path(), 1 << 20, SafeFile::ReadResult::NotRegular},
        {dir.file(QStringLiteral("absent")), 1 << 20, SafeFile::ReadResult::Missing},
    };
    for (const Case& c : cases) {
        QByteArray bytes = "stale";
        EXPECT_EQ(SafeFile::readRegular(c.path, c.bound, &bytes), c.result) << qPrintable(c.path) << " " << c.bound;
        EXPECT_EQ(bytes, c.result == SafeFile::ReadResult::Ok ? QByteArray("0123456789") : QByteArray());
    }
}
