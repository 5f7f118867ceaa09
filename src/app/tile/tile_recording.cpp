#include "app/tile/tile_recording.h"

#include "app/tile/tile_camera.h"
#include "camera/media/clip_input.h"
#include "utils/client_utility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// Copy names tried before giving up: " (2)" to " (99)".
constexpr int kMaxCopies = 99;
}  // namespace

TileRecording::TileRecording(TileCamera* camera, QObject* parent) : QObject(parent), camera_(camera) {
    connect(&recorder_, &ClipRecorder::lengthChanged, this, &TileRecording::lengthChanged);
    connect(&recorder_, &ClipRecorder::failed, this, [this](int code) {
        detach();
        emit failed(code, directory_);
    });
    connect(&recorder_, &ClipRecorder::finished, this, &TileRecording::finished);
}

TileRecording::~TileRecording() {
    detach();
}

QString TileRecording::reserveFile(const QString& directory, const QString& cameraName, const QDateTime& when) {
    if (!QDir().mkpath(directory)) return QString();
    const QDir dir(directory);
    for (int copy = 1; copy <= kMaxCopies; ++copy) {
        const QString path =
            dir.filePath(ClientUtility::snapshotFileName(cameraName, when, copy, QStringLiteral("mp4")));
        QFile file(path);
        // NewOnly: the name is taken here or not at all, so no earlier clip
        // or screenshot is ever replaced.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return path;
        if (!QFileInfo::exists(path)) return QString();
    }
    return QString();
}

bool TileRecording::start(const QString& directory) {
    if (!camera_ || recorder_.isRecording()) return false;
    directory_ = directory;
    const QString path = reserveFile(directory, camera_->name(), QDateTime::currentDateTime());
    if (path.isEmpty()) {
        qWarning("camera %s: no clip file can be made in %s", qUtf8Printable(camera_->did()),
                 qUtf8Printable(directory));
        emit failed(ClipError::CannotCreate, directory);
        return false;
    }
    qInfo("camera %s: recording a clip", qUtf8Printable(camera_->did()));
    recorder_.start(path, camera_->audioSampleRate());
    camera_->setClipInput(recorder_.input());
    return true;
}

void TileRecording::stop() {
    if (!recorder_.isRecording()) return;
    if (camera_) qInfo("camera %s: clip stopped", qUtf8Printable(camera_->did()));
    detach();
    recorder_.stop();
}

void TileRecording::detach() {
    if (camera_) camera_->setClipInput(nullptr);
}
