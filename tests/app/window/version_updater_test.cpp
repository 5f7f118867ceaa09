// The version check: when the settings ask for a request, what a reply from
// the simulator's update host leaves in the settings, which prompt it leads
// to, and that only a web address is ever opened.
#include "app/window/version_updater.h"
#include "support/message_capture.h"
#include "support/sim_process.h"
#include "support/wait_for.h"
#include "utils/app_info_store.h"
#include "utils/deployment.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>

namespace {

const QString kGroup = QStringLiteral("updater");
const QDateTime kNow = QDateTime(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC);

class VersionUpdaterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sim_ = new SimProcess(QStringList{QStringLiteral("--no-cameras")});
        if (sim_->isReady())
            applied_ = Deployment::instance().load(sim_->deploymentPath()) && Deployment::instance().apply();
    }
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(sim_->isReady()) << qPrintable(sim_->error());
        ASSERT_TRUE(applied_);
        ASSERT_TRUE(dir_.isValid());
        AppInfoStore::instance().load(dir_.path(), dir_.path());
        for (const char* key : {"check_time", "version", "update_policy", "url"})
            AppInfoStore::instance().remove(kGroup, QLatin1String(key));
        AppInfoStore::instance().remove(QStringLiteral("settings"), QStringLiteral("update_days"));
        VersionUpdater::setClockForTest([] { return kNow; });
        VersionUpdater::setUrlOpenerForTest([this](const QUrl& url) {
            opened_ << url;
            return true;
        });
        VersionUpdater::setTimeoutForTest(10000);
        sim_->clearFaults();
    }

    // Runs a check and waits for its end; true when it answered.
    static bool check(VersionUpdater& updater) {
        QSignalSpy finished(&updater, &VersionUpdater::checkFinished);
        updater.checkNow();
        if (!waitFor([&] { return finished.count() == 1; })) return false;
        return finished.at(0).at(0).toBool();
    }
    static void offer(const QJsonObject& arguments) {
        ASSERT_EQ(sim_->control("POST", QStringLiteral("update"), arguments), 200);
    }

    static SimProcess* sim_;
    static bool applied_;
    QTemporaryDir dir_;
    QList<QUrl> opened_;
};

SimProcess* VersionUpdaterTest::sim_ = nullptr;
bool VersionUpdaterTest::applied_ = false;

