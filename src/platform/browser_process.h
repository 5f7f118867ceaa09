#pragma once

#include <QByteArrayList>

namespace platform {

// True when the arguments mark this process as a sub-process of the
// embedded browser: any argument containing "--type".
bool isBrowserSubprocess(const QByteArrayList& arguments);

// Runs the browser sub-process and returns its exit code.
int runBrowserSubprocess(int argc, char** argv);

}  // namespace platform
