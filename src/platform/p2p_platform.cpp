/*
 * Passes P2P library start-up and shutdown straight to LibTutk's initialize and deInitialize.
 */
#include "platform/p2p_platform.h"

#include "platform/lib_tutk.h"

namespace platform {

int initP2PLibraries(const QString& directory) {
    return LibTutk::initialize(directory);
}

void deinitP2PLibraries() {
    LibTutk::deInitialize();
}

}  // namespace platform
