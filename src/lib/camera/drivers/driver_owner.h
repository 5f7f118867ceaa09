#pragma once

#include "camera/cloud/camera_passport.h"
#include "utils/device_profile.h"
#include "utils/sound_format.h"

#include <QString>

#include <memory>

class ClipTap;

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
    // Where the session's decoded sound goes while a clip is recorded; none
    // when null.
    virtual std::shared_ptr<ClipTap> clipTap() const { return nullptr; }
    // The camera's sound format from its model and profile: what its sound
    // is played in and what a clip records.
    SoundFormat cameraSoundFormat() const {
        DeviceProfile profile;
        const bool known = getDeviceProfile(&profile);
        return soundFormat(model(), known ? &profile : nullptr);
    }
};
