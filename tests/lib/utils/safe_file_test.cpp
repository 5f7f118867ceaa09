/*
 * Tests SafeFile's file primitives against objects planted under the names they use. Writing must
 * refuse links, FIFOs and directories. Reading must return a typed result and stop at a bound.
 * Creating and renaming must succeed only onto free names, and removal must take only unused
 * leftovers. Each test plants the object, calls one SafeFile function, then checks the return
 * value and, where a victim file exists, that its "precious\n" content is unchanged.
 */
#include "utils/safe_file.h"
#include "support/message_capture.h"
#include "support/temp_work_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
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
        // A hard link shares the victim's data, so openForWrite refuses it. saveByRename still
        // succeeds because the rename replaces the directory entry and leaves the victim's data
        // alone.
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
        // Both write modes meet every plant, and the victim is rewritten first, so a truncate or
        // append that got through would show in its content.
        for (const SafeFile::WriteMode mode : {SafeFile::WriteMode::Append, SafeFile::WriteMode::Truncate}) {
            {
                QFile f(victim);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write("precious\n");
            }
            const QString name = dir.file(QStringLiteral("planted"));
            ASSERT_TRUE(p.make(name)) << p.what;
            MessageCapture log;
            // Refusal is reported as -1 together with a log line naming the path.
            EXPECT_EQ(SafeFile::openForWrite(name, mode), -1) << p.what;
            EXPECT_TRUE(log.contains(QStringLiteral("refused to write ") + name)) << p.what;
            EXPECT_EQ(SafeFile::saveByRename(name, "new"), p.replaceable) << p.what;
            EXPECT_EQ(readAll(victim), QByteArray("precious\n")) << p.what;
            // QFile::remove fails on a directory, so a directory plant is removed with rmdir
            // instead.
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
    // The 10-byte document is accepted with bound 10 and refused with bound 9, so a file exactly
    // at the bound is read. The /dev/zero case shows the link is followed and the target's type is
    // what gets rejected.
    const Case cases[] = {
        {doc, 10, SafeFile::ReadResult::Ok},
        {doc, 9, SafeFile::ReadResult::TooLarge},
        {fifo, 1 << 20, SafeFile::ReadResult::NotRegular},
        {zero, 1 << 20, SafeFile::ReadResult::NotRegular},
        {dir.path(), 1 << 20, SafeFile::ReadResult::NotRegular},
        {dir.file(QStringLiteral("absent")), 1 << 20, SafeFile::ReadResult::Missing},
    };
    for (const Case& c : cases) {
        // bytes starts as "stale", so the second check also proves every non-Ok result clears the
        // output.
        QByteArray bytes = "stale";
        EXPECT_EQ(SafeFile::readRegular(c.path, c.bound, &bytes), c.result) << qPrintable(c.path) << " " << c.bound;
        EXPECT_EQ(bytes, c.result == SafeFile::ReadResult::Ok ? QByteArray("0123456789") : QByteArray());
    }
}

