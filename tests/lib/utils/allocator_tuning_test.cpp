#include "utils/allocator_tuning.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Keeps the compiler from leaving out an allocation that nothing reads.
void* volatile g_sink;

void* touched(std::size_t bytes) {
    void* p = std::malloc(bytes);
    std::memset(p, 1, bytes);
    g_sink = p;
    return p;
}

}  // namespace

// A large block freed (a key frame, a decoder's picture) must not raise the
// limit above which blocks are mapped: later blocks of that size would come
// from the heap and stay resident there after they are freed.
TEST(AllocatorTuning, LargeBlocksStayMappedAfterALargerOneIsFreed) {
    ASSERT_TRUE(AllocatorTuning::tuneAllocator());
    std::free(touched(4 << 20));
    const std::size_t mappedBefore = mallinfo2().hblks;
    void* block = touched(512 << 10);
    EXPECT_EQ(mallinfo2().hblks, mappedBefore + 1);
    std::free(block);
    EXPECT_EQ(mallinfo2().hblks, mappedBefore);
}

// Space freed at the top of the heap goes back to the system instead of
// being kept for the next burst of frames.
TEST(AllocatorTuning, FreedHeapSpaceGoesBack) {
    ASSERT_TRUE(AllocatorTuning::tuneAllocator());
    std::free(touched(4 << 20));  // would raise the trim limit to twice its size
    std::vector<void*> blocks;
    for (int i = 0; i < 64; ++i) blocks.push_back(touched(64 << 10));  // below the mapping limit: heap
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
    // What stays is the allocator's own padding at the top, not the 4 MiB.
    EXPECT_LT(mallinfo2().keepcost, std::size_t(1) << 20);
}
