/*
 * Picks the device API class for a camera model from DeviceCapabilities' variant and makes it with
 * the device id and parent.
 */
#include "camera/cloud/device_api_factory.h"

#include "camera/cloud/device_api_v1.h"
#include "camera/cloud/device_api_v2.h"
#include "camera/cloud/device_capabilities.h"
#include "camera/cloud/ipc011_device_api.h"

namespace DeviceAPIFactory {

AbstractDeviceAPI* create(const QString& model, const QString& did, QObject* parent) {
    switch (DeviceCapabilities::deviceApiVariant(model)) {
        case DeviceCapabilities::DeviceApiVariant::V2: return new DeviceAPIV2(did, parent);
        case DeviceCapabilities::DeviceApiVariant::IPC011: return new IPC011DeviceAPI(did, parent);
        case DeviceCapabilities::DeviceApiVariant::V1: break;
    }
    // V1, and any value the switch does not list, gets DeviceAPIV1.
    return new DeviceAPIV1(did, parent);
}

}  // namespace DeviceAPIFactory
