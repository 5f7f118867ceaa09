#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <mutex>

// Slows down guessing of the sharing password: after a wrong password from
// an address, that address is refused without a look at its credentials
// until a delay has passed, and the delay doubles with each further failure
// (up to a ceiling). A right password clears the address's count. Thread
// safe: the server's client threads ask it concurrently.
class AuthFailureThrottle {
public:
    // now: a monotonic clock in milliseconds (the seam for the tests).
    explicit AuthFailureThrottle(std::function<qint64()> now);

    void setDelays(qint64 firstMs, qint64 maxMs);

    // Whether credentials from address are looked at now.
    bool allowed(const QString& address) const;
    // A wrong password from address; returns the delay before its next try.
    qint64 failed(const QString& address);
    void succeeded(const QString& address);

private:
    struct Entry {
        int failures = 0;
        qint64 until = 0;
    };
    std::function<qint64()> now_;
    qint64 firstMs_ = 1000;
    qint64 maxMs_ = 60000;
    mutable std::mutex mutex_;
    QHash<QString, Entry> entries_;
};
