// The program's own files are found under an installation prefix first and
// beside the executable otherwise.
#include "utils/install_layout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Creates the parent directories and then an empty file; an ASSERT failure inside this void helper
// returns from the helper only, and the test goes on to record the failure.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

}  // namespace

TEST(InstallLayout, InstalledPlaceFirstThenBesideTheExecutable) {
    struct Case {
        const char* name;
        bool installed;  // the file lies under the prefix
        bool beside;     // and/or beside the executable
        const char* expected;
    };
    // The file under the prefix wins whenever it exists; otherwise the path beside the executable
    // is returned, even when, as in "neither", no file is there.
    const Case cases[] = {
        {"installed only", true, false, "share"},
        {"beside only (a build tree)", false, true, "bin"},
        {"both", true, true, "share"},
        {"neither", false, false, "bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh temporary prefix for each case keeps files from one case out of the next.
        QTemporaryDir prefix;
        const QString bin = prefix.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        const QString shared = prefix.filePath(QStringLiteral("share/ulocamera/html/scripts/vyaccount.js"));
        const QString besideFile = prefix.filePath(QStringLiteral("bin/html/scripts/vyaccount.js"));
        // Libraries are looked for under lib and data under share, both as siblings of the bin
        // directory that stands for the executable's directory.
        const QString library = prefix.filePath(QStringLiteral("lib/ulocamera/libnesk.so"));
        const QString besideLibrary = prefix.filePath(QStringLiteral("bin/libnesk.so"));
        if (c.installed) {
            touch(shared);
            touch(library);
        }
        if (c.beside) {
            touch(besideFile);
            touch(besideLibrary);
        }
        const bool underPrefix = QLatin1String(c.expected) == QLatin1String("share");
        EXPECT_EQ(InstallLayout::dataFile(QStringLiteral("html/scripts/vyaccount.js"), bin),
                  underPrefix ? shared : besideFile);
        EXPECT_EQ(InstallLayout::libraryFile(QStringLiteral("libnesk.so"), bin), underPrefix ? library : besideLibrary);
    }
}
