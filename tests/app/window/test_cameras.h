#pragma once

#include "app/tile/fake_tile_camera.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class CameraPage;
class CameraTile;

// Camera sessions for window tests: fake sessions, one per camera, that the
// test drives by emitting their signals.
class TestCameras {
public:
    ~TestCameras();
    FakeTileCamera* add(const QString& did, const QString& room = QString(), bool shared = false, bool online = true);
    QList<AbstractCameraSession*> list() const;
    // Takes one out of the list (its owner keeps it alive until the end).
    void drop(AbstractCameraSession* camera);

private:
    std::vector<std::unique_ptr<FakeTileCamera>> owned_;
    QList<AbstractCameraSession*> list_;
};

// The fake session a tile of the page shows.
FakeTileCamera* fakeOf(CameraPage* page, CameraTile* tile);