// A new file is made under a name or not at all: whatever stands there, a
// link that leads nowhere included, makes the name taken (EEXIST), and a
// rename never replaces what stands under the new name.
TEST(SafeFile, CreatesAndRenamesOnlyOntoFreeNames) {
    TempWorkDir dir;
    const QString victim = dir.file(QStringLiteral("victim"));
    struct Plant {
        const char* what;
        std::function<bool(const QString& name)> make;  // null: the name is free
    };
    const Plant plants[] = {
        {"nothing", nullptr},
        {"regular file",
         [](const QString& name) {
             QFile f(name);
             return f.open(QIODevice::WriteOnly) && f.write("other") == 5;
         }},
        {"link to a file", [&](const QString& name) { return QFile::link(victim, name); }},
        {"link leading nowhere", [&](const QString& name) { return QFile::link(dir.file("nowhere"), name); }},
        {"directory", [](const QString& name) { return QDir().mkdir(name); }},
    };
    for (const Plant& p : plants) {
        SCOPED_TRACE(p.what);
        {
            QFile f(victim);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("precious\n");
        }
        const QString name = dir.file(QStringLiteral("name"));
        if (p.make) {
            ASSERT_TRUE(p.make(name));
        }
        const QString source = dir.file(QStringLiteral("source"));
        {
            QFile f(source);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("new");
        }
        const int fd = SafeFile::createExclusive(name);
        // errno is saved at once, because the following calls may change it.
        const int createError = errno;
        if (!p.make) {
            // On a free name the new descriptor is writable and has mode 0600.
            ASSERT_GE(fd, 0);
            struct stat st {};
            ASSERT_EQ(::fstat(fd, &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            EXPECT_EQ(::write(fd, "made", 4), 4);
            ::close(fd);
            ASSERT_TRUE(QFile::remove(name));
            // The name is removed first, so the rename targets a free name and the source
            // disappears.
            EXPECT_EQ(SafeFile::renameNoReplace(source, name), 0);
            EXPECT_EQ(readAll(name), QByteArray("new"));
            EXPECT_FALSE(QFile::exists(source));
        } else {
            EXPECT_EQ(fd, -1);
            // Every planted object, including a link whose target does not exist, makes the name
            // taken and gives EEXIST.
            EXPECT_EQ(createError, EEXIST);
            EXPECT_EQ(SafeFile::renameNoReplace(source, name), -1);
            EXPECT_EQ(errno, EEXIST);
            EXPECT_EQ(readAll(source), QByteArray("new")) << "the source keeps its name";
        }
        EXPECT_EQ(readAll(victim), QByteArray("precious\n"));
        QFile::remove(source);
        if (!QFile::remove(name)) QDir().rmdir(name);
    }
}

// What an ended program left half made goes; anything else stays: a link
// (wherever it leads), a file with a second name, a file in use, a pipe, and
// with emptyOnly a file with something in it.
TEST(SafeFile, RemovesOnlyUnusedFilesOfItsOwn) {
    TempWorkDir dir;
    const QString victim = dir.file(QStringLiteral("victim"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    int held = -1;
    struct Case {
        const char* what;
        std::function<bool(const QString& name)> make;
        bool emptyOnly;
        bool removed;
    };
    auto regular = [](const QByteArray& bytes) {
        return [bytes](const QString& name) {
            QFile f(name);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
    };
    // emptyOnly decides whether a file with content is removed: "half" is removed only when
    // emptyOnly is false. A link, a file with a second name, a file marked in use and a pipe all
    // stay.
    const Case cases[] = {
        {"empty file", regular(""), true, true},
        {"file with content", regular("half"), false, true},
        {"file with content, empty ones only", regular("half"), true, false},
        {"link to an empty file", [&](const QString& name) { return QFile::link(victim, name); }, true, false},
        {"file with a second name",
         [&](const QString& name) {
             return ::link(QFile::encodeName(victim).constData(), QFile::encodeName(name).constData()) == 0;
         },
         true, false},
        {"file in use",
         [&](const QString& name) {
             held = SafeFile::createExclusive(name);
             // The file stays in use only while held remains open after markInUse.
             return held >= 0 && SafeFile::markInUse(held);
         },
         true, false},
        {"pipe", [](const QString& name) { return ::mkfifo(QFile::encodeName(name).constData(), 0600) == 0; }, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = dir.file(QStringLiteral("left"));
        ASSERT_TRUE(c.make(name));
        EXPECT_EQ(SafeFile::removeIfUnused(name, c.emptyOnly), c.removed);
        // QFileInfo::exists follows links, so isSymLink is checked as well to see whether the name
        // itself is still there.
        EXPECT_EQ(QFileInfo::exists(name) || QFileInfo(name).isSymLink(), !c.removed);
        EXPECT_TRUE(QFileInfo::exists(victim));
        if (held >= 0) {
            // Once let go of, it is an ended program's leftover.
            ::close(held);
            held = -1;
            EXPECT_TRUE(SafeFile::removeIfUnused(name, c.emptyOnly));
        }
        QFile::remove(name);
    }
}
