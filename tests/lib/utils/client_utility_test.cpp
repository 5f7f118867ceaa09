/*
 * Tests ClientUtility's stateless helpers: fitting a box to an aspect ratio, building snapshot and
 * clip file names, parsing firmware version text, checking DNS labels, reading and writing files,
 * and reading the version embedded in an executable. File names have forbidden characters
 * replaced, and a long camera name is cut at a character boundary so that the whole name fits 255
 * bytes. The extern "C" array gives this test binary a version section of its own, so fileVersion
 * can be checked against the running executable.
 */
#include "utils/client_utility.h"
#include "support/temp_work_dir.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

// This test program carries a version the way the client's executable does.
extern "C" {
// The "used" attribute keeps the array in the binary although nothing references it. Each word
// packs two parts as high 16 bits and low 16 bits, giving 1, 2, 3 and 4. The expected version is
// 1.2.3, so only the first three parts are read.
__attribute__((used, section(".ulo_version")))
const uint32_t ulo_test_file_version[2] = {(1u << 16) | 2u, (3u << 16) | 4u};
}

TEST(ClientUtility, FitSize) {
    struct Case {
        QSize box;
        int rw, rh;
        QSize want;
    };
    // The result is k times the ratio, with k = min(width / rw, height / rh). For 1000x1000 at
    // 16:9, k = 62, giving 992x558; for 1920x500, k = 55, giving 880x495; for 300x300 at 4:3, k =
    // 75, giving 300x225; a zero box gives 0x0.
    const Case cases[] = {
        {{1000, 1000}, 16, 9, {992, 558}},  // width bound: 1000 -> 992, height 562 -> 558
        {{1920, 1080}, 16, 9, {1920, 1080}}, {{1920, 500}, 16, 9, {880, 495}},  // height bound: 888 -> 880, 500 -> 495
        {{300, 300}, 4, 3, {300, 225}},      {{0, 0}, 16, 9, {0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(ClientUtility::fitSize(c.box, c.rw, c.rh), c.want) << c.box.width();
}

TEST(ClientUtility, SnapshotFileNameReplacesForbiddenCharacters) {
    const QDateTime when(QDate(2026, 3, 3), QTime(9, 5));
    struct Case {
        QString camera;
        QString want;
    };
    const Case cases[] = {
        {QStringLiteral("Door:Left/1"), QStringLiteral("Door_Left_1 2026.03.03 09.05.png")},
        {QStringLiteral("a\"b<c>d|e*f?g\\h"), QStringLiteral("a_b_c_d_e_f_g_h 2026.03.03 09.05.png")},
        {QStringLiteral("tab\there\x01"), QStringLiteral("tab_here_ 2026.03.03 09.05.png")},
        {QStringLiteral("客厅"), QStringLiteral("客厅 2026.03.03 09.05.png")},
    };
    for (const Case& c : cases) EXPECT_EQ(ClientUtility::snapshotFileName(c.camera, when), c.want);
    // Clips: the same name and copy rule with their own extension.
    EXPECT_EQ(ClientUtility::snapshotFileName(QStringLiteral("Door:1"), when, 2, QStringLiteral("mp4")),
              QStringLiteral("Door_1 2026.03.03 09.05 (2).mp4"));
    EXPECT_TRUE(ClientUtility::snapshotFilePath(QStringLiteral("x")).contains(QLatin1Char('/')));
}

// A long camera name gives way so that the whole file name fits the 255
// bytes a file system takes; it is cut between two characters, never inside
// a UTF-8 sequence, a surrogate pair or an emoji of several code points.
TEST(ClientUtility, SnapshotFileNameFitsTheFileSystemWithAnyCameraName) {
    const QDateTime when(QDate(2026, 3, 3), QTime(9, 5));
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");  // one character, 18 bytes
    struct Case {
        const char* what;
        QString camera;
        int copy;
        QString extension;
        int unit;  // UTF-16 units of one character of the name (0: mixed)
    };
    const QString grin = QStringLiteral("\U0001F600");  // a surrogate pair, 4 bytes
    const Case cases[] = {
        {"ASCII", QString(300, QLatin1Char('a')), 1, QStringLiteral("png"), 1},
        {"ASCII, a copy", QString(300, QLatin1Char('a')), 1000, QStringLiteral("mp4"), 1},
        {"ASCII, forbidden characters", QString(300, QLatin1Char(':')), 2, QStringLiteral("mp4.part"), 1},
        {"CJK", QString(100, QChar(0x5BA2)), 1, QStringLiteral("png"), 1},
        {"CJK, a copy", QString(77, QChar(0x5385)), 12, QStringLiteral("mp4"), 1},
        {"emoji", grin.repeated(70), 1, QStringLiteral("png"), 2},
        {"emoji, one byte off", QStringLiteral("x") + grin.repeated(70), 3, QStringLiteral("mp4"), 0},
        {"emoji of several code points", family.repeated(20), 2, QStringLiteral("mp4.part"), int(family.size())},
        {"mixed", QStringLiteral("ab\u5BA2") + grin.repeated(80), 1, QStringLiteral("png"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = ClientUtility::snapshotFileName(c.camera, when, c.copy, c.extension);
        // encodeName gives the bytes written to disk. Decoding them back with fromUtf8 reveals a
        // cut inside a sequence, because an incomplete sequence would not decode to the same
        // string.
        const QByteArray bytes = QFile::encodeName(name);
        EXPECT_LE(bytes.size(), 255);
        EXPECT_EQ(QString::fromUtf8(bytes), name) << "a character was split";
        QString tail = QStringLiteral(" 2026.03.03 09.05");
        if (c.copy > 1) tail += QStringLiteral(" (%1)").arg(c.copy);
        tail += QLatin1Char('.') + c.extension;
        ASSERT_TRUE(name.endsWith(tail)) << qPrintable(name);
        const QString kept = name.left(name.size() - tail.size());
        // Only ':' needs replacing in the comparison copy, since it is the only forbidden
        // character among these cases.
        const QString camera = QString(c.camera).replace(QLatin1Char(':'), QLatin1Char('_'));
        // The kept part must be a whole number of characters; for example, 70 grins are 140 units,
        // and an odd count would split a surrogate pair.
        if (c.unit > 0) {
            EXPECT_EQ(kept.size() % c.unit, 0) << "a character was split";
        }
        EXPECT_TRUE(camera.startsWith(kept)) << "not the name's start";
        // Not cut shorter than it must be: the next character would not fit.
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, camera);
        characters.setPosition(kept.size());
        EXPECT_TRUE(characters.isAtBoundary());
        const int next = characters.toNextBoundary();
        ASSERT_GT(next, kept.size());
        EXPECT_GT(QFile::encodeName(camera.left(next) + tail).size(), 255);
    }
    // A name that fits is left whole.
    EXPECT_EQ(ClientUtility::snapshotFileName(QString(60, QChar(0x5BA2)), when, 2, QStringLiteral("mp4")),
              QString(60, QChar(0x5BA2)) + QStringLiteral(" 2026.03.03 09.05 (2).mp4"));
}

TEST(ClientUtility, ParseFirmwareVersion) {
    struct Case {
        const char* text;
        bool ok;
        int dotted, build;
    };
    // The text is "<dotted>_<build>". Dots are dropped from the first part, so "3.5.1" gives 351.
    // The build is read from its leading digits, so "0123" gives 123, "-5" is allowed, and "200x"
    // gives 200, while "abc" fails. A second underscore fails, and so do numbers too large for an
    // int on either side.
    const Case cases[] = {
        {"3.5.1_0123", true, 351, 123},
        {"3.5.1_-5", true, 351, -5},
        {"4.0.0_200x", true, 400, 200},
        {"3.5.1", false, 7, 7},
        {"_0123", false, 7, 7},
        {"3.5.1_0123_x", false, 7, 7},
        {"", false, 7, 7},
        {"3.5.1_abc", false, 7, 7},
        {"a.b_12", false, 7, 7},
        {"3.5.1_99999999999", false, 7, 7},
        {"9.9.9.9.9.9.9.9.9.9_1", false, 7, 7},
    };
    for (const Case& c : cases) {
        // Starting both outputs at 7 shows that a failed parse leaves them untouched.
        int dotted = 7, build = 7;
        EXPECT_EQ(ClientUtility::ParseFirmwareVersion(QString::fromLatin1(c.text), dotted, build), c.ok) << c.text;
        EXPECT_EQ(dotted, c.dotted) << c.text;
        EXPECT_EQ(build, c.build) << c.text;
    }
}

TEST(ClientUtility, DnsLabel) {
    EXPECT_TRUE(ClientUtility::isDnsLabel(QStringLiteral("sg")));
    EXPECT_TRUE(ClientUtility::isDnsLabel(QStringLiteral("us-west-2")));
    EXPECT_TRUE(ClientUtility::isDnsLabel(QString(63, QLatin1Char('a'))));
    EXPECT_FALSE(ClientUtility::isDnsLabel(QString(64, QLatin1Char('a'))));
    // Rejected: empty text, a dot or slash, '@', a port after ':', a space, and a non-ASCII
    // letter.
    for (const char* bad : {"", "evil.com/", "a.b", "x@y", "sg:443", "de de", "ü"})
        EXPECT_FALSE(ClientUtility::isDnsLabel(QString::fromUtf8(bad))) << bad;
}

TEST(ClientUtility, FilesReadWriteAndJson) {
    TempWorkDir dir;
    const QString path = dir.file(QStringLiteral("a.json"));
    // A missing file reads as empty bytes and as a null JSON document.
    EXPECT_TRUE(ClientUtility::readFileBytes(path).isEmpty());
    EXPECT_TRUE(ClientUtility::readJsonFile(path).isNull());
    ASSERT_TRUE(ClientUtility::writeFile(path, R"({"k": "中"})"));
    EXPECT_EQ(ClientUtility::readJsonFile(path).object().value(QLatin1String("k")).toString(), QStringLiteral("中"));
    EXPECT_EQ(ClientUtility::readFileText(path), QStringLiteral(R"({"k": "中"})"));
    // Replacing a file leaves the complete new content, never a mix.
    ASSERT_TRUE(ClientUtility::writeFile(path, "x"));
    EXPECT_EQ(ClientUtility::readFileBytes(path), QByteArray("x"));
    // writeFile does not create parent directories; it returns false when they are missing.
    EXPECT_FALSE(ClientUtility::writeFile(dir.file(QStringLiteral("missing/dir/f")), "x"));
}

TEST(ClientUtility, FileVersionReadsTheEmbeddedVersion) {
    EXPECT_EQ(ClientUtility::fileVersion(QCoreApplication::applicationFilePath()), QVersionNumber(1, 2, 3));
    TempWorkDir dir;
    const QString text = dir.file(QStringLiteral("plain.txt"));
    ClientUtility::writeFile(text, "not an executable");
    // A file without an executable's format and a path that does not exist both give a null
    // version.
    EXPECT_TRUE(ClientUtility::fileVersion(text).isNull());
    EXPECT_TRUE(ClientUtility::fileVersion(dir.file(QStringLiteral("absent"))).isNull());
    // An executable without a version section.
    if (QFile::exists(QStringLiteral("/bin/true"))) {
        EXPECT_TRUE(ClientUtility::fileVersion(QStringLiteral("/bin/true")).isNull());
    }
}
