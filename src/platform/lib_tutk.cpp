/*
 * Brings up the P2P library's layers in order (IOTC, then AV, then RDT), then points it at the id
 * directory taken from "host:port"; deInitialize releases them in reverse order.
 */
#include "platform/lib_tutk.h"

#include "platform/iotc/iotc_api.h"

#include <QtGlobal>

int LibTutk::initialize(const QString& directory) {
    avClientSetMaxBufSize(5000);
    int ret = IOTC_Initialize2(0);
    if (ret != 0) {
        qWarning("IOTCAPIs_Device exit[%d]...", ret);
        return ret;
    }
    ret = avInitialize(128);
    if (ret < 0) {
        qWarning("avInitialize err[%d]...", ret);
        return ret;
    }
    ret = RDT_Initialize();
    // An RDT failure only warns; its result is still what the caller gets back.
    if (ret <= 0) qWarning("RDT_Initialize err[%d]...", ret);

    const int colon = directory.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const uint port = colon > 0 ? directory.mid(colon + 1).toUInt(&portOk) : 0;
    if (portOk && port > 0 && port < 65536) {
        const int set = IOTC_Set_Directory(directory.left(colon).toLatin1().constData(), quint16(port));
        if (set != 0) qWarning("p2p directory %s refused: %d", qUtf8Printable(directory), set);
    } else {
        qWarning("no usable p2p directory in the deployment: \"%s\"", qUtf8Printable(directory));
    }
    return ret;
}

void LibTutk::deInitialize() {
    RDT_DeInitialize();
    avDeInitialize();
    IOTC_DeInitialize();
}
