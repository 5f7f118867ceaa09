#include "app/tile/tile_failure_policy.h"

#include "camera/session/play_error.h"

TileFailurePolicy::Decision TileFailurePolicy::decide(int code, const Facts& facts) {
    Decision d;
    d.retryBudget = facts.retryBudget;
    if (!facts.online) {
        d.reason = Reason::Offline;
        return d;
    }
    d.report = true;
    d.changeState = true;
    const PlayError::Meaning meaning = PlayError::meaningOf(code);
    if (meaning == PlayError::Meaning::WrongPin && facts.pinTyped) {
        d.reason = Reason::WrongPinTyped;
        d.clearPin = true;
        d.state = TileState::AuthInput;
        d.showPinError = true;
        return d;
    }
    if (meaning == PlayError::Meaning::WrongPin) {
        // Replays would only be refused again; the user types the code.
        d.reason = Reason::PinNeeded;
        d.askedForPin = true;
        d.retryBudget = 0;
        d.state = TileState::AuthInput;
        return d;
    }
    // A stream that breaks because the camera went to sleep is not replayed
    // into the sleeping camera: power-on plays again.
    if (meaning == PlayError::Meaning::Asleep || !facts.powerOn) {
        d.reason = Reason::Asleep;
        d.state = TileState::Sleeping;
        d.checkPower = true;
        return d;
    }
    if (meaning == PlayError::Meaning::TooManyViewers) {
        d.reason = Reason::TooManyViewers;
        d.showError = true;
        d.state = TileState::Failed;
        return d;
    }
    if (facts.retryBudget < 0) {
        d.reason = Reason::RetriesSpent;
        d.showError = true;
        d.state = TileState::Failed;
        return d;
    }
    d.reason = Reason::Retry;
    d.changeState = false;
    d.retry = true;
    d.retryBudget = facts.retryBudget - 1;
    return d;
}
