#include "utils/thread_priority.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cstdio>
#include <thread>

namespace {

// Whether the running kernel's scheduler takes a thread's own turn length.
bool kernelTakesTurnLengths() {
    utsname u{};
    int major = 0;
    int minor = 0;
    if (uname(&u) != 0 || std::sscanf(u.release, "%d.%d", &major, &minor) != 2) return false;
    return major > 6 || (major == 6 && minor >= 12);
}

struct Seen {
    int niceBefore = 0;
    int niceAfter = 0;
    bool shortTurns = false;
    int turnUs = -1;
    int niceAfterTurns = 0;
};

}  // namespace

// A decoding thread lowers only its own weight; the GUI thread's short
// turns leave its weight alone and, where the kernel takes turn lengths,
// are what the kernel reports back. Each in a thread of its own, since
// neither can be undone without privileges.
TEST(ThreadPriority, EachThreadChangesOnlyItself) {
    const int mine = ThreadPriority::currentThreadNice();
    const int myTurn = ThreadPriority::currentTurnUs();
    Seen decoder;
    std::thread([&decoder] {
        decoder.niceBefore = ThreadPriority::currentThreadNice();
        ASSERT_TRUE(ThreadPriority::lowerCurrentThread(ThreadPriority::kDecodeNice));
        decoder.niceAfter = ThreadPriority::currentThreadNice();
        decoder.shortTurns = ThreadPriority::preferShortTurns(500);
        decoder.turnUs = ThreadPriority::currentTurnUs();
        decoder.niceAfterTurns = ThreadPriority::currentThreadNice();
    }).join();
    EXPECT_EQ(decoder.niceAfter, decoder.niceBefore + ThreadPriority::kDecodeNice);
    EXPECT_TRUE(decoder.shortTurns);
    EXPECT_EQ(decoder.niceAfterTurns, decoder.niceAfter) << "short turns keep the thread's weight";
    if (kernelTakesTurnLengths()) {
        EXPECT_EQ(decoder.turnUs, 500);
    }
    EXPECT_EQ(ThreadPriority::currentThreadNice(), mine) << "another thread's changes are not this one's";
    EXPECT_EQ(ThreadPriority::currentTurnUs(), myTurn);
}
