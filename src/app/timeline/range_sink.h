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

    // Begins writing into path; false (and nothing to stop) when it cannot.
    virtual bool start(const QString& path) = 0;
    // Ends the recording; finished() follows once the file is closed.
    virtual void stop() = 0;

signals:
    // The recording stopped by itself with an error code; finished() follows.
    void failed(int code);
    // The file is closed: code 0 when complete, else the error.
    void finished(int code);
};
