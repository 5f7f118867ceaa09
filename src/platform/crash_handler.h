#pragma once

namespace platform {

// Installs handlers for fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT). On such a signal a readable report (signal, thread, backtrace)
// is written to "crash.dmp" in the working directory with async-signal-safe
// calls only, and the process ends with the signal's default action.
void installCrashHandler();

// The report's file name, relative to the working directory. An existing
// symbolic link of that name is left alone and no report is written.
inline constexpr const char* kReportFile = "crash.dmp";

}  // namespace platform
