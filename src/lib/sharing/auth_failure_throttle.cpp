/*
 * Counts failed authentications per address, guarded by one mutex. Each failure sets a wait that
 * doubles from firstMs up to maxMs. allowed checks that wait against the injected clock, and a
 * success forgets the address.
 */
#include "sharing/auth_failure_throttle.h"

#include <algorithm>
#include <utility>

AuthFailureThrottle::AuthFailureThrottle(std::function<qint64()> now) : now_(std::move(now)) {}

void AuthFailureThrottle::setDelays(qint64 firstMs, qint64 maxMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A negative first delay becomes 0, and the maximum is raised to at least the first delay.
    firstMs_ = std::max<qint64>(0, firstMs);
    maxMs_ = std::max(firstMs_, maxMs);
}

bool AuthFailureThrottle::allowed(const QString& address) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.constFind(address);
    return it == entries_.constEnd() || now_() >= it->until;
}

qint64 AuthFailureThrottle::failed(const QString& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry& e = entries_[address];
    // With delays 1000 and 8000, failures 1 to 5 wait 1000, 2000, 4000, 8000 and 8000; the count
    // stops at 30.
    e.failures = std::min(e.failures + 1, 30);
    qint64 delay = firstMs_;
    for (int i = 1; i < e.failures && delay < maxMs_; ++i) delay *= 2;
    delay = std::min(delay, maxMs_);
    e.until = now_() + delay;
    // Old entries go once their delay is long over, so that a scan of many
    // addresses does not grow the table for good.
    if (entries_.size() > 1024) {
        const qint64 t = now_();
        // This drops only entries whose wait ended more than maxMs ago; the address just renewed
        // is kept.
        for (auto it = entries_.begin(); it != entries_.end();)
            it = (t - it->until > maxMs_) ? entries_.erase(it) : std::next(it);
    }
    return delay;
}

void AuthFailureThrottle::succeeded(const QString& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.remove(address);
}
