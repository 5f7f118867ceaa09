#pragma once

#include "sharing/share_input.h"

// What a shared camera's session does when its play fails: the window's
// tiles' rules, without the tile. A stream is played again up to kRetryBudget
// + 1 times in a row (a play that starts gives the budget back); a camera
// that is offline, asleep, asks for a pin code or serves no more viewers is
// not played again but refused with the reason.
class ShareFailurePolicy {
public:
    // As many replays as a tile makes.
    static constexpr int kRetryBudget = 10;

    struct Facts {
        bool online = true;
        bool powerOn = true;
        bool wakeAllowed = false;  // a sleeping camera may be woken up
        int retryBudget = 0;       // replays left (the last one leaves it at -1)
    };
    struct Decision {
        ShareRefusal refusal = ShareRefusal::None;  // None: not refused
        bool wake = false;                          // wake the camera, play when it is on
        bool retry = false;                         // play again at once
        int retryBudget = 0;                        // the replays left after the decision
    };

    static Decision decide(int code, const Facts& facts);
};
