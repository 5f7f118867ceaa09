/*
 * Runs a headless play test. start() asks a CameraList for the account's cameras. onListLoaded
 * prints them and hands the chosen ones to watch(), which records each status signal in a
 * per-camera report and starts playback. While cameras play, a 40 ms timer drains decoded frames
 * into the reports, and a single-shot timer set to the requested seconds calls finish(). finish()
 * sets the exit code and stops the list; the list's stopped signal prints the results and emits
 * finished(). If the list cannot start, the run ends with code 2 and no results table.
 */
#include "headless_runner.h"

#include "camera/media/frame_info.h"
#include "camera/session/camera_list.h"
#include "camera/session/camera_session.h"

#include <QCoreApplication>
#include <QImage>

namespace {
const char* playStatusName(PlayStatus s) {
    switch (s) {
        case PlayStatus::AuthingPincode: return "authing-pincode";
        case PlayStatus::ReadingProperties: return "reading-properties";
        case PlayStatus::EstablishingConnection: return "establishing-connection";
        case PlayStatus::PreparingToPlay: return "preparing-to-play";
        case PlayStatus::Playing: return "playing";
    }
    return "unknown";
}
}  // namespace

HeadlessRunner::HeadlessRunner(const Options& options, QTextStream& out, QObject* parent)
    : QObject(parent), options_(options), out_(out) {
    // At 40 ms the pull timer fires about 25 times a second. Each tick drains every frame a
    // session has ready, so the interval bounds latency, not the frame count.
    pullTimer_.setInterval(40);
    connect(&pullTimer_, &QTimer::timeout, this, &HeadlessRunner::pullFrames);
    endTimer_.setSingleShot(true);
    connect(&endTimer_, &QTimer::timeout, this, &HeadlessRunner::finish);
}

HeadlessRunner::~HeadlessRunner() = default;

void HeadlessRunner::start() {
    listMgr_ = new CameraList(this);
    connect(listMgr_, &CameraList::deviceListLoaded, this, &HeadlessRunner::onListLoaded);
    // A list that cannot start ends the run here with exit code 2, and printReport is never
    // reached.
    connect(listMgr_, &CameraList::startFailed, this, [this](int err) {
        out_ << "camera list failed: " << err << Qt::endl;
        exitCode_ = 2;
        emit finished(exitCode_);
    });
    connect(listMgr_, &CameraList::stopped, this, [this]() {
        printReport();
        emit finished(exitCode_);
    });
    listMgr_->start();
}

void HeadlessRunner::onListLoaded(const QList<CameraSession*>& clients) {
    // Only the first delivered list is used. Once cameras are playing, or once finish() has begun,
    // later list updates are ignored.
    if (!playing_.isEmpty() || finishing_) return;
    out_ << "cameras: " << clients.size() << Qt::endl;
    for (CameraSession* c : clients) {
        out_ << "  " << c->did() << "  " << c->model() << "  \"" << c->name() << "\"  room=\"" << c->roomName()
             << "\"  " << (c->isOnline() ? "online" : "offline") << (c->isPincodeEnabled() ? "  pin" : "")
             << (c->isShared() ? "  shared" : "") << (c->usesNesk() ? "  nesk" : "  tutk") << Qt::endl;
    }
    for (CameraSession* c : clients) {
        // With no ids, every online camera is chosen. With ids, only listed cameras are chosen,
        // online or not. Cameras are taken in list order until maxCameras are watched, so 12
        // online cameras with the default 9 play the first 9.
        const bool chosen = options_.dids.isEmpty() ? c->isOnline() : options_.dids.contains(c->did());
        if (!chosen || playing_.size() >= options_.maxCameras) continue;
        watch(c);
    }
    if (playing_.isEmpty()) {
        out_ << "nothing to play" << Qt::endl;
        finish();
        return;
    }
    pullTimer_.start();
    endTimer_.start(options_.seconds * 1000);
}

void HeadlessRunner::watch(CameraSession* c) {
    playing_ << c;
    CameraReport report;
    report.did = c->did();
    reports_.insert(c, report);
    connect(c, &CameraSession::played, this, [this, c](PlayStatus s) {
        reports_[c].states << QString::fromLatin1(playStatusName(s));
        if (s == PlayStatus::Playing) reports_[c].playing = true;
    });
    connect(c, &CameraSession::failed, this, [this, c](int err) {
        reports_[c].states << QStringLiteral("failed(%1)").arg(err);
        reports_[c].errors << err;
    });
    connect(c, &CameraSession::onlineStateChanged, this,
            [this, c](bool on) { reports_[c].states << (on ? QStringLiteral("online") : QStringLiteral("offline")); });
    connect(c, &CameraSession::powerStateChanged, this,
            [this, c](bool on) { reports_[c].states << (on ? QStringLiteral("power-on") : QStringLiteral("asleep")); });
    connect(c, &CameraSession::timeLineReady, this,
            [this, c](const QVector<RecordFileHeader>& v) { reports_[c].timelineRecords = v.size(); });
    connect(c, &CameraSession::playStopped, this, [this, c]() { reports_[c].states << QStringLiteral("stopped"); });
    c->setStartTimelineAfterPlay(options_.timeline);
    c->play(videoQualityFromInt(options_.quality), options_.audio, QString());
}

void HeadlessRunner::pullFrames() {
    for (CameraSession* c : qAsConst(playing_)) {
        CameraReport& r = reports_[c];
        // Calls getCurrentFrame until it returns a null image, counting each non-null one. The
        // speed from the final empty call still feeds the peak.
        for (;;) {
            FrameInfo info;
            int speed = 0;
            const QImage image = c->getCurrentFrame(&info, true, &speed);
            r.bytesPerSecondMax = qMax<qint64>(r.bytesPerSecondMax, speed);
            if (image.isNull()) break;
            ++r.frames;
            r.width = info.width;
            r.height = info.height;
            r.lastTimestamp = info.timestamp;
        }
    }
}

void HeadlessRunner::finish() {
    // Both the end timer and the empty-list path call finish(). The flag turns a second call into
    // a no-op and also makes onListLoaded ignore later lists.
    if (finishing_) return;
    finishing_ = true;
    pullTimer_.stop();
    // One last drain after the timer stops, so frames decoded since the last tick still count.
    pullFrames();
    for (CameraSession* c : qAsConst(playing_))
        if (reports_.value(c).errors.isEmpty() && reports_.value(c).frames == 0) exitCode_ = 1;
    // The list's stopped signal, connected in start(), prints the results and emits finished()
    // with the code set above.
    listMgr_->stop();
}

void HeadlessRunner::printReport() {
    out_ << "results:" << Qt::endl;
    for (CameraSession* c : qAsConst(playing_)) {
        const CameraReport& r = reports_.value(c);
        out_ << "  " << r.did << "  states=" << r.states.join(QLatin1Char(',')) << "  frames=" << r.frames
             << "  size=" << r.width << "x" << r.height << "  peak_bytes_per_s=" << r.bytesPerSecondMax
             << "  last_capture_time=" << r.lastTimestamp;
        if (options_.timeline) out_ << "  timeline_records=" << r.timelineRecords;
        if (!r.errors.isEmpty()) {
            QStringList e;
            for (int err : r.errors) e << QString::number(err);
            out_ << "  errors=" << e.join(QLatin1Char(','));
        }
        out_ << Qt::endl;
    }
}
