/*
 * Owns a test's fake camera sessions while handing out a list that can shrink: add both owns a
 * session and lists it, while drop only unlists it.
 */
#include "test_cameras.h"

#include "app/window/camera_page.h"

TestCameras::~TestCameras() = default;

FakeTileCamera* TestCameras::add(const QString& did, const QString& room, bool shared, bool online) {
    owned_.push_back(std::make_unique<FakeTileCamera>());
    FakeTileCamera* c = owned_.back().get();
    c->did_ = did;
    c->name_ = QStringLiteral("Camera ") + did;
    c->online_ = online;
    c->room_ = room;
    c->shared_ = shared;
    list_ << c;
    return c;
}

QList<AbstractCameraSession*> TestCameras::list() const {
    return list_;
}

void TestCameras::drop(AbstractCameraSession* camera) {
    list_.removeAll(camera);
}

FakeTileCamera* fakeOf(CameraPage* page, CameraTile* tile) {
    // The cast holds only for tiles showing sessions made by add.
    return static_cast<FakeTileCamera*>(page->clientOf(tile));
}
