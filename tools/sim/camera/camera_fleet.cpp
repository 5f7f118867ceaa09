/*
 * Runs a set of simulated cameras and the directory server that tells clients where each one
 * listens. start() opens the keys, records the listen address, state directory and card end time,
 * starts the directory with a resolver that searches the cameras by P2P id, and then adds each
 * camera; any failure stores lastError() and returns false. The camera map, the shared settings,
 * the fallback resolver and lastError_ sit behind m_. Per-camera calls copy the camera's shared
 * pointer under the lock and act on it after releasing it. Fault setters write the camera's atomic
 * CameraFaults, which its sessions read while they run.
 */
#include "camera_fleet.h"

#include <QtGlobal>

#include <ctime>

#include "clip_library.h"
#include "directory_server.h"
#include "iotc/iotc_api.h"
#include "sim_camera.h"

using simcam::SimCamera;

namespace {
// The memory cards end this long before the fleet starts.
constexpr std::uint32_t kCardEndsBeforeStart = 60;
}  // namespace

CameraFleet::CameraFleet() : clips_(std::make_shared<simcam::ClipLibrary>()) {}

CameraFleet::~CameraFleet() {
    stop();
}

bool CameraFleet::start(const QString& listenAddress, const QString& stateDir, const QList<SimCameraSpec>& cameras,
                        quint16 directoryPort) {
    QString error;
    if (!keys_.open(stateDir, &error)) {
        std::lock_guard<std::mutex> lock(m_);
        lastError_ = error;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_);
        listenAddress_ = listenAddress;
        stateDir_ = stateDir;
        // Unsigned seconds since the epoch; e.g. a start at time 1000 gives a card end of 940.
        cardEnd_ = static_cast<std::uint32_t>(std::time(nullptr)) - kCardEndsBeforeStart;
    }
    // The resolver holds m_ for its whole run, including while it calls the fallback, so a
    // fallback must not call a fleet method that takes m_. An asleep camera answers offline with
    // no address. A P2P id that neither a camera nor the fallback knows answers unknown device.
    directory_ = std::make_unique<simcam::DirectoryServer>([this](const std::string& uid) {
        simcam::DirectoryServer::Answer a;
        std::lock_guard<std::mutex> lock(m_);
        for (const auto& entry : cameras_) {
            if (entry.second->p2pId() != uid) continue;
            if (entry.second->asleep()) {
                a.result = ULO_IOTC_ERR_DEVICE_OFFLINE;
            } else {
                a.host = listenAddress_.toStdString();
                a.port = entry.second->port();
            }
            return a;
        }
        Resolution other;
        if (fallback_ && fallback_(uid, &other)) {
            a.result = other.result;
            a.host = other.host;
            a.port = other.port;
            return a;
        }
        a.result = ULO_IOTC_ERR_UNKNOWN_DEVICE;
        return a;
    });
    // On failure the directory is dropped, so directoryPort() then reads 0.
    if (!directory_->start(listenAddress.toStdString(), directoryPort)) {
        std::lock_guard<std::mutex> lock(m_);
        lastError_ = QStringLiteral("cannot listen on %1:%2").arg(listenAddress).arg(directoryPort);
        directory_.reset();
        return false;
    }
    // One camera that fails stops the whole fleet, including the cameras already added.
    for (const SimCameraSpec& cameraSpec : cameras) {
        if (!addCamera(cameraSpec)) {
            stop();
            return false;
        }
    }
    qInfo("sim cameras: %d cameras, directory on %s", static_cast<int>(cameras.size()), qPrintable(directoryAddress()));
    return true;
}

void CameraFleet::stop() {
    // Stopping the directory first keeps further lookups away from cameras that are being removed.
    if (directory_) directory_->stop();
    std::map<QString, std::shared_ptr<SimCamera>> stopping;
    {
        std::lock_guard<std::mutex> lock(m_);
        // The map is swapped out under m_ and the cameras are stopped after the lock is released.
        // A second call finds an empty map and no directory, so the destructor's call does nothing
        // more.
        stopping.swap(cameras_);
    }
    for (auto& entry : stopping) entry.second->stop();
    stopping.clear();
    directory_.reset();
}

