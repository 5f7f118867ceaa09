#pragma once

#include "camera/media/clip_recorder.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

class AbstractCameraSession;

// The clip a tile records: a file beside the screenshots, named like them
// (".mp4", the next free " (2)" copy name when taken), fed by the camera
// session through the recorder's input. The recorder writes on its own
// thread; this object lives on the GUI thread with the tile.
class TileRecording : public QObject {
    Q_OBJECT
public:
    explicit TileRecording(AbstractCameraSession* camera, QObject* parent = nullptr);
    // A recording still running is closed properly (its file stays).
    ~TileRecording() override;

    // Begins a clip in directory (made when missing). false, after failed(),
    // when no file can be made there.
    bool start(const QString& directory);
    // Ends the clip; finished() follows once the file is closed.
    void stop();
    bool isRecording() const { return recorder_.isRecording(); }
    qint64 lengthMs() const { return recorder_.lengthMs(); }
    QString path() const { return recorder_.path(); }

    struct Reserved {
        int fd = -1;  // open for writing, marked in use (SafeFile::markInUse)
        QString path;
    };
    // Makes a new empty file for the camera's clip of `when` in directory
    // (the next free copy name) and returns it open; nothing that stands
    // under a name is ever replaced or written through. fd -1 when none can
    // be made. Empty clip files that ended programs left in directory go
    // first.
    static Reserved reserveFile(const QString& directory, const QString& cameraName, const QDateTime& when);

signals:
    void lengthChanged(qint64 ms);
    // The recording stopped by itself: a ClipError code and the folder.
    void failed(int code, QString directory);
    // The clip's file is closed: its path, length and how it ended (a
    // ClipError code); length 0: nothing was recorded and no file is left.
    void finished(QString path, qint64 lengthMs, int code);

private:
    void detach();
    void release();

    QPointer<AbstractCameraSession> camera_;
    ClipRecorder recorder_;
    QString directory_;
    bool attached_ = false;  // the camera posts into this recording's input
    // The clip's file, held open (and so marked in use) until it is closed.
    int reserved_fd_ = -1;
    QString reserved_;
};
