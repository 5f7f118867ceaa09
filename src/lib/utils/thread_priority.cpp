#include "utils/thread_priority.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace ThreadPriority {

#if defined(__linux__)

namespace {
// On Linux a nice value belongs to the thread whose id is given, not to the
// whole process.
id_t currentThreadId() {
    return id_t(syscall(SYS_gettid));
}
}  // namespace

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

bool lowerCurrentThread(int) {
    return false;
}

#endif

}  // namespace ThreadPriority
