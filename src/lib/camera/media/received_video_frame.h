#pragma once

#include <QtGlobal>

#include <cstdint>

// One video frame as a driver took it off the network, described without
// either P2P library's header: each driver fills this in from its own.
struct ReceivedVideoFrame {
    // How the camera enciphered the frame: not at all, the per-NAL partial
    // cipher, or the whole frame.
    enum class Cipher { None, Partial, Whole };

    const uint8_t* data = nullptr;  // not owned; valid for the call it is passed to
    int size = 0;
    bool keyFrame = false;  // decodable on its own: a stream may start here
    bool flag = false;      // bit 0 of the camera's frame flags, kept with the picture
    quint32 timestamp = 0;  // the camera's capture time, seconds since 1970-01-01 UTC
    qint32 width = 0;       // as the camera announced it; 0 when it did not
    qint32 height = 0;
    qint64 arrivedMs = 0;  // steady clock (FrameStats::nowMs) when the driver took it
    qint64 index = -1;     // the frame's number in the camera's stream; -1 when the driver has none
    Cipher cipher = Cipher::None;
};
