#pragma once

#include <QList>
#include <QString>
#include <QVector>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "black_hole_listener.h"
#include "camera_motor.h"
#include "sim_camera_spec.h"
#include "sim_keys.h"

namespace simcam {
class ClipLibrary;
}
namespace simnesk {
class NeskSimCamera;
}

// The simulated NESK cameras (the camera side of libnesk). They share the
// directory of the older cameras: the owner hands resolve() to it. A client
// reaches a camera with a ticket from the cloud: the cloud's Ed25519
// signature over ticketText(did, nonce), checked by the camera.
//
// Camera behaviour worth knowing on the client side: videoquality 1 streams
// SD (640x360), any other value HD (1280x720); key frames carry frame type
// 1, the others 0; sound is the 440 Hz tone of AudioTone (G.711 A-law as
// codec 1027, PCM as 1029); the memory cards end a minute before start().
//
// start() and stop() belong to the owner's thread; every other method may
// be called from any thread. Fault methods return false for an unknown device id.
class NeskFleet {
public:
    struct Resolved {
        int result = 0;  // 0, -90 asleep/offline, -15 unknown
        std::string host;
        std::uint16_t port = 0;
    };

    NeskFleet();
    ~NeskFleet();
    NeskFleet(const NeskFleet&) = delete;
    NeskFleet& operator=(const NeskFleet&) = delete;

    bool start(const QString& listenAddress, const QString& stateDir, const QList<SimCameraSpec>& cameras);
    void stop();
    QString lastError() const;
    const SimKeys& keys() const { return keys_; }

    static QString ticketText(const QString& did, const QString& nonce);

    // Whether uid is one of these cameras, and where it listens.
    bool resolve(const std::string& uid, Resolved* out) const;
    bool contains(const QString& deviceId) const;
    QVector<SimRecording> recordings(const QString& deviceId) const;
    int sessionCount(const QString& deviceId) const;
    // The motor's position (pan, tilt); false for an unknown camera.
    bool motorPosition(const QString& deviceId, int* pan, int* tilt) const;
    // The same with the directions it was asked for.
    bool motorState(const QString& deviceId, simcam::CameraMotor::State* out) const;

    bool setAsleep(const QString& deviceId, bool asleep);
    bool setRefuseConnect(const QString& deviceId, bool on);
    bool setIgnoreConnect(const QString& deviceId, bool on);
    bool setConnectError(const QString& deviceId, bool on);  // the library reports code 4
    bool closeSessions(const QString& deviceId);             // the camera vanishes mid-stream
    bool setStopFrames(const QString& deviceId, bool on);
    bool setSilent(const QString& deviceId, bool on);
    // Connection attempts to the camera are dropped: the directory resolves
    // it to an address that never answers.
    bool setDropConnects(const QString& deviceId, bool on);
    bool clearFaults(const QString& deviceId);

private:
    std::shared_ptr<simnesk::NeskSimCamera> camera(const QString& deviceId) const;

    SimKeys keys_;
    std::shared_ptr<simcam::ClipLibrary> clips_;
    QString listenAddress_;
    mutable std::mutex m_;
    QString lastError_;
    std::map<QString, std::shared_ptr<simnesk::NeskSimCamera>> cameras_;
    simnesk::BlackHoleListener blackHole_;  // opened at start()
};
