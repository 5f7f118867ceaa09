#include "app/timeline/range_saver.h"

#include "app/timeline/range_sink.h"
#include "app/timeline/time_line_model.h"
#include "app/timeline/time_range_choice.h"
#include "app/timeline/ui_timer.h"
#include "utils/client_utility.h"
#include "utils/safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Far more saves of one camera at one start time than anyone makes.
constexpr int kMaxCopies = 1000;
// As any new file: read and write for all, as the umask allows.
constexpr int kFileMode = 0666;

// True when anything stands under path, a link that leads nowhere included.
bool taken(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 || errno != ENOENT;
}
}  // namespace

RangeSaver::RangeSaver(RangeSink* sink, UiTimer* quietTimer, UiTimer* stallTimer, QObject* parent)
    : QObject(parent),
      sink_(sink),
      quiet_(quietTimer ? quietTimer : new QtUiTimer),
      stall_(stallTimer ? stallTimer : new QtUiTimer) {
    sink_->setParent(this);
    quiet_->setParent(this);
    stall_->setParent(this);
    quiet_->setSingleShot(true);
    stall_->setSingleShot(true);
    connect(quiet_, &UiTimer::timeout, this, &RangeSaver::onQuiet);
    connect(stall_, &UiTimer::timeout, this, &RangeSaver::onStall);
    connect(sink_, &RangeSink::failed, this, &RangeSaver::onSinkFailed);
    connect(sink_, &RangeSink::finished, this, &RangeSaver::onSinkFinished);
}

RangeSaver::~RangeSaver() {
    const bool unfinished = isBusy();
    if (sink_running_) {
        // The recording must be closed before its file can go.
        disconnect(sink_, nullptr, this, nullptr);
        delete sink_;
        sink_ = nullptr;
    }
    if (unfinished) QFile::remove(partPath());
    releasePart();
}

QString RangeSaver::fileName(const QString& cameraName, const QDateTime& when, int copy) {
    // Named so that the temporary name fits the file system too.
    QString name = ClientUtility::snapshotFileName(cameraName, when, copy, QStringLiteral("mp4.part"));
    name.chop(QStringLiteral(".part").size());
    return name;
}

bool RangeSaver::reserve(const QString& directory, int firstCopy) {
    const QDir dir(directory);
    for (int copy = firstCopy; copy <= kMaxCopies; ++copy) {
        const QString candidate = dir.filePath(fileName(camera_name_, when_, copy));
        if (taken(candidate)) continue;
        // The temporary name is made here or not at all: whatever stands
        // under it, a dangling link included, makes it the next copy's.
        const int fd = SafeFile::createExclusive(candidate + QStringLiteral(".part"), kFileMode);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            qWarning("range save: cannot create %s.part: %s", qUtf8Printable(candidate), std::strerror(errno));
            return false;
        }
        SafeFile::markInUse(fd);
        part_fd_ = fd;
        copy_ = copy;
        path_ = candidate;
        return true;
    }
    return false;
}

void RangeSaver::releasePart() {
    if (part_fd_ >= 0) ::close(part_fd_);
    part_fd_ = -1;
}

bool RangeSaver::start(const QVector<RecordFileHeader>& records, int start, int end, const QString& directory,
                       const QString& cameraName) {
    if (isBusy()) return false;
    const QVector<RecordFileHeader> usable = TimeLineModel::usableRecords(records);
    QVector<QDate> dates;
    TimeLineModel::buildAreas(usable, &areas_, &dates);
    total_ = TimeRangeChoice::recordedWithin(areas_, start, end);
    if (total_ <= 0) return false;

    // The first and the last recorded second inside the range.
    start_ = end;
    last_second_ = start;
    for (const TimeAreaHeader& a : areas_) {
        const int lo = qMax(a.start, start);
        const int hi = qMin(a.end(), end);
        if (hi <= lo) continue;
        start_ = qMin(start_, lo);
        last_second_ = qMax(last_second_, hi - 1);
    }
    end_ = end;
    const TimeLineModel::PlaySpot spot = TimeLineModel::locate(usable, start_);
    play_start_ = spot.start;
    play_offset_ = spot.offset;
    percent_ = 0;
    primed_ = false;
    end_stage_ = Stage::Idle;
    failure_ = Failure::None;
    failure_code_ = 0;

    path_.clear();
    releasePart();
    camera_name_ = cameraName;
    when_ = QDateTime::fromSecsSinceEpoch(start_);
    if (QDir().mkpath(directory)) {
        ClientUtility::removeUnfinishedFiles(directory);
        reserve(directory, 1);
    }
    stage_ = Stage::Priming;
    if (path_.isEmpty()) {
        abort(Stage::Failed, Failure::CannotWrite, 0);
        return true;
    }
    qInfo("range save: %d..%d (%d s recorded)", start_, end_, total_);
    stall_->start(kStallMs);
    // The first second alone: what played before drains meanwhile.
    emit playRequested(play_start_, play_offset_, start_ + 1);
    return true;
}

void RangeSaver::cancel() {
    if (!isBusy() || end_stage_ != Stage::Idle) return;
    qInfo("range save: cancelled");
    abort(Stage::Cancelled, Failure::None, 0);
}

