#pragma once

#include "camera/cloud/cam_prop_set.h"
#include "camera/drivers/record_file_header.h"
#include "utils/video_quality.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVector>

class VideoBuffer;

// How the P2P library reached the camera; Unknown where the library does not
// say (NESK) or before a connect.
enum class ConnectionMode { Unknown, P2P, Relay, Lan };

// Which P2P library a driver drives; Unavailable for the stand-in of a
// driver this build cannot offer.
enum class DriverKind { Unavailable = -1, Nesk = 0, Tutk = 1 };

// The P2P side of one camera session. A driver belongs to the GUI thread but
// its operations are called from the camera client's worker thread; only
// abort() is called from the GUI thread while connCamera() blocks. Results are
// 0 for success, a negative library code or a small positive driver code.
class DeviceClientDriver : public QObject {
    Q_OBJECT
public:
    DeviceClientDriver() : QObject(nullptr) {}
    ~DeviceClientDriver() override = default;

    virtual bool isConnected() = 0;
    virtual DriverKind driverKind() = 0;
    virtual int connCamera() = 0;
    virtual void disconnCamera() = 0;
    virtual void abort() = 0;
    virtual int stopPlay() = 0;
    virtual int play(VideoBuffer* buffer, VideoQuality quality, bool open_audio) = 0;
    virtual int setVideoQuality(VideoQuality quality) = 0;
    virtual void setPlayTime(int startTime, int offsetTime, int endTime) = 0;
    virtual int startRDT() = 0;
    virtual void stopRDT() = 0;
    virtual int playAudio() = 0;
    virtual int stopAudio() = 0;
    virtual void controlMotor(int direction) = 0;
    virtual void onMotorEvent(const QJsonObject& data) = 0;
    virtual void onIoctrlEvent(uint type, const QJsonObject& data) = 0;
    // The mode of the session last connected; read from any thread.
    virtual ConnectionMode connectionMode() const { return ConnectionMode::Unknown; }

signals:
    void failed(int err);
    void timeLineReady(QVector<RecordFileHeader> vec);

protected:
    // Property record of the device; never filled by the base. Its last text
    // field is the (empty) "mac" of the start command.
    CamPropSet properties;
    QString mac;
};
