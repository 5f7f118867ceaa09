/*
 * Every connection attempt logs the camera id and the reason, and returns kUnavailable.
 */
#include "camera/drivers/unavailable_driver.h"

UnavailableDriver::UnavailableDriver(const QString& did, const QString& why) : did_(did), why_(why) {}

int UnavailableDriver::connCamera() {
    qCritical("camera %s: cannot connect, %s", qUtf8Printable(did_), qUtf8Printable(why_));
    return kUnavailable;
}
