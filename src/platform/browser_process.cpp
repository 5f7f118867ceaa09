#include "platform/browser_process.h"

namespace platform {

bool isBrowserSubprocess(const QByteArrayList& arguments) {
    for (const QByteArray& a : arguments)
        if (a.contains("--type")) return true;
    return false;
}

int runBrowserSubprocess(int, char**) {
    // The sign-in page's browser runs its helper processes from its own
    // executable; nothing of the client runs in such a process.
    return 0;
}

}  // namespace platform
