// What the keyboard asks of the chosen tile: sound on and off, the motor
// (with a held key's repeats thinned out) and the zoom about the middle,
// only while the video plays, as the bar's buttons.
#include "app/tile/camera_tile.h"
#include "app/tile/camera_tile_view.h"
#include "app/tile/video_surface.h"
#include "app/timeline/motor_control_widget.h"
#include "fake_tile_camera.h"
#include "support/temp_work_dir.h"
#include "utils/app_info_store.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct HooksFixture {
    explicit HooksFixture(bool motor = true) {
        AppInfoStore::instance().load(work.path(), work.path());
        camera.motor_ = motor;
        tile = std::make_unique<CameraTile>(&camera);
        tile->setClock([this] { return nowMs; });
        tile->resize(640, 400);
        tile->show();
    }
    void play() {
        tile->ui()->playButton()->click();
        emit camera.played(PlayStatus::Playing);
    }
    TempWorkDir work;
    FakeTileCamera camera;
    std::unique_ptr<CameraTile> tile;
    qint64 nowMs = 1000;
};

}  // namespace

TEST(TileKeyboardHooks, NothingHappensUntilTheVideoPlays) {
    HooksFixture f;
    ASSERT_NE(f.tile->tileState(), TileState::Playing);
    f.tile->toggleSound();
    f.tile->turnMotor(MotorControlWidget::Left);
    f.tile->zoomStep(true);
    EXPECT_EQ(f.camera.audioRequests, 0);
    EXPECT_TRUE(f.camera.motor.isEmpty());
    EXPECT_EQ(f.tile->ui()->surface()->zoomLevel(), 0);
}

TEST(TileKeyboardHooks, SoundTogglesWithWhatTheCameraReports) {
    HooksFixture f;
    f.play();
    f.tile->toggleSound();
    EXPECT_EQ(f.camera.audioRequests, 1);
    // Still off until the camera says the sound plays: asked again.
    f.tile->toggleSound();
    EXPECT_EQ(f.camera.audioRequests, 2);
    emit f.camera.audioPlayed();
    f.tile->toggleSound();  // now a stop, not a third request
    EXPECT_EQ(f.camera.audioRequests, 2);
    emit f.camera.audioUnavailable();
    f.tile->toggleSound();
    EXPECT_EQ(f.camera.audioRequests, 2);
}

TEST(TileKeyboardHooks, AHeldMotorKeyIsSentAtThePadsPace) {
    struct Step {
        qint64 atMs;
        int direction;
        bool held;
        bool sent;
    };
    const Step steps[] = {
        {1000, MotorControlWidget::Left, false, true},
        {1030, MotorControlWidget::Left, true, false},
        {1290, MotorControlWidget::Left, true, false},
        {1300, MotorControlWidget::Left, true, true},
        {1330, MotorControlWidget::Left, true, false},
        // A new press is the user's own step: sent at once.
        {1340, MotorControlWidget::Up, false, true},
        {1700, MotorControlWidget::Up, true, true},
    };
    HooksFixture f;
    f.play();
    QList<int> want;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.atMs);
        f.nowMs = s.atMs;
        f.tile->turnMotor(s.direction, s.held);
        if (s.sent) want << s.direction;
        EXPECT_EQ(f.camera.motor, want);
    }

    HooksFixture without(false);
    without.play();
    without.tile->turnMotor(MotorControlWidget::Right);
    EXPECT_TRUE(without.camera.motor.isEmpty());
}

TEST(TileKeyboardHooks, ZoomStepsAboutTheMiddleOfWhatShows) {
    HooksFixture f;
    f.play();
    VideoSurface* surface = f.tile->ui()->surface();
    const QRect area = surface->parentWidget()->rect();
    const QPoint middle = area.center();
    f.tile->zoomStep(true);
    f.tile->zoomStep(true);
    EXPECT_EQ(surface->zoomLevel(), 2);
    // The part of the picture that was in the middle of the area is still
    // there, give or take the whole pixels of each step.
    const QPointF share(double(middle.x()) / area.width(), double(middle.y()) / area.height());
    const QPointF now = QPointF(surface->pos()) + QPointF(share.x() * surface->width(), share.y() * surface->height());
    EXPECT_NEAR(now.x(), middle.x(), 2.0);
    EXPECT_NEAR(now.y(), middle.y(), 2.0);
    f.tile->zoomStep(false);
    f.tile->zoomStep(false);
    f.tile->zoomStep(false);  // no step below the first size
    EXPECT_EQ(surface->zoomLevel(), 0);
    EXPECT_EQ(surface->geometry(), area);
}
