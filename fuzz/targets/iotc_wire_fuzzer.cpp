// Our P2P library for the older models, on the bytes a camera sends: the
// 8-byte message header cut from a stream fed in pieces, every message type
// with payloads at and past their bounds, then the session's handling of
// each message and the reads the client makes from the buffers it filled.
// Input: byte 0 is the AV channel; then pieces, each a length byte and the
// bytes.
//
// The message handler is private to the session, which only runs it on its
// reader thread behind a socket: the harness opens the class up instead of
// a socket (standard headers first, so that only the session's own
// declarations are affected).
#include <netinet/in.h>

#include <atomic>
#include <bitset>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "iotc/frame_queue.h"
#include "iotc/wire_codec.h"
#include "iotc/wire_connection.h"
#define private public
#include "iotc/client_session.h"
#undef private

#include <cstdlib>

using namespace iotc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    ClientSession session(0);
    session.state_ = ClientSession::State::kConnected;
    session.avActive_ = true;
    session.avChannel_ = data[0] % 4;
    session.authPending_ = true;
    session.video_.setBound(512 * 1024);
    session.rdt_[1] = ClientSession::RdtChannel{};
    session.rdt_[2] = ClientSession::RdtChannel{};

    wire::MessageParser parser;
    size_t pos = 1;
    while (pos < size && !parser.broken()) {
        const size_t want = data[pos++];
        const size_t piece = std::min(want, size - pos);
        if (!parser.feed(data + pos, piece)) break;
        pos += piece;
        wire::Message m;
        while (parser.next(m)) {
            if (m.payload.size() > wire::maxPayload(m.type)) std::abort();
            if (!session.handle(m)) break;
        }
    }
    // What the client reads back out of the buffers.
    std::vector<char> buf(4096);
    std::vector<char> info(28);
    unsigned type = 0, index = 0;
    int actual = 0, expected = 0, infoSize = 0;
    for (int i = 0; i < 70; ++i)
        if (session.recvIoCtrl(&type, buf.data(), int(buf.size()), 0) < 0) break;
    for (int i = 0; i < 70; ++i)
        if (session.recvVideo(buf.data(), int(buf.size()), &actual, &expected, info.data(), int(info.size()), &infoSize,
                              &index) == ULO_AV_ERR_NO_DATA)
            break;
    for (int i = 0; i < 70; ++i)
        if (session.recvAudio(buf.data(), int(buf.size()), info.data(), int(info.size()), &index) == ULO_AV_ERR_NO_DATA)
            break;
    for (int channel : {1, 2})
        for (int i = 0; i < 8; ++i)
            if (session.rdtRead(uint8_t(channel), 0, buf.data(), int(buf.size()), 0) <= 0) break;
    session.state_ = ClientSession::State::kClosed;
    return 0;
}
