#include "app/tile/tile_recording.h"

#include "camera/media/clip_input.h"
#include "camera/session/abstract_camera_session.h"
#include "utils/client_utility.h"
#include "utils/safe_file.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
// Copy names tried before giving up: " (2)" to " (99)".
constexpr int kMaxCopies = 99;
// As any new file: read and write for all, as the umask allows.
constexpr int kFileMode = 0666;
}  // namespace

TileRecording::TileRecording(AbstractCameraSession* camera, QObject* parent) : QObject(parent), camera_(camera) {
    connect(&recorder_, &ClipRecorder::lengthChanged, this, &TileRecording::lengthChanged);
    connect(&recorder_, &ClipRecorder::failed, this, [this](int code) {
        detach();
        emit failed(code, directory_);
    });
    connect(&recorder_, &ClipRecorder::finished, this, [this](const QString& path, qint64 lengthMs, int code) {
        // The file is closed: no longer ours to hold.
        if (path == reserved_) release();
        emit finished(path, lengthMs, code);
    });
}

TileRecording::~TileRecording() {
    detach();
    release();
}

TileRecording::Reserved TileRecording::reserveFile(const QString& directory, const QString& cameraName,
                                                   const QDateTime& when) {
    if (!QDir().mkpath(directory)) return {};
    // What a recording ended with the program left: a name reserved and
    // still empty.
    ClientUtility::removeUnfinishedFiles(directory);
    const QDir dir(directory);
    for (int copy = 1; copy <= kMaxCopies; ++copy) {
        const QString path =
            dir.filePath(ClientUtility::snapshotFileName(cameraName, when, copy, QStringLiteral("mp4")));
        // The name is taken here or not at all: no earlier clip or
        // screenshot is ever replaced, and anything else standing under it
        // (a link too, even one that leads nowhere) makes it the next copy's.
        const int fd = SafeFile::createExclusive(path, kFileMode);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            qWarning("cannot create %s: %s", qUtf8Printable(path), std::strerror(errno));
            return {};
        }
        SafeFile::markInUse(fd);
        return {fd, path};
    }
    return {};
}

bool TileRecording::start(const QString& directory) {
    if (!camera_ || recorder_.isRecording()) return false;
    directory_ = directory;
    const Reserved file = reserveFile(directory, camera_->name(), QDateTime::currentDateTime());
    if (file.fd < 0) {
        qWarning("camera %s: no clip file can be made in %s", qUtf8Printable(camera_->did()),
                 qUtf8Printable(directory));
        emit failed(ClipError::CannotCreate, directory);
        return false;
    }
    qInfo("camera %s: recording a clip", qUtf8Printable(camera_->did()));
    release();
    reserved_fd_ = file.fd;
    reserved_ = file.path;
    // The recorder writes through its own copy of the descriptor; this one
    // keeps the file marked in use until it is closed.
    if (!recorder_.start(::fcntl(file.fd, F_DUPFD_CLOEXEC, 0), file.path, camera_->audioSampleRate())) {
        qWarning("camera %s: the clip cannot be written: %s", qUtf8Printable(camera_->did()), std::strerror(errno));
        ::unlink(QFile::encodeName(file.path).constData());
        release();
        emit failed(ClipError::CannotCreate, directory);
        return false;
    }
    camera_->setClipInput(recorder_.input());
    attached_ = true;
    return true;
}

void TileRecording::stop() {
    if (!recorder_.isRecording()) return;
    if (camera_) qInfo("camera %s: clip stopped", qUtf8Printable(camera_->did()));
    detach();
    recorder_.stop();
}

void TileRecording::detach() {
    // Only the input this recording handed over is taken back: once it was,
    // the camera's input may be another recorder's (a range save's).
    if (!attached_) return;
    attached_ = false;
    if (camera_) camera_->setClipInput(nullptr);
}

void TileRecording::release() {
    if (reserved_fd_ >= 0) ::close(reserved_fd_);
    reserved_fd_ = -1;
    reserved_.clear();
}