void RangeSaver::onFrame(quint32 timestamp) {
    const qint64 t = timestamp;
    if (stage_ == Stage::Priming && end_stage_ == Stage::Idle) {
        // Every frame, stale or not, shows the stream is not quiet yet.
        if (t == start_) {
            primed_ = true;
            stall_->start(kStallMs);
        }
        if (primed_) quiet_->start(kQuietMs);
        return;
    }
    if (stage_ != Stage::Recording) return;
    if (t < start_) return;
    if (t >= end_) {
        // A camera that went on past the end (or back to live).
        close();
        return;
    }
    stall_->start(kStallMs);
    const int covered = TimeRangeChoice::recordedWithin(areas_, start_, t + 1);
    setPercent(int(qint64(covered) * 100 / total_));
    // The frames of the last second come for about a second more; the
    // camera then stops, and the quiet after it ends the file.
    if (t >= last_second_) quiet_->start(kQuietMs);
}

void RangeSaver::onCameraFailed(int code) {
    if ((stage_ != Stage::Priming && stage_ != Stage::Recording) || end_stage_ != Stage::Idle) return;
    qWarning("range save: the camera stopped (%d)", code);
    abort(Stage::Failed, Failure::CameraFailed, code);
}

void RangeSaver::onQuiet() {
    if (end_stage_ != Stage::Idle) return;
    if (stage_ == Stage::Priming && primed_)
        beginRecording();
    else if (stage_ == Stage::Recording)
        close();
}

void RangeSaver::onStall() {
    if ((stage_ != Stage::Priming && stage_ != Stage::Recording) || end_stage_ != Stage::Idle) return;
    qWarning("range save: no frame of the range for %d ms", kStallMs);
    abort(Stage::Failed, Failure::StreamStopped, 0);
}

void RangeSaver::beginRecording() {
    if (!sink_->start(part_fd_, partPath())) {
        qWarning("range save: the file cannot be written");
        abort(Stage::Failed, Failure::CannotWrite, 0);
        return;
    }
    sink_running_ = true;
    stage_ = Stage::Recording;
    stall_->start(kStallMs);
    emit playRequested(play_start_, play_offset_, end_);
}

void RangeSaver::close() {
    quiet_->stop();
    stall_->stop();
    stage_ = Stage::Closing;
    sink_->stop();
}

void RangeSaver::onSinkFailed(int code) {
    if (!isBusy() || end_stage_ != Stage::Idle) return;
    qWarning("range save: the recording failed (%d)", code);
    abort(Stage::Failed, Failure::Recorder, code);
}

void RangeSaver::onSinkFinished(int code) {
    sink_running_ = false;
    if (end_stage_ != Stage::Idle) {
        finishAbort();
        return;
    }
    if (stage_ != Stage::Closing) return;
    if (code == RangeSink::kNothingRecorded) {
        qWarning("range save: no picture of the range came");
        end_stage_ = Stage::Failed;
        failure_ = Failure::NoPicture;
        failure_code_ = 0;
        finishAbort();
        return;
    }
    if (code != 0) {
        qWarning("range save: the file was not completed (%d)", code);
        end_stage_ = Stage::Failed;
        failure_ = Failure::Recorder;
        failure_code_ = code;
        finishAbort();
        return;
    }
    // Complete: it takes its name now, the next free one should anything
    // have taken it meanwhile. Nothing standing there is ever replaced.
    const QString directory = QFileInfo(path_).absolutePath();
    QString target = path_;
    int error = 0;
    for (int copy = copy_; copy <= kMaxCopies; ++copy) {
        target = QDir(directory).filePath(fileName(camera_name_, when_, copy));
        error = SafeFile::renameNoReplace(partPath(), target) == 0 ? 0 : errno;
        if (error != EEXIST) break;
    }
    if (error != 0) {
        qWarning("range save: the file cannot take its name: %s", std::strerror(error));
        end_stage_ = Stage::Failed;
        failure_ = Failure::NotRenamed;
        finishAbort();
        return;
    }
    releasePart();
    path_ = target;
    stage_ = Stage::Saved;
    setPercent(100);
    qInfo("range save: saved %d s", total_);
    emit saved(path_);
}

void RangeSaver::abort(Stage stage, Failure failure, int code) {
    quiet_->stop();
    stall_->stop();
    end_stage_ = stage;
    failure_ = failure;
    failure_code_ = code;
    stage_ = Stage::Closing;
    if (sink_running_) {
        sink_->stop();  // finished() follows, then the file goes
        return;
    }
    finishAbort();
}

void RangeSaver::finishAbort() {
    if (!path_.isEmpty()) QFile::remove(partPath());
    releasePart();
    stage_ = end_stage_;
    end_stage_ = Stage::Idle;
    if (stage_ == Stage::Cancelled)
        emit cancelled();
    else
        emit failed(failure_, failure_code_);
}

void RangeSaver::setPercent(int percent) {
    percent = qBound(0, percent, 100);
    if (percent == percent_) return;
    percent_ = percent;
    emit progressChanged(percent_);
}
