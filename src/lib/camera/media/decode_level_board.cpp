#include "camera/media/decode_level_board.h"

#include "camera/media/byte_rate_meter.h"

#include <algorithm>
#include <utility>

DecodeLevelBoard::DecodeLevelBoard(DecodeGovernor::Clock clock)
    : clock_(clock ? std::move(clock) : DecodeGovernor::Clock(&ByteRateMeter::monotonicMs)) {}

DecodeLevelBoard& DecodeLevelBoard::shared() {
    static DecodeLevelBoard board;
    return board;
}

void DecodeLevelBoard::set(const void* stream, DecodeGovernor::Level level) {
    const qint64 now = clock_();
    std::lock_guard<std::mutex> lock(mutex_);
    if (level == DecodeGovernor::Level::Full)
        levels_.erase(stream);
    else
        levels_[stream] = Entry{level, now};
}

DecodeGovernor::Level DecodeLevelBoard::highest() const {
    const qint64 now = clock_();
    std::lock_guard<std::mutex> lock(mutex_);
    DecodeGovernor::Level top = DecodeGovernor::Level::Full;
    for (const auto& entry : levels_)
        if (now - entry.second.atMs < kStaleMs) top = std::max(top, entry.second.level);
    return top;
}
