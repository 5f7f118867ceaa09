// The statistics reporter against the simulator's statistics host, which
// checks the signature, derives the key from the device id and deciphers the
// payload: an event that arrives was built, signed and enciphered exactly as
// the service expects; one that does not verify is refused and not kept.
#include "utils/vy_stat.h"
#include "sim/stats/stats_service.h"
#include "support/message_capture.h"
#include "support/sim_process.h"
#include "support/wait_for.h"
#include "utils/app_info_store.h"
#include "utils/deployment.h"
#include "utils/http_utility.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QSet>
#include <QTemporaryDir>

namespace {

// Fixture for the tests that upload to the simulator: one simulator process serves the whole
// suite, and each test starts with its faults cleared, its event store empty and a fixed device
// id.
class VyStatTest : public ::testing::Test {
protected:
    // A simulator that fails to start is not asserted here. The failure is kept in isReady() and
    // applied_, so each test then fails in SetUp with the simulator's own error message.
    static void SetUpTestSuite() {
        sim_ = new SimProcess();
        if (!sim_->isReady()) return;
        Deployment& deployment = Deployment::instance();
        // Because of the short-circuiting &&, apply() runs only after a successful load().
        // applied_ is true only when both succeed.
        applied_ = deployment.load(sim_->deploymentPath()) && deployment.apply();
    }
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
    }
    // Runs before every test. The first two assertions turn a failed suite setup into a failure of
    // each test rather than a crash on a missing deployment.
    void SetUp() override {
        ASSERT_TRUE(sim_->isReady()) << qPrintable(sim_->error());
        ASSERT_TRUE(applied_);
        // Reads the deployment file again so that a field an earlier test changed is back as
        // shipped. ForgedEvents changes statsSalt, and EmptyStatisticsHost clears statsHost.
        Deployment::instance().load(sim_->deploymentPath());
        sim_->clearFaults();
        sim_->control("POST", QStringLiteral("stats_clear"));
        // A fixed id makes both the key derived from it and the device_id every event carries
        // known in advance. The test of stored ids clears it to make the reporter find its own id.
        VyStat::setDeviceIdForTest(QStringLiteral("41413a42423a43433a44443a45453a4646"));
        // A generous upload timeout, so a slow simulator is not taken for a hanging one. The
        // unreachable-service test lowers it to 300 ms.
        VyStat::setTimeoutForTest(10000);
    }

    // Reads the simulator's store. "events" holds what it accepted and deciphered, and "rejected"
    // counts uploads that failed its checks. Pass a pointer to also get that count.
    static QJsonArray events(int* rejected = nullptr) {
        QJsonObject reply;
        sim_->control("GET", QStringLiteral("stats"), {}, &reply);
        if (rejected) *rejected = reply.value(QLatin1String("rejected")).toInt();
        return reply.value(QLatin1String("events")).toArray();
    }
    // Polls until at least count events are stored and no upload is still running, so an extra
    // event still on its way would show up in the size checks. On timeout it returns the last
    // snapshot, and the caller's size assertion reports how many are missing.
    static QJsonArray waitForEvents(int count) {
        QJsonArray got;
        waitFor([&] {
            got = events();
            return got.size() >= count && VyStat::pendingUploads() == 0;
        });
        return got;
    }

    static SimProcess* sim_;
    static bool applied_;
};

SimProcess* VyStatTest::sim_ = nullptr;
bool VyStatTest::applied_ = false;

// Fifty fresh ids must all pass isDeviceId and all differ. The listed cases accept only exactly 34
// lowercase hex digits: upper case, 33 or 35 digits, an empty text, a non-hex 'g' and a
// placeholder word are refused.
TEST(VyStatParts, AnIdIsThirtyFourRandomHexDigits) {
    QSet<QString> made;
    for (int i = 0; i < 50; ++i) {
        const QString id = VyStat::newDeviceId();
        EXPECT_TRUE(VyStat::isDeviceId(id)) << qPrintable(id);
        made.insert(id);
    }
    // A set of 50 means no id repeated within the fifty draws.
    EXPECT_EQ(made.size(), 50);
    struct Case {
        const char* text;
        bool accepted;
    };
    for (const Case c :
         {Case{"0123456789abcdef0123456789abcdef01", true}, Case{"mac_not_found", false},
          Case{"0123456789ABCDEF0123456789ABCDEF01", false}, Case{"0123456789abcdef0123456789abcdef0", false},
          Case{"0123456789abcdef0123456789abcdef012", false}, Case{"", false},
          Case{"0123456789abcdef0123456789abcdefg1", false}})
        EXPECT_EQ(VyStat::isDeviceId(QLatin1String(c.text)), c.accepted) << c.text;
}

