#pragma once

#include <QString>

class AbstractDeviceAPI;
class QObject;

namespace DeviceAPIFactory {

// The device API variant for a model (see DeviceCapabilities::deviceApiVariant).
AbstractDeviceAPI* create(const QString& model, const QString& did, QObject* parent);

}  // namespace DeviceAPIFactory
