#pragma once

#include <QString>

namespace platform {

// Brings up and releases the P2P libraries of the process. Called once by
// the start-up before any camera session and once at shutdown after every
// session has ended. directory: "host:port" of the P2P directory service.
// Returns 0 (or a positive count) on success, else the library's error code.
int initP2PLibraries(const QString& directory);
void deinitP2PLibraries();

}  // namespace platform
