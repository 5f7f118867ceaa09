// The exported entry points of libnesk and the registry behind them: the
// callbacks, the directory, the sessions and the RPCs waiting for a result.

#include "nesk_api.h"
#include "nesk_session.h"
#include "nesk_wire.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#define NESK_EXPORT extern "C" __attribute__((visibility("default")))

namespace nesk {
namespace {

// How long callRpc waits for the application's nesk_entry_75 answer, in 100 ms slices, so that a
// session's stop flag is seen within about one slice.
constexpr int kRpcTimeoutMs = 20000;

// Held by shared_ptr in both the registry and callRpc, so nesk_entry_75 can finish writing to it
// even if callRpc gives up and erases the id meanwhile.
struct RpcWait {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::string result;
};

// Every field is guarded by m. A session copies the callbacks, directory and timeouts when it
// connects, so later calls to entries 92, 90 or 91 affect only sessions connected afterwards.
struct Registry {
    std::mutex m;
    bool initialised = false;
    Callbacks callbacks;
    std::string directoryHost;
    std::uint16_t directoryPort = 0;
    std::uint32_t nextSession = 1;
    std::int32_t nextRpc = 1;
    std::map<std::uint32_t, std::shared_ptr<Session>> sessions;
    std::map<std::int32_t, std::shared_ptr<RpcWait>> rpcs;
    Timeouts timeouts;
};

// Never destroyed: session threads may still run while the process ends.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

// Registers a wait under a fresh id, fires the application's RPC callback, then polls until an
// answer arrives, stop is set or the deadline passes. It returns true only when an answer came and
// copies it to *result. The id is erased on every path, so a late nesk_entry_75 for it is ignored.
// With no rpc callback it still waits until stop or the deadline.
bool callRpc(const std::string& method, const std::string& params, const std::atomic<bool>& stop, std::string* result) {
    Registry& r = registry();
    auto wait = std::make_shared<RpcWait>();
    std::int32_t id = 0;
    NeskRpcRequestCallback cb = nullptr;
    {
        std::lock_guard<std::mutex> lock(r.m);
        id = r.nextRpc++;
        r.rpcs[id] = wait;
        cb = r.callbacks.rpc;
    }
    // The application's answer may take a cloud round trip; it runs on a
    // thread of its own so that the session can give up on it at once.
    if (cb) std::thread([cb, id, method, params] { cb(id, method.c_str(), params.c_str()); }).detach();
    bool done = false;
    {
        std::unique_lock<std::mutex> lock(wait->m);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRpcTimeoutMs);
        while (!wait->done && !stop.load() && std::chrono::steady_clock::now() < deadline)
            wait->cv.wait_for(lock, std::chrono::milliseconds(100));
        done = wait->done;
        if (done) *result = wait->result;
    }
    std::lock_guard<std::mutex> lock(r.m);
    r.rpcs.erase(id);
    return done;
}

std::shared_ptr<Session> findSession(std::uint32_t handle) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.m);
    const auto it = r.sessions.find(handle);
    return it == r.sessions.end() ? nullptr : it->second;
}

// The length field, not the NUL, bounds the copy; a null pointer gives an empty string.
std::string field(const char* text, std::uint32_t length) {
    return text ? std::string(text, length) : std::string();
}

}  // namespace
}  // namespace nesk

using nesk::registry;

NESK_EXPORT void nesk_entry_92(NeskRpcRequestCallback rpc, NeskConnectedCallback connected,
                               NeskDisconnectedCallback disconnected, NeskMediaFrameCallback frame,
                               NeskReservedCallback reserved, NeskErrorCallback error, NeskCommandCallback command,
                               NeskStatisticCallback statistic, NeskRdtDataCallback rdt) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.m);
    // Running sessions keep their own copy of the callbacks, so this reaches only later connects.
    r.callbacks = nesk::Callbacks{rpc, connected, disconnected, frame, reserved, error, command, statistic, rdt};
    r.initialised = true;
}

