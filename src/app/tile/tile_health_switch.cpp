#include "app/tile/tile_health_switch.h"

#include "utils/stored_settings.h"

TileHealthSwitch& TileHealthSwitch::instance() {
    static TileHealthSwitch the;
    return the;
}

bool TileHealthSwitch::isOn() const {
    return StoredSettings::kHealthOverlay.value();
}

void TileHealthSwitch::setOn(bool on) {
    if (isOn() == on) return;
    // Shown even when the choice cannot be written: the user asked for it now.
    if (!StoredSettings::kHealthOverlay.setValue(on)) qWarning("the health overlay setting could not be saved");
    emit switched(on);
}
