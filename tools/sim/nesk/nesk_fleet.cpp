/*
 * Runs a set of simulated NESK cameras on one listen address and answers directory lookups for
 * them. start() opens the signing keys in the state directory and a listener that drops connects.
 * It then builds one NeskSimCamera per spec: each camera has its own memory card, motor, fault
 * flags and connect-fail schedule, and all of them share the keys and one clip library. Cameras
 * live in a map keyed by device id and guarded by m_. Every query and fault setter looks its
 * camera up through camera() and acts on it outside the lock. stop(), also run by the destructor,
 * empties the map before stopping the cameras and closing the drop listener.
 */
#include "nesk_fleet.h"

#include <ctime>

#include "camera_motor.h"
#include "clip_library.h"
#include "memory_card.h"
#include "nesk_sim_camera.h"

using simnesk::NeskSimCamera;

namespace {
// Seconds before start() at which every memory card's recordings end; 60 gives the header's one
// minute.
constexpr std::uint32_t kCardEndsBeforeStart = 60;
// Result codes resolve() reports: -90 for an asleep camera, -15 for a uid no camera has.
constexpr int kLookupOffline = -90;
constexpr int kLookupUnknown = -15;
}  // namespace

// Created once here; every camera started later gets the same library through its context.
NeskFleet::NeskFleet() : clips_(std::make_shared<simcam::ClipLibrary>()) {}

NeskFleet::~NeskFleet() {
    // Stopping here means no camera thread and no listener outlives the fleet.
    stop();
}

// The text the cloud signs for a ticket: did "abc" and nonce "n1" give "nesk-ticket:abc:n1".
QString NeskFleet::ticketText(const QString& did, const QString& nonce) {
    return QStringLiteral("nesk-ticket:%1:%2").arg(did, nonce);
}

bool NeskFleet::start(const QString& listenAddress, const QString& stateDir, const QList<SimCameraSpec>& cameras) {
    QString error;
    // Keys open first because every camera context below keeps a pointer to keys_.
    if (!keys_.open(stateDir, &error)) {
        std::lock_guard<std::mutex> lock(m_);
        lastError_ = error;
        return false;
    }
    listenAddress_ = listenAddress;
    // resolve() hands out this listener's port for cameras whose dropConnects flag is set, so it
    // must be open before any camera can be resolved.
    if (!blackHole_.open(listenAddress.toStdString())) {
        std::lock_guard<std::mutex> lock(m_);
        lastError_ = QStringLiteral("cannot open the address that drops connects");
        return false;
    }
    // Computed once so all cards end at the same moment; a start at time 1000000 gives cardEnd
    // 999940.
    const std::uint32_t cardEnd = static_cast<std::uint32_t>(std::time(nullptr)) - kCardEndsBeforeStart;
    // The first failure returns false. Cameras started before it stay in cameras_ until stop() or
    // the destructor stops them.
    for (const SimCameraSpec& cameraSpec : cameras) {
        // The clip library is asked for this camera's codec and clip set; its error text becomes
        // lastError().
        if (!clips_->ensure(stateDir, cameraSpec.videoCodec, cameraSpec.clipSet, &error)) {
            std::lock_guard<std::mutex> lock(m_);
            lastError_ = error;
            return false;
        }
        simnesk::NeskCameraContext ctx;
        ctx.cameraSpec = cameraSpec;
        ctx.keys = &keys_;
        ctx.clips = clips_;
        // Each camera gets its own card, keyed by its device id and ending at cardEnd.
        ctx.card = std::make_shared<simcam::MemoryCard>(cameraSpec.deviceId.toStdString(), cardEnd);
        ctx.motor = std::make_shared<simcam::CameraMotor>();
        ctx.faults = std::make_shared<simnesk::NeskCameraFaults>();
        ctx.connectFails = std::make_shared<simcam::ConnectFailSchedule>(cameraSpec.connectFailEvery);
        auto camera = std::make_shared<NeskSimCamera>(ctx);
        // Every camera listens on its own port of the same address; resolve() reports that port.
        if (!camera->start(listenAddress.toStdString())) {
            std::lock_guard<std::mutex> lock(m_);
            lastError_ = QStringLiteral("cannot listen for NESK camera %1").arg(cameraSpec.deviceId);
            return false;
        }
        // Inserted under m_ because resolve() and the queries may run on other threads. A repeated
        // device id replaces the earlier map entry.
        std::lock_guard<std::mutex> lock(m_);
        cameras_[cameraSpec.deviceId] = camera;
    }
    qInfo("sim NESK cameras: %d cameras", static_cast<int>(cameras.size()));
    return true;
}