TEST(VersionUpdaterParts, VersionTextKeepsAtMostThreeNumbers) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {{"1.2.3.4", "1.2.3"},     {"1.2.3", "1.2.3"}, {"2.0", "2.0"},
                 {" 4.5.6.7.8 ", "4.5.6"}, {"", ""},           {"x", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(VersionUpdater::cutToThree(QLatin1String(c.text)).toString(), QLatin1String(c.expected)) << c.text;
}

TEST(VersionUpdaterParts, PolicyComesFromTheReplyOrFromHowFarAheadItIs) {
    const QVersionNumber local(3, 2, 1);
    const struct {
        QJsonObject latest;
        QVersionNumber version;
        VersionUpdater::PromptPolicy expected;
    } cases[] = {
        {{{QStringLiteral("policy"), 0}}, QVersionNumber(9, 0, 0), VersionUpdater::NoPrompt},
        {{{QStringLiteral("policy"), QStringLiteral("2")}}, QVersionNumber(3, 2, 2), VersionUpdater::PromptAtStart},
        {{{QStringLiteral("policy"), 7}}, QVersionNumber(3, 2, 2), VersionUpdater::PromptInMenu},
        {{}, QVersionNumber(3, 3, 0), VersionUpdater::PromptAtStart},
        {{}, QVersionNumber(4, 0, 0), VersionUpdater::PromptAtStart},
        {{}, QVersionNumber(3, 2, 9), VersionUpdater::PromptInMenu},
    };
    for (const auto& c : cases) EXPECT_EQ(VersionUpdater::policyOf(c.latest, c.version, local), c.expected);
}

TEST_F(VersionUpdaterTest, SettingsDecideWhetherToAsk) {
    struct Case {
        const char* name;
        int updateDays;
        int daysAgo;  // -1: never checked
        bool versionStored;
        bool urlStored;
        bool asks;
        const char* line;
    } cases[] = {
        {"3 days, 2 passed, all stored", 3, 2, true, true, false, nullptr},
        {"first run", 1, -1, false, false, true, "first time to check version."},
        {"days reached", 3, 3, true, true, true, "3 days passed, and check version."},
        {"version missing", 3, 2, false, true, true, " version still not got, and check again."},
        {"address missing", 3, 2, true, false, true, "version url is empty, and check again."},
    };
    AppInfoStore& store = AppInfoStore::instance();
    for (const Case& c : cases) {
        store.setValue(QStringLiteral("settings"), QStringLiteral("update_days"), c.updateDays);
        if (c.daysAgo >= 0)
            store.setValue(kGroup, QStringLiteral("check_time"), kNow.addDays(-c.daysAgo).toString(Qt::ISODate));
        else
            store.remove(kGroup, QStringLiteral("check_time"));
        if (c.versionStored)
            store.setValue(kGroup, QStringLiteral("version"), QStringLiteral("3.2.1"));
        else
            store.remove(kGroup, QStringLiteral("version"));
        if (c.urlStored)
            store.setValue(kGroup, QStringLiteral("url"), QStringLiteral("https://update.vevodu.test/x"));
        else
            store.remove(kGroup, QStringLiteral("url"));

        MessageCapture capture;
        VersionUpdater updater;
        updater.loadAndCheck();
        EXPECT_EQ(updater.requestsMade(), c.asks ? 1 : 0) << c.name;
        if (c.line) {
            EXPECT_TRUE(capture.contains(QLatin1String(c.line))) << c.name;
        }
        waitFor([] { return false; }, 0);
    }
}

TEST_F(VersionUpdaterTest, NewerVersionWithPolicyTwoIsOfferedAtStartAndOpensItsAddress) {
    offer({{QStringLiteral("version"), QStringLiteral("9.1.2.345")},
           {QStringLiteral("policy"), 2},
           {QStringLiteral("filename"), QStringLiteral("ULOCamera-9.1.2.tar.gz")},
           {QStringLiteral("mirrors"), QJsonArray{QStringLiteral("https://update.vevodu.test/download/")}}});
    {
        VersionUpdater updater;
        updater.setLocalVersionForTest(QVersionNumber(3, 2, 1));
        ASSERT_TRUE(check(updater));
        EXPECT_EQ(updater.netVersion(), QVersionNumber(9, 1, 2));
        EXPECT_TRUE(updater.shouldPromptAtStart());
        EXPECT_EQ(updater.newerVersionText(), QStringLiteral("current_version:3.2.1, new version:9.1.2, update it?"));
    }
    // The next start decides from what the check stored.
    AppInfoStore& store = AppInfoStore::instance();
    EXPECT_EQ(store.value(kGroup, QStringLiteral("version")).toString(), QStringLiteral("9.1.2"));
    EXPECT_EQ(store.value(kGroup, QStringLiteral("update_policy")).toInt(), 2);
    EXPECT_EQ(store.value(kGroup, QStringLiteral("check_time")).toString(), kNow.toString(Qt::ISODate));
    VersionUpdater next;
    next.setLocalVersionForTest(QVersionNumber(3, 2, 1));
    next.loadAndCheck();
    EXPECT_EQ(next.requestsMade(), 0);
    EXPECT_TRUE(next.shouldPromptAtStart());
    ASSERT_TRUE(next.openDownloadUrl());
    ASSERT_EQ(opened_.size(), 1);
    EXPECT_EQ(opened_.at(0), QUrl(QStringLiteral("https://update.vevodu.test/download/ULOCamera-9.1.2.tar.gz")));
}

TEST_F(VersionUpdaterTest, SameVersionIsAlreadyLatest) {
    offer({{QStringLiteral("version"), QStringLiteral("3.2.1")}, {QStringLiteral("policy"), 2}});
    VersionUpdater updater;
    updater.setLocalVersionForTest(QVersionNumber(3, 2, 1));
    ASSERT_TRUE(check(updater));
    EXPECT_FALSE(updater.hasNewerVersion());
    EXPECT_FALSE(updater.shouldPromptAtStart());
    EXPECT_EQ(updater.latestVersionText(), QStringLiteral("current_version:3.2.1, already latest"));
}

// The installer is fetched from the download address: on plain http anyone
// on the path could swap it. Whether the address comes from the service or
// from what an earlier run stored, only https is opened or shown.
TEST_F(VersionUpdaterTest, OnlyHttpsAddressesAreOpened) {
    const char* const refused[] = {"http://update.vevodu.test/download/", "file:///etc/", "javascript:alert(1)//",
                                   "smb://host/share/", "/relative/"};
    for (const char* mirror : refused) {
        offer({{QStringLiteral("version"), QStringLiteral("9.0.0")},
               {QStringLiteral("filename"), QStringLiteral("setup.sh")},
               {QStringLiteral("mirrors"), QJsonArray{QLatin1String(mirror)}}});
        VersionUpdater updater;
        ASSERT_TRUE(check(updater)) << mirror;
        EXPECT_FALSE(updater.openDownloadUrl()) << mirror;
        EXPECT_TRUE(updater.downloadHostText().isEmpty()) << mirror;
    }
    // Stored by an earlier run (or edited in the settings file).
    AppInfoStore& store = AppInfoStore::instance();
    store.setValue(kGroup, QStringLiteral("check_time"), kNow.toString(Qt::ISODate));
    store.setValue(kGroup, QStringLiteral("version"), QStringLiteral("9.0.0"));
    store.setValue(kGroup, QStringLiteral("update_policy"), 2);
    store.setValue(kGroup, QStringLiteral("url"), QStringLiteral("http://update.vevodu.test/download/setup.sh"));
    VersionUpdater stored;
    stored.setLocalVersionForTest(QVersionNumber(3, 2, 1));
    stored.loadAndCheck();
    EXPECT_EQ(stored.requestsMade(), 1);  // as if no address were stored
    EXPECT_FALSE(stored.shouldPromptAtStart());
    EXPECT_FALSE(stored.openDownloadUrl());
    EXPECT_TRUE(opened_.isEmpty());
}

// The prompt names the host the OK button's address goes to, on its own:
// an address whose host a reader could take for another (user info, a
// look-alike letter, its "xn--" form, an IP literal, another port) is
// neither shown nor opened, and what is shown is the host that is opened.
TEST_F(VersionUpdaterTest, ThePromptShowsTheHostThatIsOpened) {
    struct Case {
        const char* mirror;
        const char* filename;
        const char* shown;   // empty: the address is refused
        const char* opened;  // what the browser is given
    };
    const Case cases[] = {
        {"https://update.vevodu.test/download/", "ULOCamera-9.0.0.tar.gz", "update.vevodu.test",
         "https://update.vevodu.test/download/ULOCamera-9.0.0.tar.gz"},
        {"https://Update.VEVODU.test/download/", "x.deb", "update.vevodu.test",
         "https://update.vevodu.test/download/x.deb"},
        {"https://update.vevodu.test:443/download/", "x.deb", "update.vevodu.test",
         "https://update.vevodu.test:443/download/x.deb"},
        {"https://update.vevodu.test/download/", "%3Cb%3Ex%3C/b%3E&amp;.tar.gz", "update.vevodu.test",
         "https://update.vevodu.test/download/%3Cb%3Ex%3C/b%3E&amp;.tar.gz"},
        {"https://update.vevodu.test/download/", "<b>x</b>.tar.gz", "", ""},
        // user info: the real host is the one after "@"
        {"https://update.vevodu.test@evil.vevodu.test/", "x.deb", "", ""},
        {"https://user:secret@update.vevodu.test/", "x.deb", "", ""},
        {"https://@update.vevodu.test/", "x.deb", "", ""},
        {"https://update.vevodu.test%40evil.vevodu.test/", "x.deb", "", ""},
        {"https://update.vevodu.test\\@evil.vevodu.test/", "x.deb", "", ""},
        // look-alikes: Cyrillic "а", full-width letters, an ideographic full
        // stop, and the ASCII form of an internationalised name
        {"https://upd\u0430te.vevodu.test/", "x.deb", "", ""},
        {"https://\uff55\uff50\uff44\uff41\uff54\uff45.vevodu.test/", "x.deb", "", ""},
        {"https://update.vevodu.test\u3002evil.test/", "x.deb", "", ""},
        {"https://xn--updte-4ve.vevodu.test/", "x.deb", "", ""},
        // other ports, IP literals, names that are no DNS name
        {"https://update.vevodu.test:8443/", "x.deb", "", ""},
        {"https://127.0.0.1/", "x.deb", "", ""},
        {"https://2130706433/", "x.deb", "", ""},
        {"https://[::1]/", "x.deb", "", ""},
        {"https://localhost/", "x.deb", "", ""},
        {"https://update.vevodu.test./", "x.deb", "", ""},
        {"https://-update.vevodu.test/", "x.deb", "", ""},
        // not https
        {"http://update.vevodu.test/", "x.deb", "", ""},
        {"HTTPS:update.vevodu.test/", "x.deb", "", ""},
    };
    for (const Case& c : cases) {
        offer({{QStringLiteral("version"), QStringLiteral("9.0.0")},
               {QStringLiteral("policy"), 2},
               {QStringLiteral("filename"), QLatin1String(c.filename)},
               {QStringLiteral("mirrors"), QJsonArray{QString::fromUtf8(c.mirror)}}});
        opened_.clear();
        VersionUpdater updater;
        updater.setLocalVersionForTest(QVersionNumber(3, 2, 1));
        ASSERT_TRUE(check(updater)) << c.mirror;
        const QString shown = updater.downloadHostText();
        EXPECT_EQ(shown, QLatin1String(c.shown)) << c.mirror;
        EXPECT_EQ(updater.shouldPromptAtStart(), !shown.isEmpty()) << c.mirror;
        EXPECT_EQ(updater.openDownloadUrl(), !shown.isEmpty()) << c.mirror;
        if (shown.isEmpty()) {
            EXPECT_TRUE(opened_.isEmpty()) << c.mirror;
            continue;
        }
        ASSERT_EQ(opened_.size(), 1) << c.mirror;
        EXPECT_EQ(QString::fromLatin1(opened_.at(0).toEncoded()), QLatin1String(c.opened)) << c.mirror;
        EXPECT_EQ(opened_.at(0).host(), shown) << c.mirror;
        EXPECT_TRUE(opened_.at(0).userInfo().isEmpty()) << c.mirror;
    }
}

TEST_F(VersionUpdaterTest, FailedOrHangingCheckStoresNothing) {
    VersionUpdater::setTimeoutForTest(300);
    const QJsonObject faults[] = {
        {{QStringLiteral("host"), QStringLiteral("update.vevodu.test")},
         {QStringLiteral("mode"), QStringLiteral("status")},
         {QStringLiteral("status"), 500}},
        {{QStringLiteral("host"), QStringLiteral("update.vevodu.test")},
         {QStringLiteral("mode"), QStringLiteral("garbage")}},
        {{QStringLiteral("host"), QStringLiteral("update.vevodu.test")},
         {QStringLiteral("mode"), QStringLiteral("hang")}},
    };
    for (const QJsonObject& fault : faults) {
        ASSERT_TRUE(sim_->setFault(fault));
        VersionUpdater updater;
        EXPECT_FALSE(check(updater)) << qPrintable(fault.value(QLatin1String("mode")).toString());
        EXPECT_TRUE(AppInfoStore::instance().value(kGroup, QStringLiteral("version")).toString().isEmpty());
        EXPECT_TRUE(AppInfoStore::instance().value(kGroup, QStringLiteral("url")).toString().isEmpty());
        sim_->clearFaults();
    }
}

}  // namespace
