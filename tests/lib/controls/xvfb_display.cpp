/*
 * Starts a private Xvfb from a static initialiser. It looks the program up on PATH, forks it with
 * a pipe, reads the display number Xvfb writes there, and sets DISPLAY and the xcb platform for
 * this process. The Server lives in a function-local static, made before main through g_started
 * and destroyed at exit, which stops the child. Each failure leaves up_ false and puts the cause
 * in reason_ for available() and unavailableReason().
 */
#include "xvfb_display.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An empty PATH entry means the current directory: "/a::/b" tries /a, then ".", then /b; the first
// executable found wins, and none gives an empty string.
std::string findInPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // start may equal the size after a trailing colon, which yields a last, empty entry.
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

// The arguments are NUL-separated, so NULs become spaces and the flag is found in any position; at
// most 4095 bytes are read.
bool listingTestsOnly() {
    FILE* f = std::fopen("/proc/self/cmdline", "rb");
    if (!f) return false;
    char buffer[4096];
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    for (size_t i = 0; i < n; ++i)
        if (buffer[i] == '\0') buffer[i] = ' ';
    // n is at most the buffer size minus one, so the terminator always fits.
    buffer[n] = '\0';
    return std::strstr(buffer, "--gtest_list_tests") != nullptr;
}

class Server {
public:
    Server() {
        if (listingTestsOnly()) {
            reason_ = "listing tests only";
            return;
        }
        const std::string xvfb = findInPath("Xvfb");
        if (xvfb.empty()) {
            reason_ = "Xvfb is not installed: the embedded browser needs an X display";
            return;
        }
        int fds[2];
        if (::pipe(fds) != 0) {
            reason_ = "no pipe for Xvfb";
            return;
        }
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The parent may have died before prctl took effect, in which case the death signal
            // would never come.
            if (::getppid() != parent) ::_exit(1);
            ::close(fds[0]);
            const int devnull = ::open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                ::dup2(devnull, 0);
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
            }
            // With -displayfd, Xvfb picks a free display and writes its number and a newline to
            // this descriptor.
            const std::string fd = std::to_string(fds[1]);
            ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Fork failed: the read end is closed too, since nothing will write to it.
        if (pid_ < 0) {
            ::close(fds[0]);
            reason_ = "cannot start Xvfb";
            return;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        // Reads byte by byte until a newline, an error, 20 s without data, or end of file; end of
        // file arrives if the child exits, because the parent closed its write end.
        while (::poll(&p, 1, 20000) > 0) {
            char c = 0;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        // Nothing reported: the child may still be running, so it is stopped and reaped.
        if (number.empty()) {
            reason_ = "Xvfb did not report a display";
            stop();
            return;
        }
        const std::string display = ":" + number;
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        // The engine shares OpenGL contexts with the widgets.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        up_ = true;
    }
    ~Server() { stop(); }

    // pid_ is reset, so the destructor after an earlier stop does nothing.
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    bool up_ = false;
    pid_t pid_ = -1;
    std::string reason_;
};

// A function-local static is made on first call, whatever order the static initialisers run in.
Server& server() {
    static Server s;
    return s;
}

// Before main(), so that the application object is made for the display.
const bool g_started = (server(), true);

}  // namespace

namespace XvfbDisplay {

// Until g_started is initialised it is false, so this returns false without starting a server.
bool available() {
    return g_started && server().up_;
}

QString unavailableReason() {
    return QString::fromStdString(server().reason_);
}

}  // namespace XvfbDisplay
