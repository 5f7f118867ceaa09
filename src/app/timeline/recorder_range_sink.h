#pragma once

#include "app/timeline/range_sink.h"
#include "camera/media/clip_recorder.h"

#include <functional>
#include <memory>

class ClipInput;

// A range save's recording through the program's clip recorder: an MP4 of
// the video as the camera sends it and the sound in AAC. While it records,
// the camera's stream posts into the recorder's input: `attach` is handed
// the input at the start and null once the file is closed.
class RecorderRangeSink : public RangeSink {
    Q_OBJECT
public:
    using Attach = std::function<void(std::shared_ptr<ClipInput>)>;

    explicit RecorderRangeSink(Attach attach, int audioRate = 8000, QObject* parent = nullptr);
    ~RecorderRangeSink() override;

    bool start(int fd, const QString& path) override;
    void stop() override;

    const ClipRecorder& recorder() const { return recorder_; }

private:
    void detach();

    Attach attach_;
    int audio_rate_;
    bool attached_ = false;
    ClipRecorder recorder_;
};
