// Without a Secret Service the cached record is unavailable: every call
// fails with its warning and nothing is written anywhere instead. A keyring
// that never answers is waited for only up to the bound.
#include "support/message_capture.h"
#include "support/temp_work_dir.h"
#include "vyaccount/credential_store.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonObject>

#include <gtest/gtest.h>

TEST(CredentialStoreNoBus, EveryCallFailsAndNothingIsWritten) {
    TempWorkDir work;
    // A bus address where nothing listens: no session bus at all.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + work.file(QStringLiteral("no-bus")).toLocal8Bit());
    MessageCapture messages;
    const QJsonObject record{{QStringLiteral("name"), QStringLiteral("n")},
                             {QStringLiteral("uid"), QStringLiteral("1")},
                             {QStringLiteral("pass_token"), QStringLiteral("pt-never-stored-5e6f7a")},
                             {QStringLiteral("user_icon"), QString()}};
    EXPECT_FALSE(CredentialStore::store(QStringLiteral("account"), record));
    QJsonObject restored;
    EXPECT_FALSE(CredentialStore::restore(QStringLiteral("account"), &restored));
    EXPECT_TRUE(restored.isEmpty());
    EXPECT_FALSE(CredentialStore::remove(QStringLiteral("account")));
    EXPECT_TRUE(messages.contains(QStringLiteral("Storing failed:")));
    EXPECT_TRUE(messages.contains(QStringLiteral("Restoring failed:")));
    EXPECT_TRUE(messages.contains(QStringLiteral("delete failed:")));

    QDirIterator it(work.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("pt-never-stored")) << qPrintable(f.fileName());
    }
}

// A keyring whose prompt nobody answers: the waiting calls give up at their
// bound with the warning, and the start goes on without the cached account.
TEST(CredentialStoreSilentKeyring, WaitingCallsGiveUpAtTheBound) {
    int asked = 0;
    CredentialStore::setAnswerTimeoutMsForTest(200);
    CredentialStore::setKeyringForTest(
        [&asked](CredentialStore::Operation, const QString&, const QString&, CredentialStore::Answer) { ++asked; });
    MessageCapture messages;
    QJsonObject restored;
    EXPECT_FALSE(CredentialStore::restore(QStringLiteral("account"), &restored));
    EXPECT_FALSE(
        CredentialStore::store(QStringLiteral("account"), QJsonObject{{QStringLiteral("uid"), QStringLiteral("1")}}));
    EXPECT_FALSE(CredentialStore::remove(QStringLiteral("account")));
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(restored.isEmpty());
    for (const char* failure : {"Restoring failed:", "Storing failed:", "delete failed:"})
        EXPECT_TRUE(messages.contains(QLatin1String(failure) + QStringLiteral(" the keyring did not answer")))
            << failure;
    CredentialStore::setKeyringForTest(nullptr);
    CredentialStore::setAnswerTimeoutMsForTest(0);
}
