// The camera's io-control messages as the event thread reads them: type,
// text of any length (up to and past the 2048-byte buffer), with or without
// a terminating zero, JSON or not. Input: messages of a 16-bit type, a
// 16-bit length and the bytes.
#include "support/fake_channel.h"
#include "support/fuzz_support.h"

#include "camera/drivers/event_recv_thread.h"

#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::initQt();
    fuzz::setChannelInput(data, size);
    EventRecvthread reader(0);
    int events = 0;
    QObject::connect(
        &reader, &EventRecvthread::ioctrlEvent, &reader,
        [&events](uint, QJsonObject object) {
            // Touch what a driver would read from a motor reply.
            events += object.value(QLatin1String("result")).toInt() + object.size();
        },
        Qt::DirectConnection);
    reader.start();
    // The fake channel interrupts the thread once the input is used up.
    reader.wait();
    return 0;
}
