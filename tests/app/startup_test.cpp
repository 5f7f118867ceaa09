/*
 * Tests the start-up helpers and what they use. They cover whether argv marks a browser
 * subprocess, the help and version answers, and the choice of translation files from the
 * configuration document and the locale. They also cover the resources the translations come from,
 * the first-run guide shown once per version, and the crash handler's report. Most tests are
 * tables of cases, each failure printing its input. The guide tests find the guide among all
 * widgets, click it closed, and flush deferred deletes so that a QPointer shows whether it deleted
 * itself. The crash tests run the crash in a forked child and inspect crash.dmp afterwards.
 */
#include "app/startup.h"
#include "app/window/guide_manifest.h"
#include "app/window/guide_window.h"
#include "platform/browser_process.h"
#include "platform/crash_handler.h"
#include "support/temp_work_dir.h"
#include "utils/app_info_store.h"
#include "utils/client_utility.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <sys/stat.h>

TEST(Startup, BrowserSubprocessIsToldByTypeArgument) {
    struct Case {
        QByteArrayList args;
        bool sub;
    };
    // Only a separate --type argument after argv[0] with a non-empty value counts, joined by = or
    // given as the next argument; a substring, a longer switch name or an empty value does not.
    const Case cases[] = {
        {{"ulocamera"}, false},
        {{"ulocamera", "--type=renderer"}, true},
        {{"ulocamera", "--lang=en", "--type", "utility"}, true},
        {{"ulocamera", "--lang=en", "x--typey"}, false},
        {{"ulocamera", "-type"}, false},
        {{"ulocamera", "--deployment", "d.json"}, false},
        // The text inside a path or another switch's value is not the switch.
        {{"/opt/dir--type/ulocamera"}, false},
        {{"ulocamera", "--deployment", "my--types.json"}, false},
        {{"ulocamera", "--deployment=/srv/dir--type/d.json"}, false},
        {{"ulocamera", "--types=renderer"}, false},
        // A switch without a value, or the switch as argv[0].
        {{"ulocamera", "--type"}, false},
        {{"ulocamera", "--type="}, false},
        {{"--type=renderer"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::isBrowserSubprocess(c.args), c.sub) << c.args.join(' ').constData();
}

TEST(Startup, HelpAndVersionAnswerInsteadOfTheWindow) {
    const QString version =
        QStringLiteral("ULOCamera %1.%2.%3\n").arg(ULO_VERSION_MAJOR).arg(ULO_VERSION_MINOR).arg(ULO_VERSION_PATCH);
    struct Case {
        QByteArrayList args;
        const char* starts;  // start of the answer; empty: the window starts
    };
    // Help is answered wherever it appears. An argument taken as --deployment's value is not read
    // as a switch, and an unknown bare word starts the window.
    const Case cases[] = {
        {{"ulocamera"}, ""},
        {{"ulocamera", "--help"}, "usage: ulocamera"},
        {{"ulocamera", "-h"}, "usage: ulocamera"},
        {{"ulocamera", "--deployment", "d.json", "--help"}, "usage: ulocamera"},
        {{"ulocamera", "--version"}, "ULOCamera "},
        {{"ulocamera", "--deployment", "--help"}, ""},  // a file named --help
        {{"ulocamera", "--deployment=d.json"}, ""},
        {{"ulocamera", "help"}, ""},
    };
    for (const Case& c : cases) {
        const QString answer = startup::commandLineAnswer(c.args);
        if (*c.starts == 0)
            EXPECT_TRUE(answer.isEmpty()) << c.args.join(' ').constData();
        else
            EXPECT_TRUE(answer.startsWith(QLatin1String(c.starts))) << c.args.join(' ').constData();
    }
    // The version answer is exactly the name, the dotted version from the build's macros and one
    // newline.
    EXPECT_EQ(startup::commandLineAnswer({"ulocamera", "--version"}), version);
}

TEST(Startup, TranslationChoice) {
    const QString zh = QStringLiteral(":/res/lang/vcam_zh_CN.qm");
    const QString en = QStringLiteral(":/res/lang/vcam_en_AM.qm");
    const QString zhW = QStringLiteral(":/ULOWidgets/langs/ULOWidgets_zh.qm");
    const QString enW = QStringLiteral(":/ULOWidgets/langs/ULOWidgets_en.qm");
    struct Case {
        const char* config;  // "" for no document
        const char* locale;
        QString app, widgets;
        bool unknown;
    };
    // A language of 0 gives Chinese and 1 or 5 give English, whatever the locale. A document
    // without a language gives no files. With no document, zh_CN gives Chinese and en_US English;
    // any other locale falls back to Chinese and is flagged unknown.
    const Case cases[] = {
        {R"({"language":0})", "en_US", zh, zhW, false},
        {R"({"language":5})", "zh_CN", en, enW, false},
        {R"({"language":1})", "fr_FR", en, enW, false},
        {R"({"machineCode":"sg"})", "zh_CN", QString(), QString(), false},
        {"", "zh_CN", zh, zhW, false},
        {"", "en_US", en, enW, false},
        {"", "fr_FR", zh, zhW, true},
        {"", "ZH_cn", zh, zhW, true},  // the prefix test is case-sensitive
    };
    for (const Case& c : cases) {
        const startup::TranslationChoice t =
            startup::chooseTranslations(QJsonDocument::fromJson(c.config), QString::fromLatin1(c.locale));
        EXPECT_EQ(t.appFile, c.app) << c.config << " " << c.locale;
        EXPECT_EQ(t.widgetsFile, c.widgets) << c.config << " " << c.locale;
        EXPECT_EQ(t.unknownLocale, c.unknown) << c.config << " " << c.locale;
    }
}

TEST(Startup, TranslationFilesAreInTheResources) {
    for (const char* path :
         {":/res/lang/vcam_zh_CN.qm", ":/res/lang/vcam_en_AM.qm", ":/ULOWidgets/langs/ULOWidgets_zh.qm",
          ":/ULOWidgets/langs/ULOWidgets_en.qm", ":/res/css/general.css", ":/res/icons/ReVovova.ico"})
        EXPECT_TRUE(QFile::exists(QString::fromLatin1(path))) << path;
    // Translating one known key shows the files hold real translations and are not just present.
    QTranslator zh;
    ASSERT_TRUE(zh.load(QStringLiteral(":/res/lang/vcam_zh_CN.qm")));
    EXPECT_EQ(zh.translate("CommonStringTable", "CST_LANGUAGE_CHINESE"), QStringLiteral("中文"));
    QTranslator en;
    ASSERT_TRUE(en.load(QStringLiteral(":/res/lang/vcam_en_AM.qm")));
    EXPECT_EQ(en.translate("CommonStringTable", "CST_LANGUAGE_ENGLISH"), QStringLiteral("English"));
}

namespace {

// Returns the last GuideWindow among all widgets, or null when there is none.
GuideWindow* shownGuide() {
    GuideWindow* guide = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* g = qobject_cast<GuideWindow*>(w)) guide = g;
    return guide;
}

// Clicks the guide's bubbles away one by one; true when it then closed and
// deleted itself.
bool clickThrough(GuideWindow* guide, int bubbles) {
    // The QPointer turns null once the guide deletes itself, so no click is sent to a deleted
    // window.
    QPointer<GuideWindow> alive(guide);
    for (int i = 0; i < bubbles; ++i) {
        if (!alive) return false;
        // Flushing deferred deletes lets a deleteLater of the window take effect before the next
        // check.
        QTest::mouseClick(guide, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // True only when the guide is gone after exactly bubbles clicks. If it vanished before the
    // last click, the loop has already returned false.
    return !alive;
}

}  // namespace

// The guide shows once per version of the program, remembered in the
// settings: the built-in manifest, or one placed beside the program (which
// is deleted after it showed).
TEST(GuideWindow, ShowsOncePerVersionFromThePlacedOrTheBuiltInManifest) {
    TempWorkDir dir;
    AppInfoStore& settings = AppInfoStore::instance();
    // The settings load from a fresh temporary directory, so the first call below finds no shown
    // version.
    settings.load(dir.path(), dir.file(QStringLiteral("data")));
    QWidget main;
    main.resize(800, 600);
    // The zoom button is the placement target of the placed manifest's second record.
    auto* zoom = new QPushButton(&main);
    zoom->setObjectName(QStringLiteral("QPushButtonZoom"));
    zoom->move(700, 550);

    QList<GuideRecord> builtIn;
    // Parsed here on its own to learn how many bubbles the built-in guide shows, and so how many
    // clicks close it.
    ASSERT_TRUE(GuideManifest::parse(ClientUtility::readFileBytes(QLatin1String(startup::kBuiltInGuide)), &builtIn));
    ASSERT_FALSE(builtIn.isEmpty());

    // A first start: the built-in guide, once.
    ASSERT_TRUE(startup::showGuideOnce(&main, dir.path(), settings, QStringLiteral("3.2.1")));
    ASSERT_NE(shownGuide(), nullptr);
    EXPECT_EQ(shownGuide()->bubbleCount(), builtIn.size());
    EXPECT_TRUE(clickThrough(shownGuide(), builtIn.size()));
    EXPECT_EQ(settings.value(QStringLiteral("guide"), QStringLiteral("shown_version")).toString(),
              QStringLiteral("3.2.1"));
    // The same version again shows nothing and leaves no guide window behind.
    EXPECT_FALSE(startup::showGuideOnce(&main, dir.path(), settings, QStringLiteral("3.2.1")));
    EXPECT_EQ(shownGuide(), nullptr);

    // A new version shows it again.
    ASSERT_TRUE(startup::showGuideOnce(&main, dir.path(), settings, QStringLiteral("3.3.0")));
    EXPECT_TRUE(clickThrough(shownGuide(), builtIn.size()));

    // A manifest placed beside the program shows (each click closes one
    // bubble) and is gone afterwards.
    ClientUtility::writeFile(dir.file(QStringLiteral("guides.json")), R"({"version":1,"guides":[
        {"id":1,"x":10,"y":10,"width":200,"height":80,"title":"One","content":"first","background":"40,40,40"},
        {"id":2,"x":10,"y":100,"width":200,"height":80,"title":"Two","content":"second",
         "placementTarget":"QPushButtonZoom","placementTargetOffsetX":-210,"placementTargetOffsetY":-90},
        {"id":3,"x":10,"y":200,"width":200,"height":80,"title":"Three","content":"third",
         "placementTarget":"NoSuchWidget","closePolicy":{"policy":1}}]})");
    // The placed file shows even though 3.3.0 was already shown, and it is deleted. All three
    // records become bubbles, including the one whose target names no widget.
    ASSERT_TRUE(startup::showGuideOnce(&main, dir.path(), settings, QStringLiteral("3.3.0")));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("guides.json"))));
    ASSERT_NE(shownGuide(), nullptr);
    EXPECT_EQ(shownGuide()->bubbleCount(), 3);
    EXPECT_TRUE(clickThrough(shownGuide(), 3));
    // With the file gone, the same version once more shows nothing.
    EXPECT_FALSE(startup::showGuideOnce(&main, dir.path(), settings, QStringLiteral("3.3.0")));
    EXPECT_EQ(shownGuide(), nullptr);
}

