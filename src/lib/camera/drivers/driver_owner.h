#pragma once

#include "camera/cloud/camera_passport.h"
#include "utils/device_profile.h"

#include <QString>

// What a P2P driver reads from the camera session that owns it.
class DriverOwner {
public:
    virtual ~DriverOwner() = default;
    // The credentials and stream key of the current play (a copy).
    virtual CameraPassport currentPassport() const = 0;
    virtual QString model() const = 0;
    virtual QString did() const = 0;
    // The camera model's device profile; false when the model has none.
    virtual bool getDeviceProfile(DeviceProfile* out) const = 0;
};
