#pragma once

#include "camera/media/clip_error.h"

#include <QObject>
#include <QString>

#include <memory>
#include <thread>

class ClipInput;

// Records what one stream receives into a fragmented MP4 file: the video as
// it arrives (H.264 or H.265, not re-encoded) and the sound encoded to AAC.
// The file is written on the recorder's own thread ("ulo-clip"); the stream's
// threads only post into input(), the GUI thread only starts and stops.
// Because the file is written in fragments, it stays playable when the
// program is killed: at most the last two seconds or so are lost (the
// frames of the capture second under way and the fragment being filled).
//
// Thread rules: start(), stop() and the getters belong to the thread the
// recorder lives on; the signals arrive there through its event loop.
// input() may be handed to any thread and used after the recorder is gone.
class ClipRecorder : public QObject {
    Q_OBJECT

public:
    explicit ClipRecorder(QObject* parent = nullptr);
    // Closes a running recording properly and waits for the writer.
    ~ClipRecorder() override;

    // Begins recording through fd, a file the caller opened for writing
    // (the clip is never reopened by its name); the recorder owns fd from
    // here on and closes it on every path, a refusal included. path names
    // the clip in the signals and log lines, and the file is removed by it
    // when nothing playable was written (only while the name still leads to
    // that file). The video starts at the next key frame. audioRate: the
    // sample rate of the sound posted; the clip's sound track runs at it and
    // is silent where no sound came. false, with nothing changed, while a
    // recording runs or when fd < 0.
    bool start(int fd, const QString& path, int audioRate = 8000);

    // Creates path as a new file (never through a link, never over an
    // existing file, except an empty one the caller reserved under that
    // name) and records into it as above. A file that cannot be made ends
    // the recording at once with failed(CannotCreate).
    bool start(const QString& path, int audioRate = 8000);

    // Ends the recording: what was posted before is written, then the file
    // is closed and finished() follows. Nothing happens when none runs.
    void stop();

    bool isRecording() const { return recording_; }
    QString path() const { return path_; }
    // The length written so far, in milliseconds (as lengthChanged last said).
    qint64 lengthMs() const { return lengthMs_; }

    // Where the stream posts its access units and sound.
    std::shared_ptr<ClipInput> input() const { return input_; }

signals:
    // The length of the video written so far, whenever it grows by a tenth
    // of a second or more.
    void lengthChanged(qint64 ms);
    // The recording stopped by itself (a ClipError code; CodecChanged: the
    // clip before the change is whole); finished() follows. Never after
    // stop(): then finished() alone carries the code.
    void failed(int code);
    // The file is closed and playable (code ClipError::None), or the
    // recording ended with a failure (code as failed() said; what was
    // written before it is still playable). A recording that got no key
    // frame leaves no file and ends with lengthMs 0.
    void finished(QString path, qint64 lengthMs, int code);

    // The writer thread's word, handled on the recorder's own thread.
    void length_s(QString path, qint64 lengthMs);
    void ended_s(QString path, qint64 lengthMs, int code);

private:
    void run();
    void onLength(const QString& path, qint64 lengthMs);
    void onEnded(const QString& path, qint64 lengthMs, int code);

    std::shared_ptr<ClipInput> input_;
    std::thread thread_;
    bool recording_ = false;
    QString path_;
    qint64 lengthMs_ = 0;
};
