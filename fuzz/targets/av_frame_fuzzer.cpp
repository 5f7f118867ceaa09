// The video receive thread on what a camera sends over the AV channel: the
// 28-byte frame header (codec, flags, size, time), the audio frames mixed
// into the video channel, the cipher layout and the decoder. Input: byte 0
// sets H.265 (bit 0) and the whole-frame cipher (bit 1); then frames, each
// the frame header, a 16-bit length and the frame bytes.
#include "support/fake_channel.h"
#include "support/fuzz_support.h"

#include "camera/drivers/av_frame_recv_thread.h"
#include "camera/media/frame_info.h"
#include "camera/media/video_buffer.h"

#include <QImage>

namespace {

// Runs the receive loop on the calling thread: the fake channel ends it by
// reporting the camera gone once the input is used up.
class ReceiveLoop : public AvframeRecvThread {
public:
    using AvframeRecvThread::AvframeRecvThread;
    void runHere() { AvframeRecvThread::run(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::initQt();
    if (size < 1 || size > 256 * 1024) return 0;
    static const QByteArray key(32, '\x44');
    VideoBuffer buffer(data[0] & 1, key);
    buffer.setFullEncrypt(data[0] & 2);
    // The tile's side: take every image out so the bounded queue never fills.
    fuzz::setBeforeFrame([&buffer] {
        FrameInfo info;
        while (!buffer.takeFrame(info).isNull()) {
        }
    });
    fuzz::setChannelInput(data + 1, size - 1);
    {
        ReceiveLoop loop(0, &buffer, nullptr);
        loop.runHere();
    }
    fuzz::setBeforeFrame(nullptr);
    return 0;
}
