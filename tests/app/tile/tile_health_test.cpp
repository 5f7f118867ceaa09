// The health figures of a tile: frame rate, frame age, bit rate and stream
// details from what the tile reports, the three-second stall rule on a
// clock seam, and the overlay that shows them over a playing tile, switched
// on and off for every tile and remembered.
#include "app/tile/tile_health.h"
#include "app/tile/camera_tile.h"
#include "app/tile/camera_tile_view.h"
#include "app/tile/tile_health_overlay.h"
#include "app/tile/tile_health_switch.h"
#include "fake_tile_camera.h"
#include "support/temp_work_dir.h"
#include "support/wait_for.h"
#include "utils/app_info_store.h"
#include "utils/stored_settings.h"

#include <QFrame>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

FrameInfo frameAt(qint64 receivedMs, int width = 1280, int height = 720) {
    FrameInfo info;
    info.receivedMs = receivedMs;
    info.width = width;
    info.height = height;
    return info;
}

}  // namespace

// Pictures painted at a steady rate, each some time after it arrived: the
// rate and the age are those of the window, not of all time, and a tile
// that has played for less than the window is not shown at a fraction of
// its rate.
TEST(TileHealthTest, FrameRateAndAgeFollowThePicturesPainted) {
    const struct {
        const char* name;
        int fps;
        qint64 playMs;
        qint64 ageMs;
        double expectedFps;
    } cases[] = {
        {"15/s for 5 s", 15, 5000, 40, 15.0},
        {"25/s for 5 s", 25, 5000, 120, 25.0},
        {"10/s for 1 s, shorter than the window", 10, 1000, 70, 10.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = 10000;
        TileHealth health([&now] { return now; });
        health.start();
        // A slow first second that the window has forgotten by the end.
        const qint64 step = 1000 / c.fps;
        for (qint64 t = step; t <= c.playMs; t += step) {
            now = 10000 + t;
            health.painted(frameAt(now - (t <= c.playMs - TileHealth::kWindowMs ? 900 : c.ageMs)));
        }
        now = 10000 + c.playMs;
        EXPECT_NEAR(health.picturesPerSecond(), c.expectedFps, 0.6);
        EXPECT_EQ(health.frameAgeMs(), c.ageMs);
        EXPECT_EQ(health.resolution(), QSize(1280, 720));
    }
}

TEST(TileHealthTest, ThePicturesStoppingBringTheRateToZeroAndPicturesWithoutArrivalHaveNoAge) {
    qint64 now = 0;
    TileHealth health([&now] { return now; });
    health.start();
    for (now = 100; now <= 2000; now += 100) health.painted(frameAt(0, 640, 360));
    EXPECT_NEAR(health.picturesPerSecond(), 10.0, 0.6);
    EXPECT_EQ(health.resolution(), QSize(640, 360));
    now += TileHealth::kWindowMs;
    EXPECT_EQ(health.picturesPerSecond(), 0.0);
    EXPECT_EQ(health.frameAgeMs(), -1);

    health.setBytesPerSecond(125000);
    EXPECT_EQ(health.bitsPerSecond(), 1000000);
}

// A playing tile is stalled when its last picture, or the start when none
// came, is more than three seconds old; a picture ends it, and a tile that
// does not play is never stalled.
TEST(TileHealthTest, StalledOnlyWhenTheLastPictureIsOlderThanThreeSeconds) {
    const struct {
        const char* name;
        bool painted;  // a picture at 1000 after the start at 0
        qint64 at;     // when asked
        bool stalled;
        qint64 untilStall;  // msUntilStall()
    } cases[] = {
        {"no picture yet, 3 s after the start", false, 3000, false, 1},
        {"no picture yet, just over 3 s", false, 3001, true, 0},
        {"picture at 1 s, 2.999 s later", true, 3999, false, 2},
        {"picture at 1 s, 3 s later", true, 4000, false, 1},
        {"picture at 1 s, just over 3 s later", true, 4001, true, 0},
        {"picture at 1 s, 10 s later", true, 11000, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = 0;
        TileHealth health([&now] { return now; });
        health.start();
        if (c.painted) {
            now = 1000;
            health.painted(frameAt(990));
        }
        now = c.at;
        EXPECT_EQ(health.isStalled(), c.stalled);
        EXPECT_EQ(health.msUntilStall(), c.untilStall);
    }

    qint64 now = 0;
    TileHealth health([&now] { return now; });
    EXPECT_FALSE(health.isStalled());
    health.start();
    now = 5000;
    ASSERT_TRUE(health.isStalled());
    health.painted(frameAt(4990));
    EXPECT_FALSE(health.isStalled());
    now = 9000;
    ASSERT_TRUE(health.isStalled());
    // A tile shown again after being hidden counts from then.
    health.shownAgain();
    EXPECT_FALSE(health.isStalled());
    now = 12001;
    ASSERT_TRUE(health.isStalled());
    health.stop();
    EXPECT_FALSE(health.isStalled());
    EXPECT_EQ(health.msUntilStall(), -1);
    // Playing again counts from then.
    health.start();
    now = 14000;
    EXPECT_FALSE(health.isStalled());
}

namespace {

class TileHealthOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppInfoStore::instance().load(work_.path(), work_.path());
        camera_.details.codec = StreamDetails::Codec::H265;
        camera_.details.family = StreamDetails::Family::Nesk;
        camera_.details.mode = ConnectionMode::Relay;
        camera_.frameInfo = frameAt(0, 1920, 1080);
        tile_ = std::make_unique<CameraTile>(&camera_);
        tile_->resize(640, 400);
        tile_->show();
        ASSERT_TRUE(waitFor([&] { return tile_->ui()->root()->isVisible(); }));
        overlay()->setClock([this] { return nowMs_; });
    }

    void TearDown() override {
        tile_.reset();
        TileHealthSwitch::instance().setOn(false);
    }

    TileHealthOverlay* overlay() { return tile_->healthOverlay(); }

    void play() {
        tile_->ui()->playButton()->click();
        emit camera_.played(PlayStatus::Playing);
    }

    // One picture a tick, pulled and painted at the clock's time.
    void paint(int pictures, qint64 everyMs, qint64 ageMs) {
        for (int i = 0; i < pictures; ++i) {
            nowMs_ += everyMs;
            camera_.frameInfo.receivedMs = nowMs_ - ageMs;
            camera_.frames.enqueue(QImage(64, 36, QImage::Format_RGB32));
            tile_->pullFrame();
        }
    }

    TempWorkDir work_;
    FakeTileCamera camera_;
    std::unique_ptr<CameraTile> tile_;
    qint64 nowMs_ = 100000;
};

}  // namespace

