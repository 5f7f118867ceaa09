/*
 * Writes a crash report from inside a fatal-signal handler and then lets the signal end the
 * process. installCrashHandler must run first: it warms up backtrace, gives handlers an alternate
 * stack, and registers onFatalSignal for each signal in kSignals. While reporting, the handler
 * formats every number itself through writeNumber and writeText, which call only write, so no
 * stdio or heap allocation is used in the handler's own code.
 */
#include "platform/crash_handler.h"

#include "platform/private_file.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kAltStackSize = 64 * 1024;

// Loops because write may take fewer bytes than asked; it stops quietly on an error or a zero-byte
// write, since nothing more can be reported from here.
void writeText(int fd, const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0) return;
        text += n;
        left -= size_t(n);
    }
}

// Formats right to left into a stack buffer. Negating through unsigned avoids overflow on
// LONG_MIN. For example, -305 gives v = 305; the digits '5', '0' and '3' are written backwards,
// then '-'. The 24 bytes hold the 20 digits of a 64-bit value, a sign and the terminator.
void writeNumber(int fd, long value) {
    char buf[24];
    char* p = buf + sizeof buf;
    *--p = '\0';
    const bool negative = value < 0;
    unsigned long v = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        *--p = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative) *--p = '-';
    writeText(fd, p);
}

const char* signalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "unknown";
    }
}

void onFatalSignal(int sig, siginfo_t* info, void*) {
    // Never through a planted link; the report is the user's alone.
    const int fd = openPrivateFileForWrite(kReportFile, WriteMode::Truncate);
    if (fd >= 0) {
        writeText(fd, "ULOCamera crash report\nsignal: ");
        writeNumber(fd, sig);
        writeText(fd, " (");
        writeText(fd, signalName(sig));
        writeText(fd, ")\ncode: ");
        writeNumber(fd, info ? info->si_code : 0);
        writeText(fd, "\naddress: ");
        writeNumber(fd, info ? long(reinterpret_cast<intptr_t>(info->si_addr)) : 0);
        writeText(fd, "\nprocess: ");
        writeNumber(fd, long(::getpid()));
        writeText(fd, "\nthread: ");
        writeNumber(fd, long(::syscall(SYS_gettid)));
        writeText(fd, "\nbacktrace:\n");
        void* frames[64];
        const int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    } else {
        writeText(STDERR_FILENO, "crash report not written: ");
        writeText(STDERR_FILENO, kReportFile);
        writeText(STDERR_FILENO, " is a link or not a regular file, or cannot be created\n");
    }
    // End the process the way the signal would have: default action, and
    // the signal unblocked (it is blocked while its handler runs).
    ::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

}  // namespace

void installCrashHandler() {
    // backtrace() loads its unwinder on first use, which is not safe inside
    // a signal handler; warm it up here.
    void* warm[1];
    ::backtrace(warm, 1);

    // Static and allocated only once, so the stack outlives this call. A SIGSEGV from stack
    // overflow leaves no room on the normal stack, and SA_ONSTACK runs the handler here instead.
    static char* altStack = static_cast<char*>(std::malloc(kAltStackSize));
    if (altStack) {
        stack_t ss{};
        ss.ss_sp = altStack;
        ss.ss_size = kAltStackSize;
        ::sigaltstack(&ss, nullptr);
    }
    struct sigaction sa {};
    sa.sa_sigaction = onFatalSignal;
    // SA_RESETHAND restores the default action on entry, so a second fault inside the handler ends
    // the process instead of re-entering it.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
}

}  // namespace platform
