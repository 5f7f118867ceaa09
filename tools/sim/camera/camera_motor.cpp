/*
 * Holds a camera motor's pan and tilt behind one mutex. turn() moves one axis and records the
 * direction asked for, and directionOfCode() maps pan/tilt codes onto turn()'s directions.
 */
#include "camera_motor.h"

namespace simcam {

CameraMotor::Reply CameraMotor::turn(int direction) {
    std::lock_guard<std::mutex> lock(m_);
    // Only the first 1000 directions are kept; later commands still move the motor.
    if (directions_.size() < kKeptDirections) directions_.push_back(direction);
    Reply r;
    int* axis = nullptr;
    int delta = 0;
    switch (direction) {
        case 1: axis = &pan_, delta = -kStep; break;
        case 2: axis = &pan_, delta = kStep; break;
        case 3: axis = &tilt_, delta = kStep; break;
        case 4: axis = &tilt_, delta = -kStep; break;
        // An unknown direction is still recorded, moves nothing, and replies -2 with the pan
        // position.
        default:
            r.angle = pan_;
            r.ret = -2;
            return r;
    }
    // For example, with pan at 5, left gives 0. A further left finds the limit and replies -1 with
    // angle 0.
    const int limit = delta < 0 ? 0 : 100;
    if (*axis == limit) {
        r.ret = -1;
    } else {
        *axis += delta;
        if ((delta < 0 && *axis < 0) || (delta > 0 && *axis > 100)) *axis = limit;
    }
    r.angle = *axis;
    return r;
}

int CameraMotor::directionOfCode(int code) {
    switch (code) {
        case 3: return 1;
        case 6: return 2;
        case 1: return 3;
        case 2: return 4;
        default: return 0;
    }
}

int CameraMotor::pan() const {
    std::lock_guard<std::mutex> lock(m_);
    return pan_;
}

int CameraMotor::tilt() const {
    std::lock_guard<std::mutex> lock(m_);
    return tilt_;
}

CameraMotor::State CameraMotor::state() const {
    std::lock_guard<std::mutex> lock(m_);
    return State{pan_, tilt_, directions_};
}

}  // namespace simcam
