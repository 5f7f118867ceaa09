#pragma once

#include <QList>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "camera_motor.h"
#include "sim_camera_spec.h"
#include "sim_keys.h"

namespace simcam {
class ClipLibrary;
class DirectoryServer;
class SimCamera;
}  // namespace simcam

// The simulated P2P cameras of the simulator and the directory that resolves
// their P2P ids. Each camera listens on its own port of the listen address;
// clients find it through the directory (directoryPort()). start() and
// stop() belong to the owner's thread; every other method may be called from
// any thread. Fault methods return false for an unknown device id.
//
// Camera behaviour worth knowing on the client side: videoquality 1 streams
// SD (640x360), any other value HD (1280x720); byte 16 of the frame header is
// 1 on key frames; the memory cards end a minute before start().
//
// Typical wiring:
//     CameraFleet fleet;
//     if (!fleet.start(QStringLiteral("127.0.0.1"), stateDir, specs)) qCritical() << fleet.lastError();
//     deployment["p2p_directory"] = fleet.directoryAddress();
class CameraFleet {
public:
    CameraFleet();
    ~CameraFleet();
    CameraFleet(const CameraFleet&) = delete;
    CameraFleet& operator=(const CameraFleet&) = delete;

    // Opens the directory (on directoryPort, 0 for any free port) and the
    // cameras. Makes the video clips into stateDir the first time (seconds).
    bool start(const QString& listenAddress, const QString& stateDir, const QList<SimCameraSpec>& cameras,
               quint16 directoryPort = 0);
    void stop();
    QString lastError() const;

    quint16 directoryPort() const;
    // "host:port" as the deployment document's "p2p_directory" carries it.
    QString directoryAddress() const;
    const SimKeys& keys() const { return keys_; }

    // Asked by the directory for a P2P id that none of these cameras has
    // (e.g. the NESK cameras that share the directory).
    struct Resolution {
        int result = 0;  // 0, or the connect's error code (unknown device, offline)
        std::string host;
        std::uint16_t port = 0;
    };
    using FallbackResolver = std::function<bool(const std::string& uid, Resolution* out)>;
    void setFallbackResolver(FallbackResolver resolver);

    bool addCamera(const SimCameraSpec& cameraSpec);
    bool removeCamera(const QString& deviceId);
    QList<SimCameraSpec> cameras() const;
    // The camera's recordings, oldest first.
    QVector<SimRecording> recordings(const QString& deviceId) const;
    // Sessions the camera holds now.
    int sessionCount(const QString& deviceId) const;
    // Video frames the camera has sent over all its sessions; -1 for an unknown camera.
    qint64 videoFramesSent(const QString& deviceId) const;
    qint64 videoBytesSent(const QString& deviceId) const;
    // The motor's position and the directions it was asked for; false for an unknown camera.
    bool motorState(const QString& deviceId, simcam::CameraMotor::State* out) const;

    // State and faults.
    bool setAsleep(const QString& deviceId, bool asleep);  // asleep: offline, sessions end
    bool setPassword(const QString& deviceId, const QString& password);
    bool setRefuseConnect(const QString& deviceId, bool on);
    bool setIgnoreConnect(const QString& deviceId, bool on);  // the connect blocks until stopped
    bool closeSessions(const QString& deviceId);              // the camera closes mid-stream
    bool setStopFrames(const QString& deviceId, bool on);     // no media, keep-alives go on
    bool setSilent(const QString& deviceId, bool on);         // nothing at all: remote time-out
    bool damageNextFrame(const QString& deviceId, SimFrameDamage how);
    bool setSplitRdtWrites(const QString& deviceId, bool on);
    bool setIgnoreRdt(const QString& deviceId, bool on);
    bool setTrickleRdt(const QString& deviceId, bool on);
    bool setAnnouncedListLength(const QString& deviceId, int bytes);  // -1: the true length
    bool setExtraRecords(const QString& deviceId, int count);         // an over-long list
    bool clearFaults(const QString& deviceId);                        // every fault, the changed password too

private:
    std::shared_ptr<simcam::SimCamera> camera(const QString& deviceId) const;
    bool startCamera(const SimCameraSpec& cameraSpec);

    SimKeys keys_;
    std::shared_ptr<simcam::ClipLibrary> clips_;
    std::unique_ptr<simcam::DirectoryServer> directory_;
    QString listenAddress_;
    QString stateDir_;
    std::uint32_t cardEnd_ = 0;
    mutable std::mutex m_;
    QString lastError_;
    std::map<QString, std::shared_ptr<simcam::SimCamera>> cameras_;
    FallbackResolver fallback_;
};
