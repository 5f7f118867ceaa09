#pragma once

#include "sim/cloud/cloud_model.h"
#include "sim/sim_catalogue.h"

#include "sim_camera_spec.h"

#include <QList>

namespace sim {

// What the cloud and the cameras make of the catalogue.
namespace CatalogueMapping {

// Every account with its rooms and the cameras of its device list.
QList<CloudAccount> cloudAccounts(const SimCatalogue& catalogue);

// Whether the camera speaks the newer P2P protocol: its model profile has a
// NESK threshold (not -1) that its firmware build reaches.
bool usesNesk(const SimCatalogue& catalogue, const SimCamera& camera);

// The cameras that speak the older P2P protocol, with their media settings
// taken from the model profiles. Offline and asleep cameras start asleep.
QList<SimCameraSpec> p2pCameras(const SimCatalogue& catalogue);

// The cameras that speak the newer P2P protocol (NESK), media settings as above.
QList<SimCameraSpec> neskCameras(const SimCatalogue& catalogue);

}  // namespace CatalogueMapping
}  // namespace sim
