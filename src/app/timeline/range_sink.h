#pragma once

#include <QObject>
#include <QString>

// Where a saved range is written: a recording that takes what the camera
// sends from start() to stop(). An adapter over the program's clip recorder
// in the program; a fake in tests.
class RangeSink : public QObject {
    Q_OBJECT
public:
    explicit RangeSink(QObject* parent = nullptr) : QObject(parent) {}
    ~RangeSink() override = default;

    // finished() with this code: the file was closed with nothing in it
    // (no picture came); it is gone.
    static constexpr int kNothingRecorded = -1;

    // Begins writing into path, which the caller created empty and holds
    // open as fd for writing; the sink writes through fd (duplicated as it
    // needs, the caller closes its own) and never opens path by its name.
    // false (and nothing to stop) when it cannot.
    virtual bool start(int fd, const QString& path) = 0;
    // Ends the recording; finished() follows once the file is closed.
    virtual void stop() = 0;

signals:
    // The recording stopped by itself with an error code; finished() follows.
    void failed(int code);
    // The file is closed: code 0 when complete, kNothingRecorded, else the
    // error.
    void finished(int code);
};
