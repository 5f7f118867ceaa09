/*
 * Owns one simulated camera's listening socket and its sessions: an accept thread makes a
 * CameraSession, handed this camera, for each connection and drops finished ones on every pass.
 * Password, sleep flag, clips, card, faults and counters live here and are reached through the
 * accessors. stop() joins the accept thread before destroying sessions, so none can be added while
 * they are torn down.
 */
#include "sim_camera.h"

#include <unistd.h>

#include <QtGlobal>

#include "camera_session.h"
#include "iotc/socket_util.h"
#include "sim_keys.h"

namespace simcam {

// The device's secret key is taken from keys once, here; the clip library is shared, not owned.
SimCamera::SimCamera(const SimCameraSpec& cameraSpec, const SimKeys& keys, std::shared_ptr<const ClipLibrary> clips,
                     std::uint32_t cardEnd)
    : spec_(cameraSpec),
      deviceId_(cameraSpec.deviceId.toStdString()),
      p2pId_(cameraSpec.p2pId.toStdString()),
      keys_(keys),
      secretKey_(keys.deviceSecretKey(cameraSpec.deviceId)),
      clips_(std::move(clips)),
      card_(deviceId_, cardEnd),
      password_(cameraSpec.password.toStdString()),
      asleep_(cameraSpec.asleep),
      connectFails_(cameraSpec.connectFailEvery) {}

SimCamera::~SimCamera() {
    stop();
}

bool SimCamera::start(const std::string& host) {
    // Port 0 lets the system choose a free port; the chosen one is read back through port().
    listenFd_ = iotc::net::listenTcp(host, 0, &port_);
    if (listenFd_ < 0) return false;
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void SimCamera::stop() {
    stopping_.store(true);
    if (acceptThread_.joinable()) acceptThread_.join();
    // Done after the join, so acceptLoop can no longer add sessions while all are destroyed.
    reap(true);
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
}

void SimCamera::acceptLoop() {
    while (!stopping_.load()) {
        const int fd = iotc::net::acceptTcp(listenFd_, 100);
        // Runs on every pass, even when no client connected, so finished sessions are freed
        // without waiting for a new one.
        reap(false);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(sessionsMutex_);
        sessions_.push_back(std::make_unique<CameraSession>(*this, fd));
        sessions_.back()->start();
    }
}

void SimCamera::reap(bool all) {
    std::vector<std::unique_ptr<CameraSession>> done;
    {
        // Sessions are moved out under the lock and destroyed after it is released, so the joins
        // in their destructors do not hold up closeSessions() or sessionCount().
        std::lock_guard<std::mutex> lock(sessionsMutex_);
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            if (all || (*it)->finished()) {
                done.push_back(std::move(*it));
                it = sessions_.erase(it);
            } else {
                ++it;
            }
        }
    }
    done.clear();  // each session's destructor ends and joins its threads
}

std::string SimCamera::password() const {
    std::lock_guard<std::mutex> lock(passwordMutex_);
    return password_;
}

void SimCamera::setPassword(const std::string& password) {
    std::lock_guard<std::mutex> lock(passwordMutex_);
    password_ = password;
}

void SimCamera::setAsleep(bool asleep) {
    asleep_.store(asleep);
    // Waking reopens nothing; only going to sleep touches the sessions.
    if (asleep) closeSessions();
}

std::shared_ptr<const Clip> SimCamera::clip(bool hd) const {
    return clips_->clip(spec_.videoCodec, spec_.clipSet, hd);
}

AuthResult SimCamera::authenticate(const std::string& account, const std::string& password) const {
    return checkAccount(account, password, this->password(), spec_.encrypted, keys_, secretKey_);
}

void SimCamera::closeSessions() {
    std::lock_guard<std::mutex> lock(sessionsMutex_);
    for (auto& s : sessions_) s->closeByCamera();
}

int SimCamera::sessionCount() {
    std::lock_guard<std::mutex> lock(sessionsMutex_);
    int n = 0;
    // Finished sessions still held until the next reap are not counted.
    for (auto& s : sessions_) {
        if (!s->finished()) ++n;
    }
    return n;
}

}  // namespace simcam
