#pragma once

#include <QString>
#include <QtGlobal>

// What the device-profile document says of one camera model.
struct DeviceProfile {
    QString model;
    qint64 nesk_version = 0;
    qint64 full_encrypt = 0;
    qint32 video_codec = 0;  // 1: H.265, else H.264
    qint32 audio_codec = 0;
    qint32 sample_rate = 0;
    qint32 sample_size = 0;
    qint32 channel_count = 0;
    qint32 ptz_direction = 0;  // not 0: pan/tilt motor
    qint32 version = 0;
};
