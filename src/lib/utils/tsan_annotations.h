#pragma once

// Tells ThreadSanitizer about an ordering it cannot see: Qt 5 is not built
// with the sanitizer, so the hand-over done by QThread::wait() or by Qt's
// own locks is invisible to it. RELEASE on one thread and ACQUIRE of the same
// address on another make everything before the first visible after the
// second. Both do nothing in other builds.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#define ULO_TSAN_ACQUIRE(addr) __tsan_acquire(static_cast<void*>(addr))
#define ULO_TSAN_RELEASE(addr) __tsan_release(static_cast<void*>(addr))
#else
#define ULO_TSAN_ACQUIRE(addr) ((void)(addr))
#define ULO_TSAN_RELEASE(addr) ((void)(addr))
#endif