NESK_EXPORT int32_t nesk_entry_90(const char* hostPort) {
    std::string host;
    std::uint16_t port = 0;
    // Accepts only a host followed by a decimal port from 1 to 65535; on failure the previous
    // directory stays in force.
    if (!hostPort || !nesk::wire::splitHostPort(hostPort, &host, &port)) return NESK_ERR_ARGUMENT;
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.m);
    r.directoryHost = host;
    r.directoryPort = port;
    return NESK_OK;
}

NESK_EXPORT void nesk_entry_91(const NeskTimeouts* timeouts) {
    if (!timeouts) return;
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.m);
    // A value of 0 or less keeps the current bound, as NeskTimeouts describes.
    if (timeouts->socketConnectMs > 0) r.timeouts.socketConnectMs = timeouts->socketConnectMs;
    if (timeouts->silenceMs > 0) r.timeouts.silenceMs = timeouts->silenceMs;
}

NESK_EXPORT uint32_t nesk_entry_80(const NeskDeviceInfo* info, int32_t /*flags*/) {
    auto& r = registry();
    std::shared_ptr<nesk::Session> s;
    {
        std::lock_guard<std::mutex> lock(r.m);
        const std::uint32_t handle = r.nextSession++;
        // Skipping 0 on wrap keeps the handle non-zero, as the API promises.
        if (r.nextSession == 0) r.nextSession = 1;
        s = std::make_shared<nesk::Session>(
            handle, info ? nesk::field(info->did, info->didLength) : std::string(),
            info ? nesk::field(info->model, info->modelLength) : std::string(),
            info ? nesk::field(info->clientKind, info->clientKindLength) : std::string(), r.callbacks, r.directoryHost,
            r.directoryPort, r.timeouts, &nesk::callRpc);
        r.sessions[handle] = s;
        // The thread starts while the registry lock is held and after the handle is in sessions,
        // so any entry called from a callback blocks briefly and then finds it.
        s->start();
        return handle;
    }
}

NESK_EXPORT void nesk_entry_79(uint32_t session) {
    std::shared_ptr<nesk::Session> s;
    {
        auto& r = registry();
        std::lock_guard<std::mutex> lock(r.m);
        const auto it = r.sessions.find(session);
        if (it == r.sessions.end()) return;
        s = it->second;
        // Removed under the lock but closed outside it: close joins the session thread, and that
        // thread may be waiting for the registry lock inside callRpc.
        r.sessions.erase(it);
    }
    s->close();
}

NESK_EXPORT int32_t nesk_entry_81(uint32_t session, int32_t command, const void* payload, uint32_t length) {
    const auto s = nesk::findSession(session);
    // With wire::kCommand, Session::send puts the command number in front of the payload.
    return s ? s->send(nesk::wire::kCommand, command, payload, length) : NESK_ERR_BAD_SESSION;
}

NESK_EXPORT int32_t nesk_entry_84(uint32_t session, const void* data, uint32_t length) {
    const auto s = nesk::findSession(session);
    // kRdtWrite sends the bytes as they are; the command argument is not used for this type.
    return s ? s->send(nesk::wire::kRdtWrite, 0, data, length) : NESK_ERR_BAD_SESSION;
}

NESK_EXPORT void nesk_entry_75(int32_t rpcId, const char* result, uint32_t length) {
    std::shared_ptr<nesk::RpcWait> wait;
    {
        auto& r = registry();
        std::lock_guard<std::mutex> lock(r.m);
        const auto it = r.rpcs.find(rpcId);
        // An unknown id, or one that callRpc has already given up on, is dropped without notice.
        if (it == r.rpcs.end()) return;
        wait = it->second;
    }
    std::lock_guard<std::mutex> lock(wait->m);
    // A null result stores an empty string, which establish treats as a refused ticket.
    wait->result = result ? std::string(result, length) : std::string();
    wait->done = true;
    wait->cv.notify_all();
}
