#include "camera_rig.h"

#include "camera/media/frame_info.h"

#include <QFile>

#include <malloc.h>

HeadlessTile::HeadlessTile(CameraSession* client, const QString& pincode, QObject* parent)
    : QObject(parent), client_(client), pincode_(pincode) {
    // Pictures at a 3x3 tile's size, as the window asks for them: memory then
    // measures what the sessions keep, not how deep the picture queues are.
    client_->setVideoFrameSize(320, 180);
    pullTimer_.setInterval(kPullMs);
    connect(&pullTimer_, &QTimer::timeout, this, &HeadlessTile::pull);
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &HeadlessTile::play);
    connect(client_, &CameraSession::failed, this, [this](int) {
        ++failures_;
        scheduleRetry();
    });
    connect(client_, &CameraSession::playStopped, this, &HeadlessTile::scheduleRetry);
    pullTimer_.start();
}

void HeadlessTile::play() {
    if (!client_ || client_->status() != ConnectStatus::Disconnected) return;
    client_->play(VideoQuality::HD, false, pincode_);
}

void HeadlessTile::resetCounts() {
    frames_ = 0;
    failures_ = 0;
    retries_ = 0;
}

void HeadlessTile::scheduleRetry() {
    if (!retrying_) return;
    ++retries_;
    retryTimer_.start(retryDelayMs_);
}

void HeadlessTile::pull() {
    if (!client_) return;
    FrameInfo info;
    int speed = 0;
    const QImage image = client_->getCurrentFrame(&info, true, &speed);
    if (!image.isNull()) ++frames_;
    // A failed play that left the client idle without a signal is retried
    // too, as the tile's own status check does.
    if (retrying_ && client_->status() == ConnectStatus::Disconnected && !retryTimer_.isActive()) scheduleRetry();
}

long residentKiB() {
    // Freed memory the allocator still holds is not in use: give it back first.
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}
