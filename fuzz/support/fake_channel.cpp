#include "support/fake_channel.h"

#include "support/fuzz_support.h"

#include "platform/iotc/iotc_api.h"

#include <QThread>

#include <algorithm>
#include <cstring>

namespace fuzz {

namespace {
const uint8_t* g_data = nullptr;
size_t g_size = 0;
size_t g_pos = 0;
std::function<void()> g_beforeFrame;

size_t left() {
    return g_size - g_pos;
}

uint32_t readU16() {
    if (left() < 2) {
        g_pos = g_size;
        return 0;
    }
    const uint32_t v = uint32_t(g_data[g_pos]) | uint32_t(g_data[g_pos + 1]) << 8;
    g_pos += 2;
    return v;
}
}  // namespace

void setChannelInput(const uint8_t* data, size_t size) {
    g_data = data;
    g_size = size;
    g_pos = 0;
}

void setBeforeFrame(std::function<void()> hook) {
    g_beforeFrame = std::move(hook);
}

}  // namespace fuzz

using namespace fuzz;

// One AV frame: the 28-byte frame information, a 16-bit length, the frame.
// A length past bufSize is reported as the library does: the frame is
// truncated to the buffer and the return value still says how much came.
extern "C" int avRecvFrameData2(int, char* buf, int bufSize, int* actualFrameSize, int* expectedFrameSize,
                                char* frameInfo, int frameInfoSize, int* actualFrameInfoSize,
                                unsigned int* frameIndex) {
    if (left() < ULO_AV_FRAME_INFO_SIZE + 2) return ULO_AV_ERR_CLOSED_BY_REMOTE;
    if (g_beforeFrame) g_beforeFrame();
    const int info = std::min(frameInfoSize, ULO_AV_FRAME_INFO_SIZE);
    std::memcpy(frameInfo, g_data + g_pos, size_t(info));
    g_pos += ULO_AV_FRAME_INFO_SIZE;
    if (actualFrameInfoSize) *actualFrameInfoSize = info;
    const uint32_t claimed = readU16();
    const size_t n = std::min<size_t>({claimed, left(), size_t(bufSize)});
    std::memcpy(buf, g_data + g_pos, n);
    g_pos += n;
    if (actualFrameSize) *actualFrameSize = int(n);
    if (expectedFrameSize) *expectedFrameSize = int(claimed);
    if (frameIndex) *frameIndex = 0;
    return n == 0 ? ULO_AV_ERR_CLOSED_BY_REMOTE : int(n);
}

// The fake channel always has its next frame (or its end) at hand.
extern "C" int avWaitFrameData(int, unsigned int) {
    return 0;
}

extern "C" int avWaitAudioData(int, unsigned int) {
    return 0;
}

// One io-control message: a 16-bit type, a 16-bit length, the bytes (copied
// up to bufSize, as the library does).
extern "C" int avRecvIOCtrl(int, unsigned int* ioType, char* buf, int bufSize, unsigned int) {
    if (left() < 4) {
        QThread::currentThread()->requestInterruption();
        return ULO_AV_ERR_TIMEOUT;
    }
    *ioType = readU16();
    const size_t n = std::min<size_t>({readU16(), left(), size_t(bufSize)});
    std::memcpy(buf, g_data + g_pos, n);
    g_pos += n;
    return int(n);
}

extern "C" int RDT_Create(int, int, unsigned char) {
    return 0;
}
extern "C" int RDT_Destroy(int) {
    return 0;
}
extern "C" int RDT_Write(int, const char*, int size) {
    return size;
}

// The camera's bytes arrive in pieces: each read gets at most as many bytes
// as the next input byte says (0: the channel closes).
extern "C" int RDT_Read(int, char* buf, int size, int) {
    if (left() < 2) return ULO_RDT_ERR_CLOSED_BY_REMOTE;
    const size_t piece = g_data[g_pos++];
    const size_t n = std::min<size_t>({piece, left(), size_t(size)});
    if (n == 0) return ULO_RDT_ERR_CLOSED_BY_REMOTE;
    std::memcpy(buf, g_data + g_pos, n);
    g_pos += n;
    return int(n);
}
