/*
 * Gives the bridge's RTSP user name and password, reading them from the credential store under
 * kKey and, when no usable record is there, making a random password and storing a new record.
 */
#include "bridge_credentials.h"

#include "vyaccount/credential_store.h"

#include <QJsonObject>
#include <QRandomGenerator>

namespace {
constexpr int kPasswordLength = 24;

QString randomPassword() {
    static const char kAlphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString password;
    for (int i = 0; i < kPasswordLength; ++i)
        password += QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(int(sizeof kAlphabet) - 1)]);
    return password;
}
}  // namespace

bool BridgeCredentials::loadOrCreate(BridgeCredentials* out) {
    QJsonObject record;
    if (CredentialStore::restore(QLatin1String(kKey), &record)) {
        out->user = record.value(QLatin1String("user")).toString();
        out->password = record.value(QLatin1String("password")).toString();
        // A record that restores but lacks either field falls through and is replaced by a new
        // one.
        if (!out->user.isEmpty() && !out->password.isEmpty()) return true;
    }
    out->user = QLatin1String(kUser);
    out->password = randomPassword();
    record = QJsonObject{{QStringLiteral("user"), out->user}, {QStringLiteral("password"), out->password}};
    if (CredentialStore::store(QLatin1String(kKey), record)) {
        qInfo("bridge: new RTSP credentials kept in the Secret Service");
        return true;
    }
    // On a failed store the user stays kUser but the password is emptied, so the caller is not
    // left holding a password that was never kept.
    out->password.clear();
    return false;
}
