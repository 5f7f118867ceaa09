/*
 * Picks the P2P driver for a camera: the NESK driver when asked, otherwise the TUTK driver, each
 * built with the given owner.
 */
#include "camera/drivers/driver_factory.h"

#include "camera/drivers/driver_owner.h"
#include "camera/drivers/nesk_client_driver.h"
#include "camera/drivers/tutk_client_driver.h"

namespace DriverFactory {

DeviceClientDriver* create(DriverOwner* owner, bool nesk) {
    if (nesk) return new NESKClientDriver(owner);
    return new TUTKClientDriver(owner);
}

}  // namespace DriverFactory
