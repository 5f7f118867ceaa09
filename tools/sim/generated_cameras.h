#pragma once

#include <QByteArray>
#include <QString>

namespace sim {

// A catalogue whose cameras are count generated ones, for an account with
// many cameras: each copies one of the catalogue's cameras that play at once
// (the first account's own, online, awake, without a pin code) in turn, with
// a did, a name and a P2P id of its own. Accounts, rooms, models and
// countries stay as they are. False, with the reason, when the catalogue
// has no such camera or is not a JSON object.
bool generateCameras(QByteArray* catalogueJson, int count, QString* error);

}  // namespace sim
