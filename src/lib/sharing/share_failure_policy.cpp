/*
 * Maps a play error code and the camera's state to one decision, testing causes in a fixed order:
 * offline, wrong pin, asleep or powered off, then too many viewers or a spent budget; anything
 * else replays and spends one from the budget.
 */
#include "sharing/share_failure_policy.h"

#include "camera/session/play_error.h"

ShareFailurePolicy::Decision ShareFailurePolicy::decide(int code, const Facts& facts) {
    Decision d;
    d.retryBudget = facts.retryBudget;
    const PlayError::Meaning meaning = PlayError::meaningOf(code);
    if (!facts.online || meaning == PlayError::Meaning::Offline) {
        d.refusal = ShareRefusal::Offline;
        return d;
    }
    if (meaning == PlayError::Meaning::WrongPin) {
        d.refusal = ShareRefusal::PinProtected;
        // Replaying cannot fix a pin, so the budget is emptied.
        d.retryBudget = 0;
        return d;
    }
    if (meaning == PlayError::Meaning::Asleep || !facts.powerOn) {
        // Woken once per budget: a camera that keeps falling asleep is left.
        if (facts.wakeAllowed && facts.retryBudget >= 0) {
            d.wake = true;
            d.retryBudget = facts.retryBudget - 1;
        } else {
            d.refusal = ShareRefusal::Asleep;
        }
        return d;
    }
    // A negative budget means the last replay was already made.
    if (meaning == PlayError::Meaning::TooManyViewers || facts.retryBudget < 0) {
        d.refusal = ShareRefusal::Failed;
        return d;
    }
    d.retry = true;
    d.retryBudget = facts.retryBudget - 1;
    return d;
}
