#include "utils/thread_priority.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#endif

namespace ThreadPriority {

#if defined(__linux__)

namespace {
// On Linux a nice value belongs to the thread whose id is given, not to the
// whole process.
id_t currentThreadId() {
    return id_t(syscall(SYS_gettid));
}

// The kernel's scheduling attributes, first version (48 bytes): for the
// normal policy, runtime is the thread's turn length in nanoseconds.
struct SchedAttr {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;
    uint64_t deadline;
    uint64_t period;
};
static_assert(sizeof(SchedAttr) == 48, "the first version of the attributes");
constexpr uint32_t kPolicyNormal = 0;
}  // namespace

bool preferShortTurns(int us) {
#if defined(SYS_sched_setattr)
    SchedAttr attr{};
    attr.size = sizeof attr;
    attr.policy = kPolicyNormal;
    attr.nice = currentThreadNice();  // unchanged
    attr.runtime = uint64_t(us > 0 ? us : 0) * 1000;
    return syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
#else
    (void)us;
    return false;
#endif
}

int currentTurnUs() {
#if defined(SYS_sched_getattr)
    SchedAttr attr{};
    if (syscall(SYS_sched_getattr, 0, &attr, unsigned(sizeof attr), 0) != 0) return 0;
    return int(attr.runtime / 1000);
#else
    return 0;
#endif
}

int currentThreadNice() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, currentThreadId());
    return errno == 0 ? nice : 0;
}

bool lowerCurrentThread(int steps) {
    if (steps <= 0) return true;
    const int target = currentThreadNice() + steps;
    return setpriority(PRIO_PROCESS, currentThreadId(), target > 19 ? 19 : target) == 0;
}

#else

int currentThreadNice() {
    return 0;
}

bool preferShortTurns(int) {
    return false;
}

int currentTurnUs() {
    return 0;
}

bool lowerCurrentThread(int) {
    return false;
}

#endif

}  // namespace ThreadPriority
