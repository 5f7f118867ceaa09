#include "camera/media/byte_rate_meter.h"

#include <algorithm>
#include <chrono>

ByteRateMeter::ByteRateMeter(qint64 nowMs) : slotClock_(nowMs) {}

qint64 ByteRateMeter::monotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool ByteRateMeter::age(qint64 nowMs) {
    const qint64 elapsed = (nowMs - slotClock_) / kSlotMs;
    if (elapsed < 0) return false;
    // The newest slot begins on the 100 ms grid of the first one, so a slot
    // ages out exactly 5 s after it began however often the rate is read.
    slotClock_ += elapsed * kSlotMs;
    if (elapsed >= kSlots) {
        slots_.fill(0);
    } else if (elapsed > 0) {
        const auto shift = std::size_t(elapsed);
        std::move(slots_.begin() + shift, slots_.end(), slots_.begin());
        std::fill(slots_.end() - shift, slots_.end(), 0);
    }
    return true;
}

void ByteRateMeter::addBytes(qint32 bytes, qint64 nowMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (age(nowMs)) slots_.back() += bytes;
}

qint32 ByteRateMeter::bytesPerSecond(qint64 nowMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    age(nowMs);
    qint64 sum = 0;
    for (qint64 v : slots_) sum += v;
    return qint32(sum / 5);
}
