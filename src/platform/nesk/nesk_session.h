#pragma once

// One session of libnesk: a thread that asks the application for a connect
// ticket (RPC), resolves the camera at the directory, greets it and then
// hands every message of the camera to the application's callbacks.

#include "nesk_api.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace nesk {

struct Callbacks {
    NeskRpcRequestCallback rpc = nullptr;
    NeskConnectedCallback connected = nullptr;
    NeskDisconnectedCallback disconnected = nullptr;
    NeskMediaFrameCallback frame = nullptr;
    NeskReservedCallback reserved = nullptr;
    NeskErrorCallback error = nullptr;
    NeskCommandCallback command = nullptr;
    NeskStatisticCallback statistic = nullptr;
    NeskRdtDataCallback rdt = nullptr;
};

// The bounds a session keeps from its start (see NeskTimeouts).
struct Timeouts {
    int socketConnectMs = 3000;
    int silenceMs = 10000;
};

// Asks the application for an RPC and waits for its result; implemented by
// the library's registry. An empty result: the request failed.
using RpcCall = bool (*)(const std::string& method, const std::string& params, const std::atomic<bool>& stop,
                         std::string* result);

class Session {
public:
    Session(std::uint32_t handle, std::string did, std::string model, std::string clientKind, Callbacks callbacks,
            std::string directoryHost, std::uint16_t directoryPort, Timeouts timeouts, RpcCall rpc);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void start();
    // Ends the session without further callbacks; joins its thread unless
    // called from it.
    void close();
    // NESK_OK or a NeskResult.
    std::int32_t send(std::uint32_t type, std::int32_t command, const void* data, std::uint32_t length);

    // Reasons handed to the disconnected callback.
    static constexpr std::int32_t kGoneClosed = 1;  // the camera closed the connection
    static constexpr std::int32_t kGoneSilent = 2;  // nothing heard within the silence bound

private:
    void run();
    bool establish();
    void serve();
    void reportError(std::int32_t code);
    // The camera is gone: error 4, then the disconnected callback with reason.
    void endServing(std::int32_t reason);
    void dispatch(std::uint32_t type, const std::uint8_t* p, std::size_t size);

    const std::uint32_t handle_;
    const std::string did_;
    const std::string model_;
    const std::string clientKind_;
    const Callbacks cb_;
    const std::string directoryHost_;
    const std::uint16_t directoryPort_;
    const Timeouts timeouts_;
    const RpcCall rpc_;

    std::atomic<bool> closing_{false};
    std::atomic<bool> connected_{false};
    void* userContext_ = nullptr;  // session thread only
    std::mutex fdMutex_;           // fd_ and the sends
    int fd_ = -1;
    std::thread thread_;
};

}  // namespace nesk
