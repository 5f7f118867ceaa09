#pragma once

#include <mutex>
#include <vector>

namespace simcam {

// A pan/tilt motor with both axes in 0..100 units, starting in the middle.
// Each command moves one step; a command that would leave the range stops at
// the limit, and one given at the limit fails with a negative result.
class CameraMotor {
public:
    static constexpr int kStep = 5;

    struct Reply {
        int angle = 0;  // the position of the axis moved, 0..100
        int ret = 0;    // 0, or negative at a limit or for an unknown direction
    };

    // Directions 1 left, 2 right, 3 up, 4 down.
    Reply turn(int direction);
    // The direction of a 0x1001 pan/tilt code (3, 6, 1, 2), or 0.
    static int directionOfCode(int code);

    int pan() const;
    int tilt() const;

    // The position and every direction asked for so far, oldest first
    // (refused ones included), for the control interface.
    struct State {
        int pan = 0;
        int tilt = 0;
        std::vector<int> directions;
    };
    State state() const;

private:
    static constexpr std::size_t kKeptDirections = 1000;

    mutable std::mutex m_;
    int pan_ = 50;
    int tilt_ = 50;
    std::vector<int> directions_;
};

}  // namespace simcam
