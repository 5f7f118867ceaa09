#include "app/tile/tile_screenshot.h"

#include "camera/session/abstract_camera_session.h"
#include "controls/screen_flash.h"
#include "utils/client_utility.h"
#include "utils/safe_file.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <cerrno>

#include <unistd.h>

namespace {
// Far more screenshots of one camera in one minute than anyone takes.
constexpr int kMaxCopies = 1000;
// As any new file: read and write for all, as the umask allows.
constexpr int kFileMode = 0666;
}  // namespace

TileScreenshot::TileScreenshot(AbstractCameraSession* camera, const QImage& shown, QWidget* window,
                               const QString& directory, int flashMs)
    : camera_(camera),
      window_(window),
      shown_(shown),
      name_(camera ? camera->name() : QString()),
      did_(camera ? camera->did() : QString()),
      directory_(directory),
      flashMs_(flashMs) {}

void TileScreenshot::start() {
    stage_ = Stage::Flashing;
    // The camera's own resolution is wanted; the next decoded picture brings
    // it while the flash runs.
    if (camera_) {
        camera_->takeFullPicture();  // drop one left over from an earlier request
        camera_->requestFullPicture();
    }
    if (window_) new ScreenFlash(window_, flashMs_);
    QTimer::singleShot(flashMs_, this, &TileScreenshot::finish);
}

void TileScreenshot::finish() {
    if (stage_ != Stage::Flashing) return;
    stage_ = Stage::Saving;
    QImage picture = camera_ ? camera_->takeFullPicture() : QImage();
    if (picture.isNull()) picture = shown_;
    const Saved saved = save(picture, directory_, name_, QDateTime::currentDateTime());
    if (saved.failure != Failure::None)
        qWarning("camera %s: screenshot not saved (%s)", qUtf8Printable(did_),
                 saved.failure == Failure::NoFolder ? "no folder" : "not written");
    stage_ = Stage::Done;
    emit finished(picture, saved.path, saved.failure, directory_);
    deleteLater();
}

TileScreenshot::Saved TileScreenshot::save(const QImage& picture, const QString& directory, const QString& cameraName,
                                           const QDateTime& when) {
    if (!QDir().mkpath(directory)) return {QString(), Failure::NoFolder};
    const QDir dir(directory);
    for (int copy = 1; copy <= kMaxCopies; ++copy) {
        const QString path = dir.filePath(ClientUtility::snapshotFileName(cameraName, when, copy));
        // The file is made here or not at all, and written through the
        // descriptor that made it: an earlier screenshot, or anything else
        // standing under that name (a link too, wherever it leads), is
        // never replaced nor written through.
        const int fd = SafeFile::createExclusive(path, kFileMode);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return {QString(), Failure::NotWritten};
        QFile file;
        bool written = file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle) &&
                       picture.save(&file, "PNG") && file.flush();
        file.close();
        written = ::close(fd) == 0 && written;
        if (!written) {
            QFile::remove(path);
            return {QString(), Failure::NotWritten};
        }
        return {path, Failure::None};
    }
    return {QString(), Failure::NotWritten};
}
