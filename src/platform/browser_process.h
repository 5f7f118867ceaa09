#pragma once

#include <QByteArrayList>

namespace platform {

// True when the arguments (the program name first) mark this process as a
// sub-process of the embedded browser: after the program name, an argument
// "--type=<value>", or "--type" followed by a value.
bool isBrowserSubprocess(const QByteArrayList& arguments);

// Runs the browser sub-process and returns its exit code.
int runBrowserSubprocess(int argc, char** argv);

}  // namespace platform
