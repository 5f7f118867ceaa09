/*
 * Builds a camera's sound format: rate from the model name, then any positive profile rate or
 * channel count replaces it.
 */
#include "utils/sound_format.h"

SoundFormat soundFormat(const QString& model, const DeviceProfile* profile) {
    SoundFormat format;
    format.sampleRate = model.startsWith(QLatin1String("corvani.camera.ipc019")) ? 16000 : 8000;
    if (!profile) return format;
    if (profile->sample_rate > 0) format.sampleRate = profile->sample_rate;
    if (profile->channel_count > 0) format.channelCount = profile->channel_count;
    return format;
}
