#pragma once

#include "app/tile/tile_state.h"

// What a tile does when its camera's play fails: from the failure's code and
// what the tile knows of its camera, the state it shows next and what it
// does on the way there. Plain rules, no widgets; the tile acts on them.
class TileFailurePolicy {
public:
    // What the tile knows when the play fails.
    struct Facts {
        bool online = true;     // the camera is online
        bool powerOn = true;    // and powered on
        bool pinTyped = false;  // the user typed a pin code for this play
        int retryBudget = 0;    // replays left (the last one leaves it at -1)
    };

    // Why the decision was taken; each has its own log line.
    enum class Reason {
        Offline,         // the camera went offline: its own report shows it, nothing else happens
        WrongPinTyped,   // the code typed was refused: it is asked again
        PinNeeded,       // refused without a code: one was set on the camera since the list was read
        Asleep,          // the camera sleeps: power-on plays again
        TooManyViewers,  // the camera serves no more viewers: shown at once
        RetriesSpent,    // no replay left: the failure is shown
        Retry,           // played again
    };

    struct Decision {
        Reason reason = Reason::Offline;
        bool report = false;       // the failure goes to the statistics
        bool changeState = false;  // the tile shows state next
        TileState state = TileState::None;
        bool clearPin = false;      // the code typed is cleared
        bool showPinError = false;  // the pin prompt says the code was wrong
        bool showError = false;     // the failure's text is shown
        bool askedForPin = false;   // the camera asked for a pin the list did not know of
        bool checkPower = false;    // the camera's power is polled until it wakes
        bool retry = false;         // the play starts again
        int retryBudget = 0;        // the replays left after the decision
    };

    static Decision decide(int code, const Facts& facts);
};
