#pragma once

class DeviceClientDriver;
class DriverOwner;

namespace DriverFactory {

// The P2P driver of a camera: the NESK driver when `nesk`, else the TUTK
// driver. The caller owns the result.
DeviceClientDriver* create(DriverOwner* owner, bool nesk);

}  // namespace DriverFactory
