#pragma once

namespace platform {

// Brings up and releases the P2P libraries of the process. Called once by
// the start-up before any camera session and once at shutdown after every
// session has ended. Returns 0 on success or the library's error code.
int initP2PLibraries();
void deinitP2PLibraries();

}  // namespace platform
