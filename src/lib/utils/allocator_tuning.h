#pragma once

#include <cstddef>

// The C library allocator's settings for a program that plays many video
// streams at once. Left alone, glibc gives every busy thread an arena of its
// own (up to eight per core) and raises its mmap and trim thresholds each
// time a large block is freed; after the first frames of a stream the
// decoders' and receive threads' large blocks then come from the arenas, and
// what they free stays resident per arena. Fixed thresholds hand large
// blocks back to the system when freed, and one arena per core keeps the
// free space between blocks from multiplying with the number of streams.
namespace AllocatorTuning {

struct Settings {
    int arenas = 0;                 // at most this many malloc arenas
    std::size_t mmapThreshold = 0;  // blocks from here up get a mapping of their own
    std::size_t trimThreshold = 0;  // free space at an arena's top above this goes back
};

// The settings for a machine with the given number of cores.
Settings settingsFor(int cores);

// Applies settingsFor(the machine's cores) to the process's allocator. Call
// once, first thing in main, before any thread is started: arenas already
// made are kept. False where the allocator takes no such settings.
bool tuneAllocator();

}  // namespace AllocatorTuning
