#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class ClipInput;
class MediaTap;

// Where one camera session's streams meet the clip being recorded, if any,
// and any number of other takers (MediaTap). The session makes one and hands
// it to its video buffer and its sound decoder, each of which may outlive the
// other; the tile plugs a recorder's input in and out. Any thread.
class ClipTap {
public:
    void setInput(std::shared_ptr<ClipInput> input);
    // The input of a recording that takes posts now; null otherwise.
    std::shared_ptr<ClipInput> openInput() const;
    // Whether anyone takes the plain streams now (a recording or a tap):
    // cheap, for skipping the deciphering of frames nobody takes.
    bool wanted() const;

    // Taps take every post from their adding to their removal, timed on the
    // steady clock at the post.
    void addTap(std::shared_ptr<MediaTap> tap);
    void removeTap(const std::shared_ptr<MediaTap>& tap);

    // A plain access unit, as received (keyFrame: as the camera said; the
    // NAL units are asked too). captureTime: the camera's, in seconds.
    void video(const uint8_t* data, int size, bool keyFrame, bool h265, quint32 captureTime);
    // Decoded sound, signed 16-bit mono at sampleRate.
    void audio(const QByteArray& pcm, int sampleRate, quint32 captureTime);

private:
    std::vector<std::shared_ptr<MediaTap>> taps() const;

    mutable std::mutex mutex_;
    std::shared_ptr<ClipInput> input_;
    std::vector<std::shared_ptr<MediaTap>> taps_;
};
