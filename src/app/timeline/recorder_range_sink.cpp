#include "app/timeline/recorder_range_sink.h"

#include "camera/media/clip_input.h"

#include <fcntl.h>

RecorderRangeSink::RecorderRangeSink(Attach attach, int audioRate, QObject* parent)
    : RangeSink(parent), attach_(std::move(attach)), audio_rate_(audioRate) {
    connect(&recorder_, &ClipRecorder::failed, this, &RangeSink::failed);
    connect(&recorder_, &ClipRecorder::finished, this, [this](const QString&, qint64 lengthMs, int code) {
        detach();
        // A recording that got no key frame leaves no file.
        emit finished(code == ClipError::None && lengthMs <= 0 ? kNothingRecorded : code);
    });
}

RecorderRangeSink::~RecorderRangeSink() {
    // The stream lets go of the input before the recorder closes its file.
    detach();
}

bool RecorderRangeSink::start(int fd, const QString& path) {
    // The recorder owns what it is given: a copy of the caller's descriptor.
    if (!recorder_.start(::fcntl(fd, F_DUPFD_CLOEXEC, 0), path, audio_rate_)) return false;
    if (attach_) {
        attach_(recorder_.input());
        attached_ = true;
    }
    return true;
}

void RecorderRangeSink::stop() {
    recorder_.stop();
}

void RecorderRangeSink::detach() {
    if (!attached_) return;
    attached_ = false;
    if (attach_) attach_(nullptr);
}
