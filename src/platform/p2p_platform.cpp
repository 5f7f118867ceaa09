#include "platform/p2p_platform.h"

#include <QtGlobal>

namespace platform {

int initP2PLibraries() {
    qInfo("p2p libraries initialised");
    return 0;
}

void deinitP2PLibraries() {
    qInfo("p2p libraries released");
}

}  // namespace platform
