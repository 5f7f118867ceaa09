#pragma once

#include <QByteArray>
#include <QtGlobal>

// A taker of one camera session's plain streams beside the clip recorder:
// the session's receive and sound threads post into it as they post into a
// ClipInput. Posts come on those threads and must not block.
class MediaTap {
public:
    virtual ~MediaTap() = default;

    // One plain Annex B access unit (H.264, or H.265 when h265). timeUs: its
    // capture time in microseconds, on a clock shared with postAudio.
    virtual void postVideo(const char* data, int size, bool keyFrame, bool h265, qint64 timeUs) = 0;
    // Signed 16-bit mono PCM at sampleRate; timeUs: when its first sample
    // was captured, on the video's clock.
    virtual void postAudio(const QByteArray& pcm, int sampleRate, qint64 timeUs) = 0;
};