// Every text of the built-in guide is a key that both languages translate.
TEST(GuideWindow, BuiltInGuideIsTranslated) {
    QList<GuideRecord> builtIn;
    ASSERT_TRUE(GuideManifest::parse(ClientUtility::readFileBytes(QLatin1String(startup::kBuiltInGuide)), &builtIn));
    for (const char* file : {":/res/lang/vcam_zh_CN.qm", ":/res/lang/vcam_en_AM.qm"}) {
        QTranslator translator;
        ASSERT_TRUE(translator.load(QString::fromLatin1(file)));
        for (const GuideRecord& r : builtIn) {
            for (const QString& key : {r.title, r.content}) {
                // Titles and contents are keys in the GuideManifest context. An empty or unchanged
                // result means that file lacks the key.
                const QString text = translator.translate("GuideManifest", key.toUtf8().constData());
                EXPECT_FALSE(text.isEmpty()) << file << " " << qPrintable(key);
                EXPECT_NE(text, key) << file;
            }
        }
    }
}

TEST(CrashHandlerDeathTest, WritesAReportAndEndsWithTheSignal) {
    TempWorkDir dir;
    // "fast": the child is a fork of this process and writes into this
    // test's working directory.
    ::testing::FLAGS_gtest_death_test_style = "fast";
    struct Case {
        int sig;
        const char* name;
    };
    for (const Case c : {Case{SIGSEGV, "SIGSEGV"}, Case{SIGABRT, "SIGABRT"}}) {
        // The previous report is removed, so the checks below read only what this child wrote.
        QFile::remove(QStringLiteral("crash.dmp"));
        // The handler must write the report and then let the same signal end the child, so that
        // the exit status names it.
        EXPECT_EXIT(
            {
                platform::installCrashHandler();
                std::raise(c.sig);
            },
            ::testing::KilledBySignal(c.sig), "");
        // For example, SIGSEGV on Linux must appear as "signal: 11 (SIGSEGV)", followed by thread
        // and backtrace sections.
        const QByteArray report = ClientUtility::readFileBytes(QStringLiteral("crash.dmp"));
        EXPECT_TRUE(report.contains(QByteArray("signal: ") + QByteArray::number(c.sig) + " (" + c.name + ")"))
            << report.constData();
        EXPECT_TRUE(report.contains("thread: "));
        EXPECT_TRUE(report.contains("backtrace:\n"));
        struct stat st {};
        ASSERT_EQ(::stat("crash.dmp", &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);  // the report is the user's alone
    }
}

TEST(CrashHandlerDeathTest, APlantedLinkIsNotWrittenThrough) {
    TempWorkDir dir;
    ::testing::FLAGS_gtest_death_test_style = "fast";
    const QByteArray precious = "precious\n";
    {
        QFile victim(dir.file(QStringLiteral("victim")));
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
        victim.write(precious);
    }
    // crash.dmp is planted as a symbolic link to victim, so a handler writing through that name
    // would overwrite victim.
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("victim")), QStringLiteral("crash.dmp")));
    // The child must still die by the signal, printing this message on stderr instead of writing
    // the report.
    EXPECT_EXIT(
        {
            platform::installCrashHandler();
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "crash report not written: crash.dmp");
    QFile victim(dir.file(QStringLiteral("victim")));
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    // victim keeps its bytes, and the link is left in place rather than replaced by a report.
    EXPECT_EQ(victim.readAll(), precious);
    EXPECT_TRUE(QFileInfo(QStringLiteral("crash.dmp")).isSymLink());
}
