#include "camera/drivers/driver_factory.h"

#include "camera/drivers/driver_owner.h"
#include "camera/drivers/tutk_client_driver.h"
#include "camera/drivers/unavailable_driver.h"

namespace DriverFactory {

DeviceClientDriver* create(DriverOwner* owner, bool nesk) {
    if (nesk) return new UnavailableDriver(owner->did(), QStringLiteral("the NESK P2P library is not available"));
    return new TUTKClientDriver(owner);
}

}  // namespace DriverFactory
