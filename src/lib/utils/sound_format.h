#pragma once

#include "utils/device_profile.h"

#include <QString>

// The sound a camera's stream decodes to: signed 16-bit PCM at sampleRate.
// The player plays it in this format and a clip's sound track runs at its
// rate, so both take it from soundFormat() alone.
struct SoundFormat {
    int sampleRate = 8000;
    int sampleSize = 16;
    int channelCount = 1;
};

// A camera's sound format from its model and its device profile (null when
// the model has none): the profile's rate and channel count where it gives
// them; otherwise 16000 Hz for the models whose name starts
// "corvani.camera.ipc019" and 8000 Hz for the others, mono. Always 16-bit:
// both sound chains expand what they receive to 16-bit samples.
SoundFormat soundFormat(const QString& model, const DeviceProfile* profile);
