#pragma once

// The display states of a camera tile; one at a time is shown.
enum class TileState {
    None = 0,
    ReadingProperties = 1,
    Stopped = 2,
    Sleeping = 3,
    Failed = 4,
    AuthInput = 5,
    AuthingPin = 6,
    Connecting = 7,
    Disconnecting = 8,
    PreparingPlay = 9,
    Playing = 10,
    Offline = 11,
};
