/*
 * Accepts client connections for one simulated camera on its own thread and keeps one session per
 * accepted connection. start() binds the listening socket and starts loop(). Each turn, loop()
 * waits for a connection with a timeout of 100, prunes finished sessions, and closes new
 * connections while the camera is asleep. Sessions live in sessions_ under m_. stop() ends the
 * loop, closes the socket, then destroys the sessions outside the lock.
 */
#include "nesk_sim_camera.h"

#include <unistd.h>

#include "iotc/socket_util.h"

namespace simnesk {

NeskSimCamera::NeskSimCamera(NeskCameraContext context) : ctx_(std::move(context)) {
    // The camera starts asleep or awake as its spec says.
    asleep_.store(ctx_.cameraSpec.asleep);
}

NeskSimCamera::~NeskSimCamera() {
    stop();
}

bool NeskSimCamera::start(const std::string& host) {
    // Port 0 leaves the choice to the system; port_ receives the bound port, which resolve()
    // reports.
    listenFd_ = iotc::net::listenTcp(host, 0, &port_);
    if (listenFd_ < 0) return false;
    thread_ = std::thread([this] { loop(); });
    return true;
}

void NeskSimCamera::stop() {
    // loop() notices the flag after its accept wait of at most 100, so the join that follows
    // returns after that.
    stopping_.store(true);
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
    std::vector<std::unique_ptr<NeskCameraSession>> sessions;
    {
        std::lock_guard<std::mutex> lock(m_);
        // Sessions are destroyed outside m_, so their closing and joining never holds the lock.
        sessions.swap(sessions_);
    }
    sessions.clear();  // each closes and joins
}

void NeskSimCamera::setAsleep(bool asleep) {
    asleep_.store(asleep);
    // Only going to sleep closes sessions; waking opens nothing, and clients must reconnect.
    if (asleep) closeSessions();
}

void NeskSimCamera::closeSessions() {
    std::lock_guard<std::mutex> lock(m_);
    for (auto& s : sessions_) s->close();
}

int NeskSimCamera::sessionCount() {
    std::lock_guard<std::mutex> lock(m_);
    int n = 0;
    for (auto& s : sessions_)
        if (s->accepted() && !s->finished()) ++n;
    return n;
}

void NeskSimCamera::prune() {
    std::vector<std::unique_ptr<NeskCameraSession>> done;
    {
        std::lock_guard<std::mutex> lock(m_);
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            if ((*it)->finished()) {
                done.push_back(std::move(*it));
                it = sessions_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Finished sessions are destroyed here, after m_ is released.
    done.clear();
}

void NeskSimCamera::loop() {
    while (!stopping_.load()) {
        const int fd = iotc::net::acceptTcp(listenFd_, 100);
        prune();
        if (fd < 0) continue;
        // While asleep, each new connection is closed at once without a session.
        if (asleep_.load()) {
            ::close(fd);
            continue;
        }
        // Listed before it runs: a client that has heard the greeting's
        // answer finds the session already counted.
        auto session = std::make_unique<NeskCameraSession>(fd, ctx_);
        NeskCameraSession* started = session.get();
        {
            std::lock_guard<std::mutex> lock(m_);
            sessions_.push_back(std::move(session));
        }
        started->start();
    }
}

}  // namespace simnesk
