/*
 * Builds a frame from its bytes, copying a fixed-size header when one is given.
 */
#include "camera/media/audio_frame.h"

#include <cstring>

AudioFrame::AudioFrame(const QByteArray& bytes, const void* frameHeader) : data(bytes) {
    if (frameHeader) std::memcpy(header, frameHeader, kHeaderBytes);
}
