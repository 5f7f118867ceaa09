#pragma once

#include <QString>

// Per-camera rules from the device profiles and the firmware version, and
// the fixed model tables that do not come from the profile document. A
// firmware version that does not parse means "not supported".
namespace DeviceCapabilities {

// Which dialect of the per-device RPC a model speaks.
enum class DeviceApiVariant { V1, V2, IPC011 };

// The camera uses the NESK driver and the NESK device-pass request.
bool usesNesk(const QString& model, const QString& fwVersion, const QString& name, const QString& did);
// The video is H.265.
bool supportsH265(const QString& model);
// The video stream is enciphered whole.
bool supportsFullEncrypt(const QString& model, const QString& fwVersion);
// The camera has a pan/tilt motor.
bool supportsMotor(const QString& model);

DeviceApiVariant deviceApiVariant(const QString& model);
// The models whose TUTK motor command takes its own form.
bool usesOwnMotorCommand(const QString& model);

}  // namespace DeviceCapabilities
