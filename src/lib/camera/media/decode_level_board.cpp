#include "camera/media/decode_level_board.h"

#include <algorithm>

DecodeLevelBoard& DecodeLevelBoard::shared() {
    static DecodeLevelBoard board;
    return board;
}

void DecodeLevelBoard::set(const void* stream, DecodeGovernor::Level level) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (level == DecodeGovernor::Level::Full)
        levels_.erase(stream);
    else
        levels_[stream] = level;
}

DecodeGovernor::Level DecodeLevelBoard::highest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    DecodeGovernor::Level top = DecodeGovernor::Level::Full;
    for (const auto& entry : levels_) top = std::max(top, entry.second);
    return top;
}
