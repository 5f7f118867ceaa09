#pragma once

#include "app/timeline/time_area_header.h"
#include "camera/drivers/record_file_header.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>

class RangeSink;
class UiTimer;

// Saves a stretch of a camera's memory card into a file: plays the range
// back and records it until the frames reach its end. It owns no widget;
// the tile hands it the capture time of every frame shown and its camera's
// failures, and turns playRequested into the camera's setPlayTime.
//
// The recording must hold only frames of the range, yet frames of what
// played before are still on their way when a new place is asked for. So
// the saver first asks for the range's first second alone and waits until
// that has arrived and the stream fell quiet; only then does it start the
// recording and ask for the whole range, whose first frame is then the
// first one recorded. The camera stops by itself at the range's end.
//
// The file is written under a temporary name ("<final name>.part", made
// anew at the start) and takes its final name only when complete, never
// replacing anything that stands there: a cancel or a failure removes it,
// so no half file is ever left under the final name. A ".part" file left by
// a program that was ended is removed by the next save in that folder.
class RangeSaver : public QObject {
    Q_OBJECT
public:
    enum class Stage { Idle, Priming, Recording, Closing, Saved, Failed, Cancelled };
    enum class Failure {
        None,
        CannotWrite,    // the folder cannot be made or the file not created
        Recorder,       // the recording failed (code: its error)
        StreamStopped,  // no frame of the range for kStallMs
        CameraFailed,   // the camera stopped or failed (code: its error)
        NotRenamed,     // the complete file could not take its name
        NoPicture,      // the recording closed without a picture in it
    };

    // How long the stream must be quiet before the range is asked for, and
    // after its last second before the file is closed.
    static constexpr int kQuietMs = 700;
    // How long without a frame of the range before the save gives up.
    static constexpr int kStallMs = 10000;

    // Takes ownership of the sink and the timers (null: real timers).
    RangeSaver(RangeSink* sink, UiTimer* quietTimer = nullptr, UiTimer* stallTimer = nullptr,
               QObject* parent = nullptr);
    ~RangeSaver() override;

    // records: the camera's list (as the timeline keeps it). Saves [start,
    // end) into directory under the camera's name; false when the range
    // holds no recording or a save is under way.
    bool start(const QVector<RecordFileHeader>& records, int start, int end, const QString& directory,
               const QString& cameraName);
    // Stops the save and removes the unfinished file; cancelled() follows.
    void cancel();

    Stage stage() const { return stage_; }
    bool isBusy() const { return stage_ == Stage::Priming || stage_ == Stage::Recording || stage_ == Stage::Closing; }
    int percent() const { return percent_; }
    int rangeStart() const { return start_; }
    int rangeEnd() const { return end_; }
    // Seconds of recording in the range, the file's expected length.
    int recordedSeconds() const { return total_; }
    // The final name of the file (known from start()), and while written,
    // the temporary one.
    QString path() const { return path_; }
    QString partPath() const { return path_ + QStringLiteral(".part"); }

    // The file name for a range of cameraName starting at `when`: as the
    // screenshots are named, with the video's extension.
    static QString fileName(const QString& cameraName, const QDateTime& when, int copy);

signals:
    void playRequested(int startTime, int offsetTime, int endTime);
    void progressChanged(int percent);
    void saved(QString path);
    void failed(RangeSaver::Failure failure, int code);
    void cancelled();

public slots:
    // The capture time of a frame the camera sent (seconds since 1970).
    void onFrame(quint32 timestamp);
    // The camera failed or stopped playing.
    void onCameraFailed(int code);

private:
    void onQuiet();
    void onStall();
    void onSinkFailed(int code);
    void onSinkFinished(int code);
    void beginRecording();
    void close();
    // Ends in failure (or cancel when failure is None and cancel is set).
    void abort(Stage stage, Failure failure, int code);
    void finishAbort();
    void setPercent(int percent);
    // Creates the temporary file under the first free name from copy
    // firstCopy on; false when none can be made.
    bool reserve(const QString& directory, int firstCopy);
    // Lets go of the temporary file's descriptor.
    void releasePart();

    RangeSink* sink_;
    UiTimer* quiet_;
    UiTimer* stall_;
    Stage stage_ = Stage::Idle;
    QVector<TimeAreaHeader> areas_;
    int play_start_ = 0;
    int play_offset_ = 0;
    int start_ = 0;
    int end_ = 0;
    int last_second_ = 0;  // the last recorded second of the range
    int total_ = 0;
    int percent_ = 0;
    bool primed_ = false;  // a frame of the range's first second arrived
    bool sink_running_ = false;
    Stage end_stage_ = Stage::Idle;
    Failure failure_ = Failure::None;
    int failure_code_ = 0;
    QString path_;
    QString camera_name_;
    QDateTime when_;  // the range's first recorded second, as the name tells
    int copy_ = 1;    // the copy number path_ was chosen with
    // The temporary file, open and marked in use while the save runs, so
    // that another save's clean-up leaves it alone.
    int part_fd_ = -1;
};
Q_DECLARE_METATYPE(RangeSaver::Failure)
