#pragma once

#include "camera/media/decode_governor.h"

#include <map>
#include <mutex>

// The decode levels of the streams that are being shown, so that they all
// decode at the level of the one that lags most: the processor that is too
// short for one is short for all, and the pictures lost are then shared
// evenly between the tiles instead of one tile starving while another plays
// every picture. A stream at full level takes no place on the board.
// Thread-safe.
class DecodeLevelBoard {
public:
    // The board of the program's camera sessions.
    static DecodeLevelBoard& shared();

    void set(const void* stream, DecodeGovernor::Level level);
    void remove(const void* stream) { set(stream, DecodeGovernor::Level::Full); }
    DecodeGovernor::Level highest() const;

private:
    mutable std::mutex mutex_;
    std::map<const void*, DecodeGovernor::Level> levels_;
};
