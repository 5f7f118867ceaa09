/*
 * Keeps the sessions the simulated account service issues in a hash keyed by service token, so a
 * lookup by cookie pair is one hash find plus a user check. Tokens come from the system random
 * generator, and the one-argument issue() also draws a 16-byte secret.
 */
#include "sim/cloud/session_registry.h"

#include <QRandomGenerator>

namespace sim {
namespace {
QByteArray randomBytes(int n) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = char(QRandomGenerator::system()->bounded(256));
    return b;
}
}  // namespace

SessionRegistry::Session SessionRegistry::issue(const QString& userId) {
    return issue(userId, randomBytes(16));
}

SessionRegistry::Session SessionRegistry::issue(const QString& userId, const QByteArray& ssecurity) {
    Session s;
    s.userId = userId;
    s.serviceToken =
        QString::fromLatin1(randomBytes(48).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    s.ssecurity = ssecurity;
    // A token that is already present has its session replaced, since insert() overwrites the
    // value under an existing key.
    sessions_.insert(s.serviceToken, s);
    return s;
}

const SessionRegistry::Session* SessionRegistry::find(const QString& userId, const QString& serviceToken) const {
    auto it = sessions_.constFind(serviceToken);
    // A known token that belongs to another user is treated as unknown.
    if (it == sessions_.constEnd() || it->userId != userId) return nullptr;
    return &it.value();
}

void SessionRegistry::revoke(const QString& serviceToken) {
    sessions_.remove(serviceToken);
}

}  // namespace sim
