// The cached account record in a real Secret Service: gnome-keyring on a
// private D-Bus session bus started by the test.
#include "vyaccount/credential_store.h"
#include "camera/cloud/vyot_api.h"
#include "page_sign_in.h"
#include "private_keyring.h"
#include "support/message_capture.h"
#include "support/sim_process.h"
#include "support/temp_work_dir.h"
#include "support/wait_for.h"
#include "utils/client_config.h"
#include "utils/deployment.h"
#include "vyaccount/vy_account.h"

#include <QDirIterator>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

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
    ClientConfig::instance().resetForTest();
    ClientConfig::instance().init();

    const PageCookies cookies = signInOnPage(QStringLiteral("demo@vevodu.test"), QStringLiteral("ulo-demo-2026"));
    ASSERT_TRUE(cookies.ok());
    {
        VyAccount first;
        QSignalSpy card(&first, &VyAccount::onAccountUserCardGot);
        QMetaObject::invokeMethod(&first, "onPasstokenGot", Qt::QueuedConnection, Q_ARG(QString, cookies.passToken),
                                  Q_ARG(QString, cookies.userId), Q_ARG(QString, cookies.deviceId));
        ASSERT_TRUE(waitFor([&] { return !card.isEmpty(); }));
        ASSERT_TRUE(CredentialStore::store(kKey, first.accountRecord()));
    }

    QJsonObject record;
    ASSERT_TRUE(CredentialStore::restore(kKey, &record));
    VyAccount next;
    QSignalSpy service(&next, &VyAccount::onVyotServiceLogin);
    QSignalSpy failed(&next, &VyAccount::onAutoLoginFail);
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
    ClientConfig::instance().resetForTest();
}
