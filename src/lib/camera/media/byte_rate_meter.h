#pragma once

#include <QtGlobal>

#include <array>
#include <mutex>

// Received bytes per second over the last 5 seconds, counted in 50 slots of
// 100 ms on a monotonic millisecond clock. Thread-safe.
class ByteRateMeter {
public:
    static constexpr int kSlots = 50;
    static constexpr int kSlotMs = 100;

    explicit ByteRateMeter(qint64 nowMs);

    void addBytes(qint32 bytes, qint64 nowMs);
    qint32 bytesPerSecond(qint64 nowMs);

    // Milliseconds of the process-wide monotonic clock.
    static qint64 monotonicMs();

private:
    // Moves the slots toward the oldest end by the whole slots elapsed since
    // the newest one began; false when the clock went backwards.
    bool age(qint64 nowMs);

    std::mutex mutex_;
    std::array<qint64, kSlots> slots_{};
    qint64 slotClock_;
};