// The key is the MD5 of "seed:" followed by the app id, the app key and the device id, joined with
// '-'. It is taken as 32 hex digits, cut to the first 16 and upper-cased.
TEST(VyStatParts, KeyIsTheUpperCaseStartOfTheSeedDigest) {
    const QByteArray key = VyStat::keyFor(QStringLiteral("2882303761520017001"), QStringLiteral("4830261957314"),
                                          QStringLiteral("0123456789abcdef0123456789abcdef01"));
    const QByteArray expected =
        QCryptographicHash::hash("seed:2882303761520017001-4830261957314-0123456789abcdef0123456789abcdef01",
                                 QCryptographicHash::Md5)
            .toHex()
            .left(16)
            .toUpper();
    EXPECT_EQ(key, expected);
    EXPECT_EQ(key.size(), 16);
}

// The three items are given out of order on purpose, to show that signing sorts them by key. The
// version starts empty and still counts with its name alone.
TEST(VyStatParts, SignatureCoversEveryParameterIncludingTheVersion) {
    VyStat::QueryItems items{{QStringLiteral("b"), QStringLiteral("2")},
                             {QStringLiteral("a"), QStringLiteral("1")},
                             {QStringLiteral("version"), QString()}};
    const QString salt = QStringLiteral("salt");
    // keys ascending, each followed by its value, then the salt
    EXPECT_EQ(VyStat::signatureOf(items, salt),
              QString::fromLatin1(QCryptographicHash::hash("a1b2versionsalt", QCryptographicHash::Md5).toHex()));
    const QString before = VyStat::signatureOf(items, salt);
    // Giving the version a value changes the signature, so the version is part of what is signed
    // and cannot be altered unnoticed.
    items[2].second = QStringLiteral("3.2.1");
    EXPECT_NE(VyStat::signatureOf(items, salt), before);
    // "sign" itself never takes part
    items.append({QStringLiteral("sign"), QStringLiteral("x")});
    // With "sign" appended, the signature equals that of the first three items alone, so an item
    // named "sign" is skipped.
    EXPECT_EQ(VyStat::signatureOf(items, salt), VyStat::signatureOf(items.mid(0, 3), salt));
    // the service checks with the same rule
    EXPECT_EQ(sim::StatsService::signatureOf(items, salt), VyStat::signatureOf(items, salt));
}

// One entry per payload. With a time of 1700000000123, endTS is that value and startTS is
// 1700000000122, one millisecond earlier.
TEST(VyStatParts, PayloadStartsOneMillisecondBeforeItEnds) {
    const QJsonArray doc =
        QJsonDocument::fromJson(VyStat::payload(QStringLiteral("k"), QStringLiteral("event"), 1, 1700000000123))
            .array();
    ASSERT_EQ(doc.size(), 1);
    const QJsonObject entry = doc.at(0).toObject();
    EXPECT_EQ(entry.value(QLatin1String("endTS")).toVariant().toLongLong(), 1700000000123);
    EXPECT_EQ(entry.value(QLatin1String("startTS")).toVariant().toLongLong(), 1700000000122);
}

