// The cached account record in a real Secret Service: gnome-keyring on a
// private D-Bus session bus started by the test.
#include "vyaccount/credential_store.h"
#include "camera/cloud/vyot_api.h"
#include "page_sign_in.h"
#include "private_keyring.h"
#include "support/message_capture.h"
#include "support/scoped_timings.h"
#include "support/sim_process.h"
#include "support/temp_work_dir.h"
#include "support/wait_for.h"
#include "utils/client_config.h"
#include "utils/deployment.h"
#include "vyaccount/vy_account.h"

#include <QDirIterator>
#include <QEventLoop>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include <signal.h>

namespace {

const QString kKey = QStringLiteral("account");

// Whether any file below dir holds the bytes.
bool anyFileHolds(const QString& dir, const QByteArray& bytes) {
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(bytes)) return true;
    }
    return false;
}

const QJsonObject kRecord{{QStringLiteral("name"), QStringLiteral("Demo User")},
                          {QStringLiteral("uid"), QStringLiteral("1620000001")},
                          {QStringLiteral("pass_token"), QStringLiteral("pt-logout-7c6b5a49")},
                          {QStringLiteral("user_icon"), QString()}};

// What the keyring itself holds for key, past the store's own rules: the
// record's text, empty when there is none.
QString inKeyring(const QString& key) {
    QString text;
    bool answered = false;
    CredentialStore::desktopKeyring()(CredentialStore::Operation::Read, key, QString(),
                                      [&](bool ok, const QString& t, const QString&) {
                                          if (ok) text = t;
                                          answered = true;
                                      });
    waitFor([&] { return answered; }, 10000);
    return text;
}

// A request held back by a stand-in keyring, answered when the test says.
struct Held {
    CredentialStore::Operation op;
    QString key;
    QString text;
    CredentialStore::Answer answer;
};

// Puts the default keyring and the answer bound back, whatever the test did.
struct KeyringReset {
    ~KeyringReset() {
        CredentialStore::setKeyringForTest(nullptr);
        CredentialStore::setAnswerTimeoutMsForTest(0);
    }
};

}  // namespace

class CredentialStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        keyring_ = new PrivateKeyring();
        ASSERT_TRUE(keyring_->isReady()) << qPrintable(keyring_->error());
    }
    static void TearDownTestSuite() {
        delete keyring_;
        keyring_ = nullptr;
    }
    static PrivateKeyring* keyring_;
};

PrivateKeyring* CredentialStoreTest::keyring_ = nullptr;

TEST_F(CredentialStoreTest, StoreRestoreReplaceRemove) {
    TempWorkDir work;
    const QJsonObject first{{QStringLiteral("name"), QStringLiteral("Demo User")},
                            {QStringLiteral("uid"), QStringLiteral("1620000001")},
                            {QStringLiteral("pass_token"), QStringLiteral("pt-first-9f8e7d6c5b4a")},
                            {QStringLiteral("user_icon"), QString()}};
    QJsonObject second = first;
    second.insert(QStringLiteral("pass_token"), QStringLiteral("pt-second-0a1b2c3d4e5f"));

    ASSERT_TRUE(CredentialStore::store(kKey, first));
    QJsonObject restored;
    ASSERT_TRUE(CredentialStore::restore(kKey, &restored));
    EXPECT_EQ(restored, first);

    ASSERT_TRUE(CredentialStore::store(kKey, second));
    ASSERT_TRUE(CredentialStore::restore(kKey, &restored));
    EXPECT_EQ(restored, second);

    // The keyring keeps it encrypted, and nothing went to a file of ours.
    EXPECT_FALSE(anyFileHolds(keyring_->dataDir(), "pt-second-0a1b2c3d4e5f"));
    EXPECT_FALSE(anyFileHolds(work.path(), "pt-second"));

    MessageCapture messages;
    ASSERT_TRUE(CredentialStore::remove(kKey));
    QJsonObject gone;
    EXPECT_FALSE(CredentialStore::restore(kKey, &gone));
    EXPECT_TRUE(gone.isEmpty());
    EXPECT_TRUE(messages.contains(QStringLiteral("Restoring failed:")));
}

