#pragma once

#include "camera/media/decode_governor.h"

#include <map>
#include <mutex>
#include <set>

// The decode levels of the streams that are being shown, so that they all
// decode at the level of the one that lags most: the processor that is too
// short for one is short for all, and the pictures lost are then shared
// evenly between the tiles instead of one tile starving while another plays
// every picture. A preferred stream (the tile the user looks at: full screen
// or chosen) is the exception: it decodes at its own level, pushed by no
// other, and while it has to leave anything out the others decode at least
// one level lower still, so that the work they leave out goes to it. A
// stream at full level takes no place on the board, and a stream that has
// said nothing for kStaleMs (its camera stopped sending) no longer counts,
// nor, at once, a stream that is hidden: what it still reports while hidden
// (a frame of its receive thread already under way) is not taken.
// A stream that has caught up at its level and only waits to climb (calm)
// pushes the others no further than leaving out the deblocking: its own
// wait, long after a relapse, is its own caution, and held every tile to
// half its pictures with the processor idle.
// While groups of pictures are cut short, each stream also reports the
// share of its last group it decoded, so that none decodes far more of its
// groups than the one that decodes least (see GroupAdmission).
// Thread-safe.
class DecodeLevelBoard {
public:
    static constexpr qint64 kStaleMs = 2000;
    // A group's share counts for this long: a few groups of a camera that
    // sends a key frame every two seconds.
    static constexpr qint64 kGroupStaleMs = 5000;

    // clock: milliseconds (the monotonic clock when empty).
    explicit DecodeLevelBoard(DecodeGovernor::Clock clock = {});

    // The board of the program's camera sessions.
    static DecodeLevelBoard& shared();

    // Records the stream's own level and returns the level it is to decode at.
    DecodeGovernor::Level share(const void* stream, DecodeGovernor::Level own, bool preferred = false,
                                bool calm = false);

    void set(const void* stream, DecodeGovernor::Level level, bool preferred = false);
    // Takes the stream off the board, its group share too, and forgets that
    // it was hidden (the stream is gone).
    void remove(const void* stream);
    // A hidden stream leaves the board at once and counts for nobody until it
    // is shown again: its share(), set() and reportGroup() are not recorded
    // meanwhile (share() gives it its own level back). Streams are shown
    // unless told otherwise.
    void setShown(const void* stream, bool shown);

    // The share (0 to 1) of its last group of pictures the stream decoded
    // while cutting groups short; 1 or more: it decoded them whole, or it is
    // preferred, and takes no part.
    void reportGroup(const void* stream, double share);
    // The lowest share another stream reported; 1 when none did.
    double lowestGroupShare(const void* except) const;
    // The highest level on the board, preferred streams included.
    DecodeGovernor::Level highest() const;

private:
    struct Entry {
        DecodeGovernor::Level level;
        qint64 atMs;
        bool preferred;
        bool calm;
    };
    void setLocked(const void* stream, DecodeGovernor::Level level, bool preferred, bool calm, qint64 now);

    const DecodeGovernor::Clock clock_;
    mutable std::mutex mutex_;
    std::map<const void*, Entry> levels_;
    struct Group {
        double share;
        qint64 atMs;
    };
    std::map<const void*, Group> groups_;
    std::set<const void*> hidden_;
};
