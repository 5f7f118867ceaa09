/*
 * Runs a loop that reads the io-control messages of one AV channel and emits each as its type plus
 * a JSON object, until a stop is requested. Each read times out after one second, so a stop takes
 * effect within about that long.
 */
#include "camera/drivers/event_recv_thread.h"

#include "platform/iotc/iotc_api.h"
#include "utils/tsan_annotations.h"

#include <QJsonDocument>

#include <cstring>
#include <memory>
#include <new>

EventRecvthread::EventRecvthread(int av_index, QObject* parent) : QThread(parent), av_index_(av_index) {
    setObjectName(QStringLiteral("ioctrl-recv"));
}

EventRecvthread::~EventRecvthread() {
    stop();
    wait();
    ULO_TSAN_ACQUIRE(this);
}

void EventRecvthread::stop() {
    requestInterruption();
    quit();
}

void EventRecvthread::run() {
    receive();
    ULO_TSAN_RELEASE(this);  // the destructor's wait() ends after this
}

void EventRecvthread::receive() {
    constexpr int kSize = ULO_AV_MAX_IOCTRL_SIZE;
    while (!isInterruptionRequested()) {
        // A fresh, zeroed buffer is made for each message; an allocation failure is logged and the
        // read is retried in the next round.
        std::unique_ptr<char[]> buf(new (std::nothrow) char[kSize]);
        unsigned int type = 0;
        int ret = -1;
        if (!buf) {
            qWarning("fail to malloc: %d bytes", kSize);
        } else {
            std::memset(buf.get(), 0, kSize);
            ret = avRecvIOCtrl(av_index_, &type, buf.get(), kSize, 1000);
        }
        if (isInterruptionRequested()) break;
        // A read timeout loops quietly; any other error is logged and retried after 100 ms.
        if (ret < 0) {
            if (ret != ULO_AV_ERR_TIMEOUT) {
                qWarning("%d recv io control failed:%d", av_index_, ret);
                msleep(100);
            }
            continue;
        }
        // The message is zero-terminated text; a full buffer without a zero
        // ends at the buffer's end.
        const int len = int(qstrnlen(buf.get(), uint(qMin(ret, kSize))));
        QJsonObject object;
        // E.g. ret 10 with a zero after 7 bytes of text parses those 7 bytes; text that is not a
        // JSON object is still emitted, as an empty object.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(buf.get(), len));
        if (doc.isObject()) object = doc.object();
        emit ioctrlEvent(type, object);
    }
}
