#pragma once

#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace media_test {

// Waits up to 30 s for a condition to hold.
inline bool eventually(const std::function<bool()>& condition, int timeoutMs = 30000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(2);
    }
    return true;
}

// A condition that must not become true: watched for a tenth of a second.
// (A blocked thread shows as one that has not moved on.)
inline bool staysFalse(const std::function<bool()>& condition) {
    for (int i = 0; i < 50; ++i) {
        if (condition()) return false;
        QThread::msleep(2);
    }
    return true;
}

}  // namespace media_test