// A page sign-in cached at the end of one run signs the next run in without
// the page, and the token it gets works with the cloud.
TEST_F(CredentialStoreTest, NextStartSignsInFromTheCache) {
    TempWorkDir work;
    SimProcess sim({QStringLiteral("--no-cameras")});
    ASSERT_TRUE(sim.isReady()) << qPrintable(sim.error());
    ASSERT_TRUE(Deployment::instance().load(sim.deploymentPath()));
    ASSERT_TRUE(Deployment::instance().apply());
    ScopedTimings timings(ScopedTimings::Config::Reset);
    ClientConfig::instance().init();

    const PageCookies cookies = signInOnPage(QStringLiteral("demo@vevodu.test"), QStringLiteral("ulo-demo-2026"));
    ASSERT_TRUE(cookies.ok());
    {
        VyAccount first;
        QSignalSpy card(&first, &VyAccount::userCardGot);
        QMetaObject::invokeMethod(&first, "onPasstokenGot", Qt::QueuedConnection, Q_ARG(QString, cookies.passToken),
                                  Q_ARG(QString, cookies.userId), Q_ARG(QString, cookies.deviceId));
        ASSERT_TRUE(waitFor([&] { return !card.isEmpty(); }));
        ASSERT_TRUE(CredentialStore::store(kKey, first.accountRecord()));
    }

    QJsonObject record;
    ASSERT_TRUE(CredentialStore::restore(kKey, &record));
    VyAccount next;
    QSignalSpy service(&next, &VyAccount::serviceLoggedIn);
    QSignalSpy failed(&next, &VyAccount::cacheLoginFailed);
    ASSERT_TRUE(next.loadCachedAccount(record));
    EXPECT_EQ(next.name(), QStringLiteral("Demo User"));
    EXPECT_FALSE(next.icon().isEmpty());
    next.loginByCache();
    ASSERT_TRUE(waitFor([&] { return !service.isEmpty() || !failed.isEmpty(); }));
    ASSERT_EQ(service.size(), 1);

    VyotApi::setCredentials(next.userId(), next.serviceToken(), next.ssecurity());
    VyotApi api;
    QSignalSpy rooms(&api, &VyotApi::getRoomListFinished);
    api.getRoomList();
    ASSERT_TRUE(waitFor([&] { return !rooms.isEmpty(); }));
    EXPECT_EQ(rooms.first().at(0).toInt(), 0);
    EXPECT_TRUE(CredentialStore::remove(kKey));
}

// The test's keyring is a complete one: its default collection exists and is
// unlocked, so a store needs no prompt (none could be answered here) and
// answers at once.
TEST_F(CredentialStoreTest, PrivateKeyringHasAnUnlockedDefaultCollection) {
    const QString collection = keyring_->defaultCollection();
    EXPECT_EQ(collection, QStringLiteral("/org/freedesktop/secrets/collection/login"));
    EXPECT_FALSE(keyring_->isLocked(collection));
    KeyringReset reset;
    CredentialStore::setAnswerTimeoutMsForTest(5000);
    int answered = 0;
    bool ok = false;
    CredentialStore::storeLater(kKey, kRecord, nullptr, [&](bool done) {
        ++answered;
        ok = done;
    });
    ASSERT_TRUE(waitFor([&] { return answered > 0; }, 10000));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(inKeyring(kKey).isEmpty());
    EXPECT_TRUE(CredentialStore::remove(kKey));
    EXPECT_TRUE(inKeyring(kKey).isEmpty());
}

