#pragma once

// The camera stack as the window drives it, without the window: the list
// manager signed in to the simulator, one "tile" per camera that plays it,
// pulls its images on a timer and plays it again after a failure, with a
// retry budget.

#include "camera/session/camera_list.h"
#include "camera/session/camera_session.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class HeadlessTile : public QObject {
    Q_OBJECT
public:
    static constexpr int kPullMs = 40;

    HeadlessTile(CameraSession* client, const QString& pincode, QObject* parent = nullptr);

    void play();
    CameraSession* client() const { return client_; }
    qint64 frames() const { return frames_; }
    int failures() const { return failures_; }
    int retries() const { return retries_; }
    // Replays after a failure or stop while this holds.
    void setRetrying(bool on) { retrying_ = on; }
    void setRetryDelay(int ms) { retryDelayMs_ = ms; }
    void resetCounts();

private:
    void pull();
    void scheduleRetry();

    // The list manager may retire the client (a camera gone from the list).
    QPointer<CameraSession> client_;
    QString pincode_;
    QTimer pullTimer_;
    QTimer retryTimer_;
    qint64 frames_ = 0;
    int failures_ = 0;
    int retries_ = 0;
    bool retrying_ = true;
    int retryDelayMs_ = 500;
};

// Resident set size of this process in KiB after the allocator returned
// what it holds unused (0 when unknown).
long residentKiB();