void NeskFleet::stop() {
    // The map is swapped out under the lock and the cameras are stopped outside it. Lookups on
    // other threads then see an empty fleet at once instead of waiting while each camera joins its
    // threads.
    std::map<QString, std::shared_ptr<NeskSimCamera>> cameras;
    {
        std::lock_guard<std::mutex> lock(m_);
        cameras.swap(cameras_);
    }
    for (auto& c : cameras) c.second->stop();
    blackHole_.close();
}

QString NeskFleet::lastError() const {
    std::lock_guard<std::mutex> lock(m_);
    return lastError_;
}

// Returns a shared_ptr copy, so the caller's camera stays alive after m_ is released even if
// stop() runs meanwhile.
std::shared_ptr<NeskSimCamera> NeskFleet::camera(const QString& deviceId) const {
    std::lock_guard<std::mutex> lock(m_);
    const auto it = cameras_.find(deviceId);
    return it == cameras_.end() ? nullptr : it->second;
}

// Linear scan matching the uid against each camera's p2pId, not its device id; the first match in
// device-id order wins.
bool NeskFleet::resolve(const std::string& uid, Resolved* out) const {
    std::lock_guard<std::mutex> lock(m_);
    for (const auto& entry : cameras_) {
        if (entry.second->cameraSpec().p2pId.toStdString() != uid) continue;
        // Sleep is checked before dropConnects, so an asleep camera reports offline even with drop
        // set. resolve() still returns true for it.
        if (entry.second->asleep()) {
            out->result = kLookupOffline;
        } else if (entry.second->faults().dropConnects.load()) {
            out->result = 0;
            out->host = listenAddress_.toStdString();
            out->port = blackHole_.port();
        } else {
            out->result = 0;
            out->host = listenAddress_.toStdString();
            out->port = entry.second->port();
        }
        return true;
    }
    // Only result is written for an unknown uid; host and port keep whatever the caller put there.
    out->result = kLookupUnknown;
    return false;
}

bool NeskFleet::contains(const QString& deviceId) const {
    return camera(deviceId) != nullptr;
}

// Copies the card's records as they are at the call; an unknown device gives an empty vector.
QVector<SimRecording> NeskFleet::recordings(const QString& deviceId) const {
    const auto c = camera(deviceId);
    if (!c) return {};
    const auto& r = c->card().records();
    return QVector<SimRecording>(r.begin(), r.end());
}

int NeskFleet::sessionCount(const QString& deviceId) const {
    const auto c = camera(deviceId);
    // An unknown device and a camera with no open sessions both give 0.
    return c ? c->sessionCount() : 0;
}

bool NeskFleet::motorPosition(const QString& deviceId, int* pan, int* tilt) const {
    const auto c = camera(deviceId);
    // On false, pan and tilt are left unwritten.
    if (!c) return false;
    *pan = c->motor().pan();
    *tilt = c->motor().tilt();
    return true;
}

bool NeskFleet::motorState(const QString& deviceId, simcam::CameraMotor::State* out) const {
    const auto c = camera(deviceId);
    if (!c) return false;
    *out = c->motor().state();
    return true;
}

// Putting a camera to sleep also closes its sessions (see NeskSimCamera::setAsleep).
bool NeskFleet::setAsleep(const QString& deviceId, bool asleep) {
    const auto c = camera(deviceId);
    if (c) c->setAsleep(asleep);
    return c != nullptr;
}

bool NeskFleet::setRefuseConnect(const QString& deviceId, bool on) {
    const auto c = camera(deviceId);
    // The fault setters write flags in the camera's faults object, the same shared object its
    // context hands to each session it starts.
    if (c) c->faults().refuseConnect = on;
    return c != nullptr;
}

bool NeskFleet::setIgnoreConnect(const QString& deviceId, bool on) {
    const auto c = camera(deviceId);
    if (c) c->faults().ignoreConnect = on;
    return c != nullptr;
}

bool NeskFleet::setConnectError(const QString& deviceId, bool on) {
    const auto c = camera(deviceId);
    if (c) c->faults().connectError = on;
    return c != nullptr;
}

bool NeskFleet::closeSessions(const QString& deviceId) {
    const auto c = camera(deviceId);
    if (c) c->closeSessions();
    return c != nullptr;
}

bool NeskFleet::setStopFrames(const QString& deviceId, bool on) {
    const auto c = camera(deviceId);
    if (c) c->faults().stopFrames = on;
    return c != nullptr;
}

bool NeskFleet::setSilent(const QString& deviceId, bool on) {
    const auto c = camera(deviceId);
    if (c) c->faults().silent = on;
    return c != nullptr;
}

bool NeskFleet::setDropConnects(const QString& deviceId, bool on) {
    const auto c = camera(deviceId);
    // resolve() reads this flag on every later lookup; sessions already open are not touched.
    if (c) c->faults().dropConnects = on;
    return c != nullptr;
}

bool NeskFleet::clearFaults(const QString& deviceId) {
    const auto c = camera(deviceId);
    if (c) c->faults().clear();
    return c != nullptr;
}