// A logout's removal behind a store whose prompt nobody answers: the removal
// reaches the keyring once the store's bound has passed, and a store that
// comes through after it is removed again. No record is left either way.
TEST_F(CredentialStoreTest, LogoutRemovalRunsBehindAStoreThatIsNotAnswered) {
    TempWorkDir work;
    KeyringReset reset;
    ASSERT_TRUE(CredentialStore::store(kKey, kRecord));
    QList<Held> held;
    QList<CredentialStore::Operation> handed;
    CredentialStore::setAnswerTimeoutMsForTest(300);
    // The keyring answers everything but stores, whose prompt stays open.
    CredentialStore::setKeyringForTest(
        [&](CredentialStore::Operation op, const QString& key, const QString& text, CredentialStore::Answer answer) {
            handed << op;
            if (op == CredentialStore::Operation::Write)
                held.append({op, key, text, std::move(answer)});
            else
                CredentialStore::desktopKeyring()(op, key, text, std::move(answer));
        });
    MessageCapture messages;
    QJsonObject second = kRecord;
    second.insert(QStringLiteral("pass_token"), QStringLiteral("pt-late-store-3e2d1c"));
    CredentialStore::storeLater(kKey, second);
    CredentialStore::removeLater(kKey);
    EXPECT_TRUE(CredentialStore::removalPending(kKey));
    ASSERT_TRUE(waitFor([&] { return inKeyring(kKey).isEmpty(); }, 5000))
        << "the removal waited for the unanswered store";
    EXPECT_TRUE(messages.contains(QStringLiteral("Storing failed: the keyring did not answer")));
    // The store is still out: the removal is not taken as final yet.
    EXPECT_TRUE(CredentialStore::removalPending(kKey));
    QJsonObject restored;
    EXPECT_FALSE(CredentialStore::restore(kKey, &restored));

    // The prompt is answered at last and the store lands after the removal:
    // it is removed again.
    ASSERT_EQ(held.size(), 1);
    const int deletes = handed.count(CredentialStore::Operation::Delete);
    CredentialStore::desktopKeyring()(held.first().op, held.first().key, held.first().text, held.first().answer);
    ASSERT_TRUE(waitFor([&] { return handed.count(CredentialStore::Operation::Delete) > deletes; }, 5000));
    EXPECT_TRUE(waitFor([&] { return !CredentialStore::removalPending(kKey); }, 5000));
    EXPECT_TRUE(inKeyring(kKey).isEmpty());
}

// The keyring's daemon stops answering altogether (stopped while a store and
// a removal are out) and answers everything late: the record is gone in the
// end, whatever order its answers came in.
TEST_F(CredentialStoreTest, KeyringThatStopsAnsweringLeavesNoRecordOnceItAnswers) {
    TempWorkDir work;
    KeyringReset reset;
    ASSERT_TRUE(CredentialStore::store(kKey, kRecord));
    QList<CredentialStore::Operation> handed;
    CredentialStore::setAnswerTimeoutMsForTest(300);
    CredentialStore::setKeyringForTest(
        [&](CredentialStore::Operation op, const QString& key, const QString& text, CredentialStore::Answer answer) {
            handed << op;
            CredentialStore::desktopKeyring()(op, key, text, std::move(answer));
        });
    const pid_t daemon = pid_t(keyring_->daemonPid());
    ASSERT_GT(daemon, 0);
    ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{daemon};
    QJsonObject second = kRecord;
    second.insert(QStringLiteral("pass_token"), QStringLiteral("pt-stopped-store-8a7b6c"));
    CredentialStore::storeLater(kKey, second);
    CredentialStore::removeLater(kKey);
    // Past the store's bound the removal is handed to the keyring, not held
    // behind the store.
    EXPECT_TRUE(waitFor([&] { return handed.contains(CredentialStore::Operation::Delete); }, 5000));
    ASSERT_EQ(::kill(daemon, SIGCONT), 0);
    EXPECT_TRUE(waitFor([&] { return !CredentialStore::removalPending(kKey); }, 20000));
    EXPECT_TRUE(inKeyring(kKey).isEmpty());
}

// The program quits while the keyring has not answered the logout's removal:
// the next start removes the record, and until then it is not restored.
TEST_F(CredentialStoreTest, RemovalCutShortByAQuitIsDoneAtTheNextStart) {
    TempWorkDir work;
    KeyringReset reset;
    ASSERT_TRUE(CredentialStore::store(kKey, kRecord));
    QList<Held> held;
    CredentialStore::setAnswerTimeoutMsForTest(300);
    CredentialStore::setKeyringForTest(
        [&](CredentialStore::Operation op, const QString& key, const QString& text, CredentialStore::Answer answer) {
            held.append({op, key, text, std::move(answer)});
        });
    CredentialStore::removeLater(kKey);
    ASSERT_TRUE(waitFor([&] { return !held.isEmpty(); }, 5000));
    // The quit: the queue is gone, nothing was answered.
    CredentialStore::setKeyringForTest(nullptr);
    EXPECT_FALSE(inKeyring(kKey).isEmpty());

    // The next start.
    EXPECT_TRUE(CredentialStore::removalPending(kKey));
    QJsonObject restored;
    EXPECT_FALSE(CredentialStore::restore(kKey, &restored));
    EXPECT_TRUE(restored.isEmpty());
    CredentialStore::resumeRemovals();
    EXPECT_TRUE(waitFor([&] { return !CredentialStore::removalPending(kKey); }, 10000));
    EXPECT_TRUE(inKeyring(kKey).isEmpty());
}
