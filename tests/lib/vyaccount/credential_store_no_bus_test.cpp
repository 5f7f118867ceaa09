// Without a Secret Service the cached record is unavailable: every call
// fails with its warning and nothing is written anywhere instead.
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
