#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <mutex>

class ClipInput;

// Where one camera session's streams meet the clip being recorded, if any.
// The session makes one and hands it to its video buffer and its sound
// decoder, each of which may outlive the other; the tile plugs a recorder's
// input in and out. Any thread.
class ClipTap {
public:
    void setInput(std::shared_ptr<ClipInput> input);
    // The input of a recording that takes posts now; null otherwise.
    std::shared_ptr<ClipInput> openInput() const;

    // A plain access unit, as received (keyFrame: as the camera said; the
    // NAL units are asked too). captureTime: the camera's, in seconds.
    void video(const uint8_t* data, int size, bool keyFrame, bool h265, quint32 captureTime);
    // Decoded sound, signed 16-bit mono at sampleRate.
    void audio(const QByteArray& pcm, int sampleRate, quint32 captureTime);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<ClipInput> input_;
};
