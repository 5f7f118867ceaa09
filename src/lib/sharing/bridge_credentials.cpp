/*
 * Keeps the RTSP share's user name, password and camera pin codes as one JSON record in
 * CredentialStore under kKey. loadOrCreate restores that record, or makes a fresh random password
 * and stores it when there is no usable record. storePin goes through loadOrCreate first, so
 * setting a pin on an empty store also creates and keeps the credentials. It then rewrites the
 * whole record.
 */
#include "sharing/bridge_credentials.h"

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

QJsonObject recordOf(const BridgeCredentials& c) {
    QJsonObject pins;
    // The pins become a nested JSON object of device id to pin string.
    for (auto it = c.pins.begin(); it != c.pins.end(); ++it) pins.insert(it.key(), it.value());
    return QJsonObject{
        {QStringLiteral("user"), c.user}, {QStringLiteral("password"), c.password}, {QStringLiteral("pins"), pins}};
}
}  // namespace

bool BridgeCredentials::loadOrCreate(BridgeCredentials* out) {
    QJsonObject record;
    if (CredentialStore::restore(QLatin1String(kKey), &record)) {
        out->user = record.value(QLatin1String("user")).toString();
        out->password = record.value(QLatin1String("password")).toString();
        const QJsonObject pins = record.value(QLatin1String("pins")).toObject();
        out->pins.clear();
        for (auto it = pins.begin(); it != pins.end(); ++it) out->pins.insert(it.key(), it.value().toString());
        // A record with an empty user or password falls through and gets a fresh password. The
        // pins just read stay in out and are written back in the new record.
        if (!out->user.isEmpty() && !out->password.isEmpty()) return true;
    }
    out->user = QLatin1String(kUser);
    out->password = randomPassword();
    if (CredentialStore::store(QLatin1String(kKey), recordOf(*out))) {
        qInfo("bridge: new RTSP credentials kept in the Secret Service");
        return true;
    }
    // When the new record cannot be kept, the password is cleared, so no caller holds one that was
    // never stored; the user name stays set.
    out->password.clear();
    return false;
}

bool BridgeCredentials::storePin(const QString& deviceId, const QString& pin) {
    BridgeCredentials c;
    if (!loadOrCreate(&c)) return false;
    // An empty pin removes the entry; removing an absent device id changes nothing.
    if (pin.isEmpty()) {
        c.pins.remove(deviceId);
    } else {
        c.pins.insert(deviceId, pin);
    }
    // The whole record is written again, with user and password unchanged.
    return CredentialStore::store(QLatin1String(kKey), recordOf(c));
}
