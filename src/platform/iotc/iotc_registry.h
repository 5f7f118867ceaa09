#pragma once

// Process-wide tables of the library: initialisation flags, the directory
// address, and the session, AV and RDT handles handed to callers. Handles map
// to shared session objects, so a call that races with a close finds either
// the live session or a closed one, never freed memory.

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "iotc/client_session.h"

namespace iotc {

class Registry {
public:
    static constexpr int kMaxSessions = 64;
    static constexpr int kMaxAv = 128;
    static constexpr int kMaxRdt = 128;
    static constexpr unsigned kDefaultVideoBufferKb = 5000;

    static Registry& instance();

    int initIotc();
    void deinitIotc();
    int initAv(int maxChannels);
    void deinitAv();
    int initRdt();
    void deinitRdt();
    bool iotcReady();
    bool avReady();
    bool rdtReady();

    int setDirectory(const sockaddr_in& address);
    bool directory(sockaddr_in& out);
    void setVideoBufferKb(unsigned kb) { videoBufferKb_.store(kb); }
    std::size_t videoBufferBytes() const { return static_cast<std::size_t>(videoBufferKb_.load()) * 1024; }

    int newSession();
    std::shared_ptr<ClientSession> session(int sid);
    std::shared_ptr<ClientSession> takeSession(int sid);

    // Reserves an AV index for a session, or returns a negative code. The
    // reservation goes with the session when it is closed meanwhile, so the
    // releases below only touch an index that still belongs to the session.
    int reserveAv(const std::shared_ptr<ClientSession>& s);
    bool holdsAv(int index, const ClientSession* s);
    void releaseAvOf(int index, const ClientSession* s);
    std::shared_ptr<ClientSession> av(int index);
    std::shared_ptr<ClientSession> takeAv(int index);

    struct RdtHandle {
        std::shared_ptr<ClientSession> session;
        std::uint8_t channel = 0;
        int generation = -1;
    };
    // As for AV indexes: reserved while the channel opens, completed after.
    int reserveRdt(const std::shared_ptr<ClientSession>& s);
    bool completeRdt(int id, const ClientSession* s, std::uint8_t channel, int generation);
    void releaseRdtOf(int id, const ClientSession* s);
    bool rdt(int id, RdtHandle& out);
    bool takeRdt(int id, RdtHandle& out);

private:
    Registry();
    void dropHandlesOf(const ClientSession* s);

    std::mutex m_;
    bool iotc_ = false;
    bool av_ = false;
    bool rdt_ = false;
    int avLimit_ = kMaxAv;
    bool haveDirectory_ = false;
    sockaddr_in directory_{};
    std::atomic<unsigned> videoBufferKb_{kDefaultVideoBufferKb};
    std::vector<std::shared_ptr<ClientSession>> sessions_;
    std::vector<std::shared_ptr<ClientSession>> avs_;
    std::vector<bool> avReserved_;
    int nextAv_ = 0;
    std::vector<RdtHandle> rdts_;
    std::vector<bool> rdtReserved_;
    int nextRdt_ = 0;
};

}  // namespace iotc
