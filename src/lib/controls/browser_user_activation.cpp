/*
 * Remembers at most one unused press, which the first consume() spends.
 */
#include "controls/browser_user_activation.h"

#include <chrono>

bool BrowserUserActivation::consume(qint64 nowMs) {
    const qint64 grantedAt = grantedAt_;
    grantedAt_ = -1;
    // Granted at 1000: consume(6000) is true and consume(6001) is false, and both spend it.
    return grantedAt >= 0 && nowMs >= grantedAt && nowMs - grantedAt <= kLifetimeMs;
}

qint64 BrowserUserActivation::now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