QString CameraFleet::lastError() const {
    std::lock_guard<std::mutex> lock(m_);
    return lastError_;
}

void CameraFleet::setFallbackResolver(FallbackResolver resolver) {
    std::lock_guard<std::mutex> lock(m_);
    fallback_ = std::move(resolver);
}

quint16 CameraFleet::directoryPort() const {
    // Reads directory_ without m_; only start() and stop() change it, and both run on the owner's
    // thread.
    return directory_ ? directory_->port() : 0;
}

QString CameraFleet::directoryAddress() const {
    std::lock_guard<std::mutex> lock(m_);
    return QStringLiteral("%1:%2").arg(listenAddress_).arg(directoryPort());
}

// An empty device id or P2P id, or a device id already present, is refused before any work. The
// settings are copied under m_ because making the clips and starting the camera run without the
// lock and may take seconds.
bool CameraFleet::addCamera(const SimCameraSpec& cameraSpec) {
    QString stateDir;
    QString listenAddress;
    std::uint32_t cardEnd;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (cameras_.count(cameraSpec.deviceId) || cameraSpec.deviceId.isEmpty() || cameraSpec.p2pId.isEmpty()) {
            lastError_ = QStringLiteral("camera %1 is a duplicate or lacks an id").arg(cameraSpec.deviceId);
            return false;
        }
        stateDir = stateDir_;
        listenAddress = listenAddress_;
        cardEnd = cardEnd_;
    }
    QString error;
    // The clip library is shared by all cameras, and ensure() is asked for the codec and clip set
    // of each spec.
    if (!clips_->ensure(stateDir, cameraSpec.videoCodec, cameraSpec.clipSet, &error)) {
        std::lock_guard<std::mutex> lock(m_);
        lastError_ = error;
        return false;
    }
    auto camera = std::make_shared<SimCamera>(cameraSpec, keys_, clips_, cardEnd);
    if (!camera->start(listenAddress.toStdString())) {
        std::lock_guard<std::mutex> lock(m_);
        lastError_ = QStringLiteral("camera %1 cannot listen").arg(cameraSpec.deviceId);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_);
    if (cameras_.count(cameraSpec.deviceId)) return false;
    cameras_[cameraSpec.deviceId] = std::move(camera);
    return true;
}

// The camera leaves the map under m_ and is stopped afterwards, so its stop does not hold the
// fleet's lock.
bool CameraFleet::removeCamera(const QString& deviceId) {
    std::shared_ptr<SimCamera> camera;
    {
        std::lock_guard<std::mutex> lock(m_);
        auto it = cameras_.find(deviceId);
        if (it == cameras_.end()) return false;
        camera = std::move(it->second);
        cameras_.erase(it);
    }
    camera->stop();
    return true;
}

QList<SimCameraSpec> CameraFleet::cameras() const {
    std::lock_guard<std::mutex> lock(m_);
    QList<SimCameraSpec> out;
    for (const auto& entry : cameras_) out.append(entry.second->cameraSpec());
    return out;
}

std::shared_ptr<SimCamera> CameraFleet::camera(const QString& deviceId) const {
    std::lock_guard<std::mutex> lock(m_);
    auto it = cameras_.find(deviceId);
    return it == cameras_.end() ? nullptr : it->second;
}

QVector<SimRecording> CameraFleet::recordings(const QString& deviceId) const {
    // The local shared pointer keeps the camera alive while its records are copied, even if it is
    // removed from the fleet meanwhile.
    auto c = camera(deviceId);
    if (!c) return {};
    const auto& records = c->card().records();
    return QVector<SimRecording>(records.begin(), records.end());
}