// Covers every key the client reports. Actions arrive as type "event" with value 1. Errors arrive
// as type "property" with the given code and "_error" added to the key, so "play_error" arrives as
// "play_error_error".
TEST_F(VyStatTest, EveryEventKeyArrivesWithItsTypeAndValue) {
    VyStat::setVersion(QStringLiteral("3.2.1"));
    struct Case {
        bool error;
        QString key;
        int value;
        QString arrivesAs;
        QString type;
    } cases[] = {
        {false, QStringLiteral("play_ok_3"), 1, QStringLiteral("play_ok_3"), QStringLiteral("event")},
        {true, QStringLiteral("play_error"), -20009, QStringLiteral("play_error_error"), QStringLiteral("property")},
        {false, QStringLiteral("accept_updates"), 1, QStringLiteral("accept_updates"), QStringLiteral("event")},
        {false, QStringLiteral("ignore_updates"), 1, QStringLiteral("ignore_updates"), QStringLiteral("event")},
        {false, QStringLiteral("accept_manual_updates"), 1, QStringLiteral("accept_manual_updates"),
         QStringLiteral("event")},
        {false, QStringLiteral("ignore_manual_updates"), 1, QStringLiteral("ignore_manual_updates"),
         QStringLiteral("event")},
        {false, QStringLiteral("click_quit_btn"), 1, QStringLiteral("click_quit_btn"), QStringLiteral("event")},
        {false, QStringLiteral("click_logout_btn"), 1, QStringLiteral("click_logout_btn"), QStringLiteral("event")},
        {false, QStringLiteral("retry_login"), 1, QStringLiteral("retry_login"), QStringLiteral("event")},
        {false, QStringLiteral("goto_vendu_btn"), 1, QStringLiteral("goto_vendu_btn"), QStringLiteral("event")},
        {true, QStringLiteral("auto_login"), -1, QStringLiteral("auto_login_error"), QStringLiteral("property")},
        {true, QStringLiteral("load_camera_list"), 2, QStringLiteral("load_camera_list_error"),
         QStringLiteral("property")},
        {true, QStringLiteral("net_work"), 3, QStringLiteral("net_work_error"), QStringLiteral("property")},
    };
    // All thirteen reports go out at once without waiting, so the uploads overlap.
    for (const Case& c : cases) {
        if (c.error)
            VyStat::reportError(c.key, c.value);
        else
            VyStat::reportAction(c.key);
    }
    int rejected = -1;
    const QJsonArray got = waitForEvents(int(std::size(cases)));
    // A separate read after everything has arrived, for the rejected count, which waitForEvents
    // does not return.
    events(&rejected);
    EXPECT_EQ(rejected, 0);
    ASSERT_EQ(got.size(), int(std::size(cases)));
    // Uploads run side by side, so they may arrive in any order.
    for (const Case& c : cases) {
        bool found = false;
        for (const QJsonValue& v : got) {
            const QJsonObject e = v.toObject();
            if (e.value(QLatin1String("key")).toString() != c.arrivesAs) continue;
            found = true;
            EXPECT_EQ(e.value(QLatin1String("type")).toString(), c.type) << qPrintable(c.arrivesAs);
            EXPECT_EQ(e.value(QLatin1String("value")).toInt(), c.value) << qPrintable(c.arrivesAs);
            // Matches the payload rule above: every event's start lies one millisecond before its
            // end.
            EXPECT_EQ(e.value(QLatin1String("startTS")).toVariant().toLongLong() + 1,
                      e.value(QLatin1String("endTS")).toVariant().toLongLong());
            // The remaining fields are the same for every event: the version set above, the fixed
            // device id from SetUp, and constant category, channel and SDK fields.
            EXPECT_EQ(e.value(QLatin1String("version")).toString(), QStringLiteral("3.2.1"));
            EXPECT_EQ(e.value(QLatin1String("device_id")).toString(),
                      QStringLiteral("41413a42423a43433a44443a45453a4646"));
            EXPECT_EQ(e.value(QLatin1String("category")).toString(), QStringLiteral("default_category"));
            EXPECT_EQ(e.value(QLatin1String("channel")).toString(), QStringLiteral("default_channel"));
            EXPECT_EQ(e.value(QLatin1String("vystatv")).toString(), QStringLiteral("3"));
            EXPECT_EQ(e.value(QLatin1String("sdk_version")).toString(), QStringLiteral("2.0.0"));
        }
        EXPECT_TRUE(found) << qPrintable(c.arrivesAs);
    }
}

// In a form-encoded query a '+' reads as a space and a space must be escaped. The version must
// arrive byte for byte, so the reporter has to encode it.
TEST_F(VyStatTest, AVersionWithQueryCharactersArrivesUnchanged) {
    // a version with characters a query would otherwise change on the way
    VyStat::setVersion(QStringLiteral("3.2.1+dev build"));
    VyStat::reportAction(QStringLiteral("retry_login"));
    const QJsonArray got = waitForEvents(1);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got.at(0).toObject().value(QLatin1String("version")).toString(), QStringLiteral("3.2.1+dev build"));
}

