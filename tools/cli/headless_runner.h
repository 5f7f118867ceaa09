/*
 * Declares the runner. Options holds what the command line chose. One CameraReport per watched
 * session, keyed by the session pointer in reports_, collects its status trail, frame count,
 * picture size and errors.
 */
#pragma once

#include "camera/session/play_status.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTextStream>
#include <QTimer>

class CameraSession;
class CameraList;

// Loads the account's camera list, plays the chosen cameras for a while,
// pulling frames as a tile would, and prints per camera what happened.
class HeadlessRunner : public QObject {
    Q_OBJECT
public:
    struct Options {
        QStringList dids;  // empty: every camera
        int seconds = 10;
        int quality = 2;
        bool audio = false;
        bool timeline = false;
        // Upper bound on sessions watched at once. The command line never sets it, so it stays at
        // 9 there.
        int maxCameras = 9;
    };

    HeadlessRunner(const Options& options, QTextStream& out, QObject* parent = nullptr);
    ~HeadlessRunner() override;

    void start();

signals:
    void finished(int exitCode);

private:
    struct CameraReport {
        QString did;
        QStringList states;
        qint64 frames = 0;
        qint64 bytesPerSecondMax = 0;
        int width = 0;
        int height = 0;
        // Capture timestamp from the FrameInfo of the last frame pulled.
        quint32 lastTimestamp = 0;
        int timelineRecords = 0;
        QList<int> errors;
        bool playing = false;
    };

    void onListLoaded(const QList<CameraSession*>& clients);
    void watch(CameraSession* client);
    void pullFrames();
    void finish();
    void printReport();

    Options options_;
    QTextStream& out_;
    CameraList* listMgr_ = nullptr;
    QList<CameraSession*> playing_;
    QHash<CameraSession*, CameraReport> reports_;
    QTimer pullTimer_;
    QTimer endTimer_;
    // Set by the first finish() call. It keeps finish() from running twice and stops onListLoaded
    // from watching new cameras.
    bool finishing_ = false;
    int exitCode_ = 0;
};
