#include "camera/media/clip_recorder.h"

#include "camera/media/clip_input.h"
#include "camera/media/clip_writer.h"

#include <QFile>

#include <pthread.h>

namespace {
// lengthChanged comes at most this often (in written video time).
constexpr qint64 kLengthStepMs = 100;
}  // namespace

ClipRecorder::ClipRecorder(QObject* parent) : QObject(parent), input_(std::make_shared<ClipInput>()) {
    connect(this, &ClipRecorder::length_s, this, &ClipRecorder::onLength, Qt::QueuedConnection);
    connect(this, &ClipRecorder::ended_s, this, &ClipRecorder::onEnded, Qt::QueuedConnection);
    thread_ = std::thread([this] { run(); });
    pthread_setname_np(thread_.native_handle(), "ulo-clip");
}

ClipRecorder::~ClipRecorder() {
    if (recording_) input_->close();
    // The writer takes what is queued (the close included), then ends.
    input_->shutdown();
    thread_.join();
}

bool ClipRecorder::start(const QString& path, int audioRate) {
    if (recording_ || path.isEmpty()) return false;
    recording_ = true;
    path_ = path;
    lengthMs_ = 0;
    input_->open(path, audioRate);
    return true;
}

void ClipRecorder::stop() {
    if (!recording_) return;
    recording_ = false;
    input_->close();
}

void ClipRecorder::onLength(const QString& path, qint64 lengthMs) {
    if (!recording_ || path != path_) return;
    lengthMs_ = lengthMs;
    emit lengthChanged(lengthMs);
}

void ClipRecorder::onEnded(const QString& path, qint64 lengthMs, int code) {
    const bool current = path == path_;
    if (current) lengthMs_ = lengthMs;
    if (current && recording_ && code != ClipError::None) {
        // Stopped by itself: nothing more is taken until the next start.
        recording_ = false;
        input_->close();
    }
    if (current && code != ClipError::None) emit failed(code);
    emit finished(path, lengthMs, code);
}

// The writer's thread: one recording after the other, as the queue says.
void ClipRecorder::run() {
    ClipWriter writer;
    QString path;
    bool active = false;  // a recording is open and has not failed
    qint64 reportedMs = 0;
    auto end = [&](int code) {
        const qint64 lengthMs = writer.lengthUs() / 1000;
        const qint64 finalMs = code == ClipError::None ? lengthMs : reportedMs;
        if (finalMs == 0) QFile::remove(path);  // nothing playable in it
        emit ended_s(path, finalMs, code);
        active = false;
    };
    ClipInput::Item item;
    while (input_->take(item)) {
        if (item.kind == ClipInput::Item::Kind::Open) {
            if (active) end(writer.close());
            path = QString::fromUtf8(item.bytes);
            reportedMs = 0;
            active = true;
            input_->takeOverrun();  // what was lost belongs to the recording before
            if (const int code = writer.open(path, item.rate)) end(code);
            continue;
        }
        if (!active) continue;
        if (item.kind == ClipInput::Item::Kind::Close) {
            end(writer.close());
            continue;
        }
        if (input_->takeOverrun()) {
            qWarning("clip %s: the writer fell behind; frames dropped until a key frame", qUtf8Printable(path));
            writer.skip();
        }
        const int code = item.kind == ClipInput::Item::Kind::Video
                             ? writer.writeVideo(item.bytes, item.keyFrame, item.h265, item.timeUs)
                             : writer.writeAudio(item.bytes, item.rate, item.timeUs);
        if (code != ClipError::None) {
            end(code);
            continue;
        }
        const qint64 lengthMs = writer.lengthUs() / 1000;
        if (lengthMs >= reportedMs + kLengthStepMs) {
            reportedMs = lengthMs;
            emit length_s(path, lengthMs);
        }
    }
    if (active) end(writer.close());
}
