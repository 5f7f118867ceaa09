#include "platform/browser_process.h"

#include <QByteArray>
#include <QLibraryInfo>

#include <cstdio>
#include <vector>

#include <unistd.h>

namespace platform {

bool isBrowserSubprocess(const QByteArrayList& arguments) {
    // The engine starts its helpers with the switch as an argument of its
    // own; the program path and the values of other switches (a deployment
    // file, a working folder) may hold the same text and mean nothing.
    for (int i = 1; i < arguments.size(); ++i) {
        const QByteArray& a = arguments.at(i);
        if (a.startsWith("--type=") && a.size() > int(sizeof("--type=") - 1)) return true;
        if (a == "--type" && i + 1 < arguments.size() && !arguments.at(i + 1).isEmpty()) return true;
    }
    return false;
}

namespace {

// The engine's helper program: QTWEBENGINEPROCESS_PATH when set (as the
// engine itself reads it), else QtWebEngineProcess of the Qt installation.
QByteArray helperProgram() {
    const QByteArray fromEnv = qgetenv("QTWEBENGINEPROCESS_PATH");
    if (!fromEnv.isEmpty()) return fromEnv;
    return QLibraryInfo::location(QLibraryInfo::LibraryExecutablesPath).toLocal8Bit() + "/QtWebEngineProcess";
}

}  // namespace

int runBrowserSubprocess(int argc, char** argv) {
    // The browser engine starts its renderer and utility processes from its
    // own helper program. Should one be started from this executable, it is
    // handed to that helper with the same arguments; nothing of the client
    // runs in such a process.
    const QByteArray helper = helperProgram();
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0 && helper == QByteArray(self, int(n))) {
        std::fprintf(stderr, "browser helper points at this program\n");
        return 1;
    }
    std::vector<char*> args;
    args.push_back(const_cast<char*>(helper.constData()));
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execv(helper.constData(), args.data());
    std::fprintf(stderr, "cannot run the browser helper %s\n", helper.constData());
    return 1;
}

}  // namespace platform
