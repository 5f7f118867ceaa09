#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace sim {

// Sessions the simulated account service has issued: the service token and
// the ssecurity secret that signs and encrypts the session's IoT requests.
class SessionRegistry {
public:
    struct Session {
        QString userId;
        QString serviceToken;
        QByteArray ssecurity;  // raw bytes; clients get base64
    };

    // A new session with a random token and secret.
    Session issue(const QString& userId);
    // A new session with a random token around a secret handed out earlier
    // (the account service gives the secret before the token).
    Session issue(const QString& userId, const QByteArray& ssecurity);
    // The session of that cookie pair, or nullptr when unknown or revoked.
    const Session* find(const QString& userId, const QString& serviceToken) const;
    void revoke(const QString& serviceToken);
    void revokeAll() { sessions_.clear(); }

private:
    QHash<QString, Session> sessions_;  // by service token
};

}  // namespace sim