TEST_F(TileHealthOverlayTest, ShowsTheFiguresOfThePlayingTileWhileSwitchedOn) {
    camera_.speed = 250000;  // bytes per second
    play();
    paint(30, 50, 35);
    ASSERT_TRUE(overlay()->isHidden());  // off by default

    TileHealthSwitch::instance().setOn(true);
    ASSERT_TRUE(waitFor([&] { return overlay()->isVisible(); }, 2000));
    const QStringList lines = overlay()->lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("20.0 fps   age 35 ms"));
    EXPECT_EQ(lines[1], QStringLiteral("2000 kbit/s   1920\u00D71080   H.265"));
    EXPECT_EQ(lines[2], QStringLiteral("NESK   Relay   reconnects 0"));
    EXPECT_FALSE(overlay()->isStalledShown());

    // Off again, and not shown over a tile that does not play.
    TileHealthSwitch::instance().setOn(false);
    EXPECT_TRUE(overlay()->isHidden());
    TileHealthSwitch::instance().setOn(true);
    EXPECT_FALSE(overlay()->isHidden());
    emit camera_.playStopped();
    EXPECT_TRUE(overlay()->isHidden());
}

TEST_F(TileHealthOverlayTest, TheSwitchIsRememberedAndReachesEveryTile) {
    FakeTileCamera other;
    CameraTile second(&other);
    second.resize(320, 200);
    second.show();
    ASSERT_TRUE(waitFor([&] { return second.ui()->root()->isVisible(); }));
    play();
    second.ui()->playButton()->click();
    emit other.played(PlayStatus::Playing);

    TileHealthSwitch::instance().toggle();
    EXPECT_TRUE(overlay()->isVisible());
    EXPECT_TRUE(second.healthOverlay()->isVisible());
    // Stored: the next start reads it back.
    AppInfoStore::instance().load(work_.path(), work_.path());
    EXPECT_TRUE(StoredSettings::kHealthOverlay.value());
    EXPECT_TRUE(TileHealthSwitch::instance().isOn());
    TileHealthSwitch::instance().toggle();
    EXPECT_FALSE(StoredSettings::kHealthOverlay.value());
    EXPECT_TRUE(second.healthOverlay()->isHidden());
}

