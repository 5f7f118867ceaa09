// libnesk, our P2P library for the newer models, on the bytes a camera
// sends: the 12-byte message header read off a socket (magic, type, length
// at and past the 4 MiB bound, payloads cut short), the dispatch of every
// message type to the application's callbacks, and the scan of the cloud's
// RPC result for the camera's P2P id and ticket.
//
// Input: byte 0 splits the rest: the first (byte 0 * 4) bytes are the RPC
// result text, the remainder the camera's byte stream.
//
// The session reads only from its own socket on its own thread, and its
// helpers live in the library's source file: the harness compiles that file
// in (standard headers first, then the session's declarations opened up).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "nesk_api.h"
#include "nesk_wire.h"
#define private public
#include "nesk/nesk_session.cpp"
#include "nesk_session.h"
#undef private

namespace {

volatile uint8_t g_sink = 0;

void touch(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) g_sink ^= p[i];
}

void onFrame(uint32_t, const NeskFrameHeader* h, const uint8_t* data, void*) {
    touch(data, h->length);
}
void onCommand(uint32_t, int32_t, int32_t, const uint8_t* payload, uint32_t length, void*) {
    touch(payload, length);
}
void onRdt(uint32_t, const uint8_t* data, uint32_t length, void*) {
    touch(data, length);
}

bool noRpc(const std::string&, const std::string&, const std::atomic<bool>&, std::string*) {
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 128 * 1024) return 0;
    const size_t rpcLen = std::min<size_t>(size_t(data[0]) * 4, size - 1);
    const std::string rpcResult(reinterpret_cast<const char*>(data + 1), rpcLen);
    nesk::jsonValue(rpcResult, "p2p_id");
    nesk::jsonValue(rpcResult, "ticket");

    const uint8_t* stream = data + 1 + rpcLen;
    const size_t streamLen = size - 1 - rpcLen;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    int sndbuf = 256 * 1024;
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
    ::setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &sndbuf, sizeof sndbuf);
    // The camera's side writes everything and hangs up; a writer thread so a
    // full socket buffer cannot stall the harness.
    std::thread camera([&] {
        size_t done = 0;
        while (done < streamLen) {
            const ssize_t n = ::send(fds[1], stream + done, streamLen - done, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::shutdown(fds[1], SHUT_WR);
    });

    nesk::Callbacks cb;
    cb.frame = onFrame;
    cb.command = onCommand;
    cb.rdt = onRdt;
    {
        nesk::Session session(1, "fuzz.did", "fuzz.model", "pc", cb, "127.0.0.1", 1, nesk::Timeouts{}, noRpc);
        nesk::wire::Message m;
        for (;;) {
            const int r = nesk::wire::receiveMessage(fds[0], m, 1000, nullptr);
            if (r <= 0) break;
            session.dispatch(m.type, m.payload.data(), m.payload.size());
        }
    }
    ::shutdown(fds[0], SHUT_RDWR);
    camera.join();
    ::close(fds[0]);
    ::close(fds[1]);
    return 0;
}
