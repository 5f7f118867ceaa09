#pragma once

#include "camera/drivers/record_file_header.h"

#include <QThread>
#include <QVector>

class QTimer;

// Owns the reliable data channel of a session and reads the camera's list of
// recordings when it opens and every 40 seconds after.
class RDTUpdatethread : public QThread {
    Q_OBJECT
public:
    // A list longer than this (a year of four-minute stretches) is refused.
    static constexpr quint32 kMaxListBytes = 8u * 131072u;

    RDTUpdatethread(int session_id, int channel);
    ~RDTUpdatethread() override;
    void stop();

    // Reads one list from an open channel (the thread's refresh step).
    // Returns the records, or an empty list after a logged failure.
    QVector<RecordFileHeader> readTimeLine(int* error);

signals:
    void failed(int err);
    void rdtStarted(bool success);
    void timeLineReady(QVector<RecordFileHeader> vec);
    void getTimeLine_s();

public slots:
    void handleStarted();
    void handleFinished();
    void handleGetTimeLine();

private:
    int createChannel();
    void reopen();
    int dropPending();
    int readSome(char* into, int size);
    int readFull(char* into, int size);

    const int session_id_;
    const int channel_;
    int rdt_id_ = -1;
    QTimer* timer_ = nullptr;
};
