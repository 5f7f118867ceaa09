#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

// What a simulated P2P camera is: identity, credentials and the media and
// motor behaviour it shows to a client.
enum class SimVideoCodec { H264, H265 };
enum class SimAudioCodec { G711ALaw, Pcm };        // frame codec 138 and 136
enum class SimMotorFamily { None, Json, Binary };  // io-control 0xF005 or the 16-byte 0x1001 block
// Which clips a camera streams: the small default set (SD 640x360 and HD
// 1280x720 at 15 frames per second) that keeps tests cheap, or the set of a
// current camera (SD 640x360 and HD 1920x1080 at 25 frames per second, a key
// frame every 2 s, about 3 Mbit/s in HD) for measuring the client under load.
// A third set looks like a home camera left running: ten seconds of picture
// at 15 frames per second whose burnt-in clock follows the wall clock's
// seconds, because a new viewer joins it where the wall clock has it.
enum class SimClipSet { Standard, FullHd25, Home };

struct SimCameraSpec {
    QString deviceId;
    QString p2pId;     // the UID the directory resolves
    QString password;  // what the camera accepts; the cloud may hand out another one
    QString model;
    SimVideoCodec videoCodec = SimVideoCodec::H264;
    SimClipSet clipSet = SimClipSet::Standard;
    bool encrypted = true;        // needs the signed JSON account and enciphers its media
    bool fullEncryption = false;  // whole-frame video layout instead of the partial one
    SimAudioCodec audioCodec = SimAudioCodec::G711ALaw;
    bool audioOnVideoChannel = false;
    SimMotorFamily motor = SimMotorFamily::None;
    bool asleep = false;       // initial state; an asleep camera is offline for the directory
    bool gopCache = true;      // a new live viewer starts at the last key frame (see liveJoin)
    bool sound = true;         // false: a camera without a microphone sends no audio frames
    int connectFailEvery = 0;  // > 0: every Nth connect attempt is refused (a flaky link)
};

// One recorded stretch on a camera's memory card.
struct SimRecording {
    quint32 start = 0;  // seconds since 1970-01-01 UTC
    quint8 length = 0;  // seconds
    quint8 firstMarker = 0;
    quint8 secondMarker = 0;
};

// How a damaged video frame is broken.
enum class SimFrameDamage {
    Garbage,      // the access unit's bytes replaced by random bytes, enciphered as usual
    BadNalTable,  // partial layout with a NAL count that does not fit the frame (whole-frame
                  // cameras send a frame too short for their layout instead)
};

Q_DECLARE_METATYPE(SimCameraSpec)
