#include "camera/media/clip_recorder.h"

#include "camera/media/clip_input.h"
#include "camera/media/clip_writer.h"

#include <QFile>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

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

bool ClipRecorder::start(int fd, const QString& path, int audioRate) {
    if (recording_ || fd < 0) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    recording_ = true;
    path_ = path;
    lengthMs_ = 0;
    input_->open(fd, path, audioRate);
    return true;
}

bool ClipRecorder::start(const QString& path, int audioRate) {
    if (recording_ || path.isEmpty()) return false;
    const QByteArray name = QFile::encodeName(path);
    const int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW;
    int fd = ::open(name.constData(), flags | O_CREAT | O_EXCL, 0644);
    if (fd < 0 && errno == EEXIST) {
        // A name the caller reserved with an empty file: taken as it is,
        // nothing in it is truncated.
        fd = ::open(name.constData(), flags);
        struct stat st {};
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0)) {
            ::close(fd);
            fd = -1;
            errno = EEXIST;
        }
    }
    if (fd < 0) qWarning("clip %s: cannot create: %s", qUtf8Printable(path), std::strerror(errno));
    recording_ = true;
    path_ = path;
    lengthMs_ = 0;
    // A descriptor of -1 makes the writer fail at once with CannotCreate.
    input_->open(fd, path, audioRate);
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
        // (After the user's own stop, finished() alone tells the code.)
        recording_ = false;
        input_->close();
        emit failed(code);
    }
    emit finished(path, lengthMs, code);
}

// The writer's thread: one recording after the other, as the queue says.
void ClipRecorder::run() {
    ClipWriter writer;
    QString path;
    bool active = false;  // a recording is open and has not failed
    qint64 reportedMs = 0;
    struct stat file {};  // what the recording writes into
    bool known = false;
    auto end = [&](int code) {
        const qint64 lengthMs = writer.lengthUs() / 1000;
        // A clip closed whole (also the one ended by a codec change) is as
        // long as written; after a write error, as long as known to be in it.
        const bool whole = code == ClipError::None || code == ClipError::CodecChanged;
        const qint64 finalMs = whole ? lengthMs : reportedMs;
        if (finalMs == 0 && known) {
            // Nothing playable in it: the file goes, if the name still leads
            // to it (a name that now leads elsewhere is left alone).
            const QByteArray name = QFile::encodeName(path);
            struct stat now {};
            if (::lstat(name.constData(), &now) == 0 && now.st_dev == file.st_dev && now.st_ino == file.st_ino)
                ::unlink(name.constData());
        }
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
            known = item.fd >= 0 && ::fstat(item.fd, &file) == 0;
            const int fd = std::exchange(item.fd, -1);
            if (const int code = writer.open(fd, path, item.rate)) end(code);
            continue;
        }
        if (!active) continue;
        if (item.kind == ClipInput::Item::Kind::Close) {
            end(writer.close());
            continue;
        }
        if (item.afterDrop) {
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