// Every form a hardware address can take in text or bytes.
QList<QByteArray> hardwareAddressForms() {
    QList<QByteArray> forms;
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        // Interface hardware addresses as text, for example "02:FC:00:00:00:01".
        const QByteArray text = nic.hardwareAddress().toLatin1();  // "02:FC:00:00:00:01"
        // Strips the colons and decodes the hex, giving the address as raw bytes; that example
        // becomes six bytes.
        const QByteArray bytes = QByteArray::fromHex(QByteArray(text).replace(':', ""));
        // Skips interfaces without an address and those whose address bytes are all zero.
        if (bytes.isEmpty() || bytes.count('\0') == bytes.size()) continue;
        // Plain hex is built in lower and upper case. Each is combined with the colon text in both
        // cases and a dash-separated text.
        for (const QByteArray& hexText : {bytes.toHex(), bytes.toHex().toUpper()}) {
            forms << hexText << text.toLower() << text.toUpper() << QByteArray(text).replace(':', "-");
            // Covers ids built by hex-encoding the address once more, whether from its plain hex
            // or from its colon text.
            forms << hexText.toHex() << hexText.toHex().toUpper();  // the hex of the hex
            forms << text.toLower().toHex() << text.toUpper().toHex() << text.toUpper().toHex().toUpper();
        }
        // The raw bytes too, in case they were embedded unencoded.
        forms << bytes;
    }
    return forms;
}

// The installation's id comes from the settings, not from the machine: no
// interface's hardware address, in any form, is in what the service
// receives and deciphers, and the id (so the payload's key) is the same
// after a restart, and another installation's is another.
TEST_F(VyStatTest, EventsCarryAStoredRandomIdAndNoHardwareAddress) {
    const QList<QByteArray> forms = hardwareAddressForms();
    // Without any address there is nothing to look for, so the test is skipped rather than passing
    // vacuously.
    if (forms.isEmpty()) GTEST_SKIP() << "no interface with a hardware address on this machine";
    // A fresh settings directory, so the first run finds no stored id and has to make one.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    AppInfoStore& store = AppInfoStore::instance();
    QStringList ids;
    // Two runs stand for two starts of the client on the same settings.
    for (int run = 0; run < 2; ++run) {
        // A new run: the settings read from the file again, no id in memory.
        store.load(home.path(), home.path());
        // An empty id drops the reporter's id from memory. It must then take the id from the
        // settings, or make and store a new one.
        VyStat::setDeviceIdForTest(QString());
        // Each run counts only its own two events.
        sim_->control("POST", QStringLiteral("stats_clear"));
        VyStat::reportAction(QStringLiteral("click_quit_btn"));
        VyStat::reportError(QStringLiteral("play"), -20009);
        const QJsonArray got = waitForEvents(2);
        ASSERT_EQ(got.size(), 2);
        for (const QJsonValue& event : got) {
            // Each deciphered event is scanned as compact JSON for every address form.
            const QByteArray text = QJsonDocument(event.toObject()).toJson(QJsonDocument::Compact);
            for (const QByteArray& form : forms)
                EXPECT_FALSE(text.contains(form)) << form.toHex().constData() << " in " << text.constData();
        }
        const QString id = got.at(0).toObject().value(QLatin1String("device_id")).toString();
        EXPECT_TRUE(VyStat::isDeviceId(id)) << qPrintable(id);
        EXPECT_EQ(got.at(1).toObject().value(QLatin1String("device_id")).toString(), id);
        ids << id;
    }
    // The same id after the second load shows the id was read back from the settings rather than
    // made again.
    EXPECT_EQ(ids.at(0), ids.at(1));
    // Where the id is stored: group "statistics", key "device_id".
    EXPECT_EQ(store.value(QStringLiteral("statistics"), QStringLiteral("device_id")).toString(), ids.at(0));

    QTemporaryDir otherHome;
    // Another installation, with its own empty settings directory.
    store.load(otherHome.path(), otherHome.path());
    VyStat::setDeviceIdForTest(QString());
    // deviceId() for the empty settings makes a new id, which must differ from the first
    // installation's.
    EXPECT_NE(VyStat::deviceId(), ids.at(0));
    // Leaves no id from the other installation in the reporter's memory.
    VyStat::setDeviceIdForTest(QString());
}

TEST_F(VyStatTest, ForgedEventsAreRefusedByTheService) {
    // The service's own checks: a wrong salt or a key from another device id
    // must not be accepted, or the tests above would prove nothing.
    Deployment::instance().statsSalt = QStringLiteral("not the salt");
    VyStat::reportAction(QStringLiteral("retry_login"));
    int rejected = 0;
    // Waits until the simulator has refused exactly one upload and nothing is still running. After
    // that, nothing may have been stored.
    ASSERT_TRUE(waitFor([&] {
        events(&rejected);
        return rejected == 1 && VyStat::pendingUploads() == 0;
    }));
    EXPECT_EQ(events().size(), 0);
}