// The mark is armed for the moment the last picture becomes three seconds
// old, not left to the tile's later rules; a picture takes it away.
TEST_F(TileHealthOverlayTest, TheStalledMarkComesOnceTheLastPictureIsOlderThanThreeSeconds) {
    TileHealthSwitch::instance().setOn(true);
    play();
    paint(10, 40, 20);
    ASSERT_TRUE(overlay()->isVisible());
    EXPECT_FALSE(overlay()->isStalledShown());
    ASSERT_TRUE(overlay()->stallTimer().isActive());
    EXPECT_LE(overlay()->stallTimer().interval(), TileHealth::kStallMs + 1);

    nowMs_ += TileHealth::kStallMs;
    overlay()->refresh();
    EXPECT_FALSE(overlay()->isStalledShown());
    nowMs_ += 1;
    overlay()->refresh();
    EXPECT_TRUE(overlay()->isStalledShown());
    EXPECT_EQ(overlay()->stalledText(), QStringLiteral("Stalled 3 s"));
    EXPECT_EQ(tile_->tileState(), TileState::Playing);

    paint(1, 0, 20);
    EXPECT_FALSE(overlay()->isStalledShown());
}

TEST_F(TileHealthOverlayTest, AutomaticReplaysAreCountedAsReconnects) {
    TileHealthSwitch::instance().setOn(true);
    play();
    emit camera_.failed(-3);  // replayed by the tile
    emit camera_.played(PlayStatus::Playing);
    emit camera_.onlineStateChanged(false);
    camera_.online_ = true;
    emit camera_.onlineStateChanged(true);  // replayed again
    emit camera_.played(PlayStatus::Playing);
    ASSERT_TRUE(overlay()->isVisible());
    EXPECT_TRUE(overlay()->lines().value(2).endsWith(QLatin1String("reconnects 2")));
    // A play the user asks for is no reconnect.
    emit camera_.playStopped();
    play();
    EXPECT_TRUE(overlay()->lines().value(2).endsWith(QLatin1String("reconnects 2")));
}

// In a tile of a 3x3 grid the panel stays between the top bar and the
// bottom bar, and clicks and the wheel go through it to the video.
TEST_F(TileHealthOverlayTest, ThePanelCoversNoControlAndLetsThePointerThrough) {
    TileHealthSwitch::instance().setOn(true);
    tile_->resize(420, 236);
    play();
    paint(5, 40, 20);
    ASSERT_TRUE(waitFor([&] { return overlay()->isVisible(); }, 2000));
    const QRect panel = overlay()->geometry();
    EXPECT_GE(panel.top(), CameraTileView::kTopBarHeight);
    auto* bar = tile_->findChild<QFrame*>(QStringLiteral("play_bottom_bar_"));
    ASSERT_NE(bar, nullptr);
    EXPECT_LT(panel.bottom(), tile_->height() - bar->sizeHint().height());
    EXPECT_LE(panel.right(), tile_->width());
    EXPECT_NE(tile_->childAt(overlay()->mapTo(tile_.get(), overlay()->rect().center())), overlay());
}
