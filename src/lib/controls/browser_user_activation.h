#pragma once

#include <QtGlobal>

// A click or key press of the user in the view, which lets the page open one
// address in the desktop's browser: each press grants one opening, for a
// short while; whatever the page's own scripts do grants none. Times are
// milliseconds of a monotonic clock, given by the caller.
class BrowserUserActivation {
public:
    // How long a press lets the page open an address.
    static constexpr qint64 kLifetimeMs = 5000;

    // The user pressed a mouse button or a key at nowMs.
    void grant(qint64 nowMs) { grantedAt_ = nowMs; }
    // Whether a press within kLifetimeMs before nowMs is still unused; it is
    // used up then.
    bool consume(qint64 nowMs);

    // The monotonic clock the view uses.
    static qint64 now();

private:
    qint64 grantedAt_ = -1;  // -1: none unused
};