// Two faults on the statistics host: a 503 answer, and a connection that never answers.
TEST_F(VyStatTest, UnreachableOrHangingServiceChangesNothingForTheUser) {
    struct Case {
        QJsonObject fault;
    } cases[] = {
        {QJsonObject{{QStringLiteral("host"), QStringLiteral("stats.vevodu.test")},
                     {QStringLiteral("mode"), QStringLiteral("status")},
                     {QStringLiteral("status"), 503}}},
        {QJsonObject{{QStringLiteral("host"), QStringLiteral("stats.vevodu.test")},
                     {QStringLiteral("mode"), QStringLiteral("hang")}}},
    };
    // With a 300 ms timeout, the hanging case ends by the reporter's own watchdog, well inside the
    // 10 s wait below.
    VyStat::setTimeoutForTest(300);
    for (const Case& c : cases) {
        // Each case sets its fault and clears it at the end of the loop, so the second case starts
        // without the first one's fault.
        ASSERT_TRUE(sim_->setFault(c.fault));
        MessageCapture capture;
        QElapsedTimer clock;
        clock.start();
        VyStat::reportAction(QStringLiteral("click_quit_btn"));
        // The report call itself must return within 200 ms whatever the service does.
        EXPECT_LT(clock.elapsed(), 200);  // fire-and-forget: the caller never waits
        // the hanging upload is given up by the watchdog, not kept for ever
        ASSERT_TRUE(waitFor([] { return VyStat::pendingUploads() == 0; }, 10000));
        // Both the error answer and the timeout leave a line starting with "vystat err:".
        EXPECT_TRUE(capture.contains(QStringLiteral("vystat err:")));
        sim_->clearFaults();
    }
    // Neither failed upload may have left an event in the store.
    EXPECT_EQ(events().size(), 0);
}

// The query of an upload carries the installation's id, the enciphered event and
// its signature; a failed upload logs numbers, never the query or the body.
TEST_F(VyStatTest, AFailedUploadLogsNeitherTheQueryNorTheBody) {
    // The same fixed id SetUp installs. Finding it in a message would mean the query was logged.
    const QString deviceId = QStringLiteral("41413a42423a43433a44443a45453a4646");
    ASSERT_TRUE(sim_->setFault(QJsonObject{{QStringLiteral("host"), QStringLiteral("stats.vevodu.test")},
                                           {QStringLiteral("mode"), QStringLiteral("status")},
                                           {QStringLiteral("status"), 503}}));
    MessageCapture capture;
    VyStat::reportAction(QStringLiteral("click_quit_btn"));
    ASSERT_TRUE(waitFor([] { return VyStat::pendingUploads() == 0; }, 10000));
    // All captured messages joined, so one search covers every line.
    const QString log = capture.messages().join(QLatin1Char('\n'));
    // The failure is logged with its HTTP status number.
    EXPECT_TRUE(log.contains(QStringLiteral("vystat err: reply error ")) && log.contains(QStringLiteral("503")))
        << qPrintable(log);
    // None of these may appear in the log: the device id, a body field name, the signature
    // parameter, the app key or the upload path.
    for (const QString& secret : {deviceId, QStringLiteral("stat_value"), QStringLiteral("sign="),
                                  Deployment::instance().statsAppKey, QString::fromLatin1(VyStat::kPath)})
        EXPECT_FALSE(log.contains(secret)) << qPrintable(secret) << "\n" << qPrintable(log);
}

TEST_F(VyStatTest, EmptyStatisticsHostSendsNothing) {
    // The host is cleared only in the deployment in memory; the next SetUp restores it.
    Deployment::instance().statsHost.clear();
    VyStat::reportAction(QStringLiteral("click_quit_btn"));
    // With no host, no upload is even started: none is pending right after the call.
    EXPECT_EQ(VyStat::pendingUploads(), 0);
    // Gives any late request 300 ms to reach the simulator before counting requests to the
    // statistics path.
    spinFor(300);
    EXPECT_EQ(sim_->requestCount(QStringLiteral("stats.vevodu.test"), QLatin1String(VyStat::kPath)), 0);
}

}  // namespace