qint64 CameraFleet::videoFramesSent(const QString& deviceId) const {
    const auto c = camera(deviceId);
    return c ? qint64(c->videoFramesSent()) : -1;
}

qint64 CameraFleet::videoBytesSent(const QString& deviceId) const {
    const auto c = camera(deviceId);
    return c ? qint64(c->videoBytesSent()) : -1;
}

// out is written only when the camera is found.
bool CameraFleet::motorState(const QString& deviceId, simcam::CameraMotor::State* out) const {
    const auto c = camera(deviceId);
    if (!c) return false;
    *out = c->motor().state();
    return true;
}

int CameraFleet::sessionCount(const QString& deviceId) const {
    auto c = camera(deviceId);
    return c ? c->sessionCount() : 0;
}

bool CameraFleet::setAsleep(const QString& deviceId, bool asleep) {
    auto c = camera(deviceId);
    if (c) c->setAsleep(asleep);
    return c != nullptr;
}

bool CameraFleet::setPassword(const QString& deviceId, const QString& password) {
    auto c = camera(deviceId);
    if (c) c->setPassword(password.toStdString());
    return c != nullptr;
}

bool CameraFleet::setRefuseConnect(const QString& deviceId, bool on) {
    auto c = camera(deviceId);
    if (c) c->faults().refuseConnect = on;
    return c != nullptr;
}

bool CameraFleet::setIgnoreConnect(const QString& deviceId, bool on) {
    auto c = camera(deviceId);
    if (c) c->faults().ignoreConnect = on;
    return c != nullptr;
}

bool CameraFleet::closeSessions(const QString& deviceId) {
    auto c = camera(deviceId);
    if (c) c->closeSessions();
    return c != nullptr;
}

bool CameraFleet::setStopFrames(const QString& deviceId, bool on) {
    auto c = camera(deviceId);
    if (c) c->faults().stopFrames = on;
    return c != nullptr;
}

bool CameraFleet::setSilent(const QString& deviceId, bool on) {
    auto c = camera(deviceId);
    if (c) c->faults().silent = on;
    return c != nullptr;
}

bool CameraFleet::damageNextFrame(const QString& deviceId, SimFrameDamage how) {
    auto c = camera(deviceId);
    // Stored as 1 plus the damage kind so that 0 keeps meaning no damage; e.g. the first
    // SimFrameDamage value is stored as 1.
    if (c) c->faults().damageNext = 1 + static_cast<int>(how);
    return c != nullptr;
}

bool CameraFleet::setSplitRdtWrites(const QString& deviceId, bool on) {
    auto c = camera(deviceId);
    if (c) c->faults().splitRdt = on;
    return c != nullptr;
}

bool CameraFleet::setIgnoreRdt(const QString& deviceId, bool on) {
    auto c = camera(deviceId);
    if (c) c->faults().ignoreRdt = on;
    return c != nullptr;
}

bool CameraFleet::setTrickleRdt(const QString& deviceId, bool on) {
    auto c = camera(deviceId);
    if (c) c->faults().trickleRdt = on;
    return c != nullptr;
}

bool CameraFleet::setAnnouncedListLength(const QString& deviceId, int bytes) {
    auto c = camera(deviceId);
    // Any negative value is stored as -1, the value that means the true length.
    if (c) c->faults().announcedListLength = bytes < 0 ? -1 : bytes;
    return c != nullptr;
}

bool CameraFleet::setExtraRecords(const QString& deviceId, int count) {
    auto c = camera(deviceId);
    // Negative counts are stored as 0, meaning no extra records.
    if (c) c->faults().extraRecords = count < 0 ? 0 : count;
    return c != nullptr;
}

bool CameraFleet::clearFaults(const QString& deviceId) {
    auto c = camera(deviceId);
    if (!c) return false;
    c->faults().clear();
    // A changed password is a fault too: the camera takes back the one the
    // cloud hands out.
    c->setPassword(c->cameraSpec().password.toStdString());
    return true;
}
