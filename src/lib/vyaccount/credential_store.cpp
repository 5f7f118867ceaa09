#include "vyaccount/credential_store.h"

#include <qt5keychain/keychain.h>

#include <QEventLoop>
#include <QJsonDocument>

namespace {

// Starts the job and waits for it; true when it succeeded.
bool run(QKeychain::Job& job, const char* failure) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&loop, &done] {
        done = true;
        loop.quit();
    });
    job.start();
    if (!done) loop.exec();
    if (job.error() == QKeychain::NoError) return true;
    qWarning("%s %s", failure, qUtf8Printable(job.errorString()));
    return false;
}

}  // namespace

bool CredentialStore::store(const QString& key, const QJsonObject& record) {
    QKeychain::WritePasswordJob job{QString::fromLatin1(kService)};
    job.setKey(key);
    job.setTextData(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
    return run(job, "Storing failed:");
}

bool CredentialStore::restore(const QString& key, QJsonObject* record) {
    QKeychain::ReadPasswordJob job{QString::fromLatin1(kService)};
    job.setKey(key);
    if (!run(job, "Restoring failed:")) return false;
    const QJsonDocument doc = QJsonDocument::fromJson(job.textData().toUtf8());
    if (!doc.isObject()) {
        qWarning("Restoring failed: the stored account record is not a JSON object");
        return false;
    }
    if (record) *record = doc.object();
    return true;
}

bool CredentialStore::remove(const QString& key) {
    QKeychain::DeletePasswordJob job{QString::fromLatin1(kService)};
    job.setKey(key);
    return run(job, "delete failed:");
}
