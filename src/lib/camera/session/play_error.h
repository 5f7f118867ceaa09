#pragma once

// The codes a failed play ends with, as the peers send them: the cloud's
// pass call, the P2P libraries and their drivers. They cross the session's
// signals as plain integers (failed(int)) and are reported to the statistics
// as they are; these names are what the session and the tile compare them
// with, and meaningOf() is the one place that says what each code does to a
// camera.
namespace PlayError {

inline constexpr int kNetError = 1;               // the cloud could not be reached
inline constexpr int kTooManyViewers = 5;         // the camera serves no more viewers
inline constexpr int kAsleep = -64;               // the cloud: the camera is asleep
inline constexpr int kOffline = -90;              // the P2P directory: the camera is offline
inline constexpr int kWrongPin = -20009;          // the camera or the cloud refused the pin code
inline constexpr int kNeskConnectTimeout = 1000;  // the NESK library never answered the connect
inline constexpr int kNeskOffline = 1001;         // the NESK library reported the camera offline

// What a failure means for the camera and its tile.
enum class Meaning {
    Offline,         // the camera is taken as offline, no failure is shown
    Asleep,          // the camera is taken as powered off, no failure is shown
    WrongPin,        // the user has to type the pin code (again)
    TooManyViewers,  // shown at once, no replay helps
    Other,           // shown after the tile's replays
};

constexpr Meaning meaningOf(int code) {
    switch (code) {
        case kOffline:
        case kNeskConnectTimeout:
        case kNeskOffline: return Meaning::Offline;
        case kAsleep: return Meaning::Asleep;
        case kWrongPin: return Meaning::WrongPin;
        case kTooManyViewers: return Meaning::TooManyViewers;
        default: return Meaning::Other;
    }
}

}  // namespace PlayError
