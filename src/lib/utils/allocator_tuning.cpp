#include "utils/allocator_tuning.h"

#include <algorithm>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace AllocatorTuning {

namespace {
// glibc's own starting value of both thresholds: what a frame of compressed
// video takes stays in the arenas, pictures and decoder buffers are mapped.
constexpr std::size_t kThreshold = 128 * 1024;
}  // namespace

Settings settingsFor(int cores) {
    Settings s;
    // At most one thread per core allocates at any moment; two keep the GUI
    // thread from waiting on a decoder's arena on a single core.
    s.arenas = std::max(2, cores);
    s.mmapThreshold = kThreshold;
    s.trimThreshold = kThreshold;
    return s;
}

bool tuneAllocator() {
#if defined(__GLIBC__)
    const Settings s = settingsFor(int(std::thread::hardware_concurrency()));
    // Setting either threshold also ends glibc's raising of both.
    bool ok = mallopt(M_ARENA_MAX, s.arenas) == 1;
    ok = mallopt(M_MMAP_THRESHOLD, int(s.mmapThreshold)) == 1 && ok;
    ok = mallopt(M_TRIM_THRESHOLD, int(s.trimThreshold)) == 1 && ok;
    return ok;
#else
    return false;
#endif
}

}  // namespace AllocatorTuning
