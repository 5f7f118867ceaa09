// The tile's display states and play rules, driven through a recording
// camera session: replay budgets, error handling, pin codes, sleep, the
// frame pull with its speed and no-frame rules, quality and visibility.
#include "app/tile/camera_tile.h"
#include "app/tile/camera_tile_view.h"
#include "app/tile/frame_ticker.h"
#include "app/tile/video_surface.h"
#include "app/timeline/motor_control_widget.h"
#include "app/timeline/time_date_line_widget.h"
#include "app/timeline/time_line_tools_widget.h"
#include "app/timeline/time_line_widget.h"
#include "app/timeline/vy_date_button.h"
#include "camera/session/play_error.h"
#include "controls/frame_animation.h"
#include "fake_tile_camera.h"
#include "support/manual_ui_timer.h"
#include "support/message_capture.h"
#include "support/temp_work_dir.h"
#include "support/wait_for.h"
#include "utils/app_info_store.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Each test gets a fresh temporary work directory and a fresh camera. The tile is created lazily,
// so a test can set the camera's flags (pin_, powerOn_, online_, motor_) before the tile first
// reads them.
class TileStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both store paths point at this test's temporary directory, so values read and written
        // through AppInfoStore, such as the per-camera quality, go there.
        AppInfoStore::instance().load(work_.path(), work_.path());
        camera_ = std::make_unique<FakeTileCamera>();
    }

    // A shown tile (the view is built on the first show).
    CameraTile* tile() {
        // The first call builds and shows the tile. The camera flags at that moment choose the
        // starting state: pin_ set gives AuthInput, powerOn_ cleared gives Sleeping, otherwise
        // Stopped.
        if (!tile_) {
            tile_ = std::make_unique<CameraTile>(camera_.get());
            // The tile reads time only through this clock. Silence tests move nowMs_ forward
            // instead of waiting in real time.
            tile_->setClock([this] { return nowMs_; });
            tile_->resize(640, 400);
            // Showing builds the view; before the first show ui() is null, as
            // OnlineChangesAreIgnoredUntilTheTileWasShown checks.
            tile_->show();
        }
        return tile_.get();
    }

    // Goes through the view's own play button, the path a user's click takes, rather than calling
    // the tile directly.
    void clickPlay() { tile()->ui()->playButton()->click(); }

    // Brings the tile to Playing with exactly one entry in camera_->plays, the starting point of
    // most tests below.
    void playToPlaying() {
        clickPlay();
        emit camera_->played(PlayStatus::Playing);
    }

    TempWorkDir work_;
    std::unique_ptr<FakeTileCamera> camera_;
    std::unique_ptr<CameraTile> tile_;
    // Only differences of this clock matter to the tests; the start value is arbitrary.
    qint64 nowMs_ = 1000;
};

}  // namespace

// The manual click is play 1. Failures 1 to 11 each cause one replay at once (plays 2 to 12), and
// the state returns to ReadingProperties each time. The twelfth failure finds the budget spent: no
// play 13, and the failure overlay shows.
TEST_F(TileStateTest, TwelveFailuresAfterAManualPlayGiveElevenReplaysThenTheFailureOverlay) {
    MessageCapture log;
    EXPECT_EQ(tile()->tileState(), TileState::Stopped);
    // The tile has already set the camera's timeline flag by the time it is shown, before any
    // play.
    EXPECT_TRUE(camera_->timelineFlag);
    clickPlay();
    ASSERT_EQ(camera_->plays.size(), 1);
    EXPECT_TRUE(
        log.contains(QStringLiteral("camera 1045823301: play video at 1 times from last stable status.[manual]")));
    for (int failure = 1; failure <= 11; ++failure) {
        emit camera_->failed(-3);
        EXPECT_EQ(camera_->plays.size(), 1 + failure);
        EXPECT_EQ(tile()->tileState(), TileState::ReadingProperties);
    }
    // Exactly one "[auto retry]" log line per automatic replay, none for the manual play.
    EXPECT_EQ(log.count(QStringLiteral("[auto retry]")), 11);
    emit camera_->failed(-3);
    EXPECT_EQ(camera_->plays.size(), 12);
    EXPECT_EQ(tile()->tileState(), TileState::Failed);
    // Code -3 has no text of its own, so the overlay uses the generic "Error (code)" form tested
    // in ErrorTexts.
    EXPECT_EQ(tile()->ui()->errorLabel()->text(), QStringLiteral("Error (-3)"));
    EXPECT_TRUE(log.contains(QStringLiteral("camera 1045823301: play error[-3] after 10 retry")));
}

// A retry from the overlay gets a smaller budget than a fresh play: the retry is one play, the
// first failure replays once, and the second failure shows the overlay again.
TEST_F(TileStateTest, AManualRetryThatFailsTwiceShowsTheFailureOverlay) {
    clickPlay();
    // Twelve failures spend the manual play's whole budget, as in the test above, so the tile ends
    // in Failed.
    for (int i = 0; i < 12; ++i) emit camera_->failed(1);
    ASSERT_EQ(tile()->tileState(), TileState::Failed);
    EXPECT_EQ(tile()->ui()->errorLabel()->text(), QStringLiteral("net error"));
    const int before = camera_->plays.size();
    tile()->ui()->retryButton()->click();
    EXPECT_EQ(camera_->plays.size(), before + 1);
    emit camera_->failed(1);
    EXPECT_EQ(camera_->plays.size(), before + 2);  // one automatic replay
    EXPECT_EQ(tile()->tileState(), TileState::ReadingProperties);
    emit camera_->failed(1);
    // Still before + 2: no replay is left for the second failure.
    EXPECT_EQ(camera_->plays.size(), before + 2);
    EXPECT_EQ(tile()->tileState(), TileState::Failed);
}

// The loading animation turns while a loading state shows, and only then.
TEST_F(TileStateTest, TheLoadingAnimationRunsWhileItsPageShows) {
    FrameAnimation* anim = tile()->ui()->loadingAnimation();
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->objectName(), QStringLiteral("loading_anim_"));
    // Nothing is loading in Stopped, so the animation is idle.
    EXPECT_FALSE(anim->isRunning());
    clickPlay();
    ASSERT_EQ(tile()->tileState(), TileState::ReadingProperties);
    // The view shows its pages from the event loop after it is built.
    EXPECT_TRUE(waitFor([&] { return anim->isVisible() && anim->isRunning(); }));
    // A replay keeps the ReadingProperties page up, so the animation must not restart or stop.
    emit camera_->failed(-3);  // a replay: still loading
    EXPECT_TRUE(anim->isRunning());
    // The state is set on the view directly, without the tile, so the animation stopping is the
    // view's own reaction to leaving the loading page.
    tile()->ui()->setState(TileState::Failed);
    EXPECT_FALSE(anim->isRunning());
}

// Codes 1 and 5 have their own texts. Every other code, negative or large, falls back to "Error
// (code)".
TEST_F(TileStateTest, ErrorTexts) {
    const struct {
        int code;
        const char* text;
    } cases[] = {{1, "net error"}, {5, "up to max client to play"}, {-3, "Error (-3)"}, {-20009, "Error (-20009)"}};
    for (const auto& c : cases) EXPECT_EQ(CameraTile::errorText(c.code), QLatin1String(c.text)) << c.code;
}

// Code 5 fails at once with the budget untouched: plays stays 1 and the overlay shows.
TEST_F(TileStateTest, TooManyViewersFailsAtOnceWithoutReplay) {
    MessageCapture log;
    clickPlay();
    emit camera_->failed(5);
    EXPECT_EQ(camera_->plays.size(), 1);
    EXPECT_EQ(tile()->tileState(), TileState::Failed);
    EXPECT_EQ(tile()->ui()->errorLabel()->text(), QStringLiteral("up to max client to play"));
    EXPECT_TRUE(log.contains(QStringLiteral("camera 1045823301: play failed 4 max client")));
}

// A failure while the camera reports offline starts no replay. The tile waits for the online
// signal: offline shows Offline, and online again replays because budget is left.
TEST_F(TileStateTest, AFailureWhileOfflineLeavesTheStateToTheOnlineSignal) {
    clickPlay();
    // Read by the tile when the failure arrives, so it must be cleared before the emit.
    camera_->online_ = false;
    emit camera_->failed(-3);
    EXPECT_EQ(camera_->plays.size(), 1);
    emit camera_->onlineStateChanged(false);
    EXPECT_EQ(tile()->tileState(), TileState::Offline);
    camera_->online_ = true;
    emit camera_->onlineStateChanged(true);  // budget left: plays again
    EXPECT_EQ(camera_->plays.size(), 2);
}

// Each key goes to its own field, lineEditPin0 to lineEditPin3. Once all four digits are in,
// exactly one play is made, carrying the code "2580".
TEST_F(TileStateTest, AWrongTypedPinShowsThePinPanelWithTheErrorAndDoesNotReplay) {
    camera_->pin_ = true;
    ASSERT_EQ(tile()->tileState(), TileState::AuthInput);
    auto* field0 = tile()->findChild<QLineEdit*>(QStringLiteral("lineEditPin0"));
    ASSERT_NE(field0, nullptr);
    const char* digits = "2580";
    for (int i = 0; i < 4; ++i) {
        auto* field = tile()->findChild<QLineEdit*>(QStringLiteral("lineEditPin%1").arg(i));
        QTest::keyClick(field, digits[i]);
    }
    ASSERT_EQ(camera_->plays.size(), 1);
    EXPECT_EQ(camera_->plays[0].pin, QStringLiteral("2580"));
    EXPECT_EQ(tile()->tileState(), TileState::AuthingPin);

    // A refused code starts no replay. The panel comes back with the error text and empty fields,
    // so the next attempt starts from the first digit.
    emit camera_->failed(PlayError::kWrongPin);
    EXPECT_EQ(camera_->plays.size(), 1);
    EXPECT_EQ(tile()->tileState(), TileState::AuthInput);
    EXPECT_TRUE(tile()->ui()->isAuthErrorVisible());
    EXPECT_EQ(tile()->ui()->authErrorLabel()->text(), QStringLiteral("Pin Code incorrect!"));
    EXPECT_TRUE(tile()->ui()->pinCode().isEmpty());
    EXPECT_TRUE(field0->text().isEmpty());
    // Fixes how long the view keeps the pin error up: 2000 ms.
    EXPECT_EQ(CameraTileView::kAuthErrorMs, 2000);
}

// A pin code set on the camera while the program runs: the camera refuses a
// play without one, or the list refresh reports it. Either way the pin panel
// comes up, instead of replays that can only be refused again.
TEST_F(TileStateTest, APinSetWhileRunningBringsUpThePinPanel) {
    // playFirst says whether a play must run before the report. Only the refusal case needs one to
    // be refused.
    const struct {
        const char* name;
        std::function<void(FakeTileCamera&)> report;
        bool playFirst;
    } cases[] = {
        {"refused without a pin", [](FakeTileCamera& c) { emit c.failed(PlayError::kWrongPin); }, true},
        {"reported by the list",
         [](FakeTileCamera& c) {
             c.pin_ = true;
             emit c.pincodeEnabled(true);
         },
         false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The tile goes before the camera it was built with, so it never outlives that camera.
        tile_.reset();
        camera_ = std::make_unique<FakeTileCamera>();
        ASSERT_EQ(tile()->tileState(), TileState::Stopped);
        if (k.playFirst) clickPlay();
        k.report(*camera_);
        EXPECT_EQ(tile()->tileState(), TileState::AuthInput);
        // The refusal causes no replay, and the list report starts no play of its own.
        EXPECT_EQ(camera_->plays.size(), k.playFirst ? 1 : 0);
        // Unlike a wrong code, a newly required pin shows the panel without the error text.
        EXPECT_FALSE(tile()->ui()->isAuthErrorVisible());
        // The code typed there plays the camera with it.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(tile()->findChild<QLineEdit*>(QStringLiteral("lineEditPin%1").arg(i)), "1357"[i]);
        // The typed code adds exactly one play to whatever came before.
        ASSERT_EQ(camera_->plays.size(), k.playFirst ? 2 : 1);
        EXPECT_EQ(camera_->plays.last().pin, QStringLiteral("1357"));
        // Stopped again, the tile asks for the code again.
        emit camera_->played(PlayStatus::Playing);
        tile()->findChild<QPushButton*>(QStringLiteral("stop_play_btn_"))->click();
        emit camera_->playStopped();
        // Stopped while a pin is still required, the tile returns to AuthInput, not Stopped.
        EXPECT_EQ(tile()->tileState(), TileState::AuthInput);
    }
    // The pin taken off again: the play button is back.
    camera_->pin_ = false;
    // Once the pin is gone, the panel gives way to the plain play button.
    emit camera_->pincodeEnabled(false);
    EXPECT_EQ(tile()->tileState(), TileState::Stopped);
}

// Two digits typed, then a language change: the digits stay, and the remaining fields still take
// input. The full code therefore plays once with all four digits.
TEST_F(TileStateTest, ALanguageSwitchKeepsThePinDigitsTyped) {
    camera_->pin_ = true;
    ASSERT_EQ(tile()->tileState(), TileState::AuthInput);
    QTest::keyClick(tile()->findChild<QLineEdit*>(QStringLiteral("lineEditPin0")), '2');
    QTest::keyClick(tile()->findChild<QLineEdit*>(QStringLiteral("lineEditPin1")), '5');
    // sendEvent delivers the change synchronously, so the checks below see its effects.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(tile(), &change);
    EXPECT_EQ(tile()->findChild<QLineEdit*>(QStringLiteral("lineEditPin0"))->text(), QStringLiteral("2"));
    EXPECT_EQ(tile()->findChild<QLineEdit*>(QStringLiteral("lineEditPin1"))->text(), QStringLiteral("5"));
    EXPECT_TRUE(tile()->findChild<QLineEdit*>(QStringLiteral("lineEditPin2"))->isEnabled());
    QTest::keyClick(tile()->findChild<QLineEdit*>(QStringLiteral("lineEditPin2")), '8');
    QTest::keyClick(tile()->findChild<QLineEdit*>(QStringLiteral("lineEditPin3")), '0');
    ASSERT_EQ(camera_->plays.size(), 1);
    EXPECT_EQ(camera_->plays[0].pin, QStringLiteral("2580"));
}

// The capture time over the picture takes another language's date pattern
// with the switch, not when the next second comes.
TEST_F(TileStateTest, ALanguageSwitchRewritesTheCaptureTimeAtOnce) {
    // Translates only the CameraTile date pattern and returns an empty string for anything else,
    // which leaves other texts untranslated. isEmpty returns false so that Qt treats the
    // translator as holding translations when it is installed.
    struct YearFirst : QTranslator {
        QString translate(const char* context, const char* source, const char*, int) const override {
            return qstrcmp(context, "CameraTile") == 0 && qstrcmp(source, "MM/dd/yyyy hh:mm:ss") == 0
                       ? QStringLiteral("yyyy/MM/dd hh:mm:ss")
                       : QString();
        }
        bool isEmpty() const override { return false; }
    };
    playToPlaying();
    // The camera's frames carry the capture time that the label checks below compare against.
    camera_->frames.enqueue(QImage(64, 36, QImage::Format_RGB32));
    tile()->pullFrame();
    const auto* label = tile()->findChild<QLabel*>(QStringLiteral("timestamp_label_"));
    ASSERT_NE(label, nullptr);
    const QDateTime taken = QDateTime::fromSecsSinceEpoch(1700000000);
    ASSERT_EQ(label->text(), taken.toString(QStringLiteral("MM/dd/yyyy hh:mm:ss")));

    YearFirst chinese;
    QCoreApplication::installTranslator(&chinese);
    // Installing a translator posts a LanguageChange event; processing it here rewrites the label
    // before any new picture arrives.
    QCoreApplication::processEvents();
    EXPECT_EQ(label->text(), taken.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
    // The next picture of the same second leaves it so.
    camera_->frames.enqueue(QImage(64, 36, QImage::Format_RGB32));
    // A second picture within the same second must not put the old pattern back.
    tile()->pullFrame();
    EXPECT_EQ(label->text(), taken.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
    QCoreApplication::removeTranslator(&chinese);
    // Removing the translator is another language change, so the label returns to the untranslated
    // pattern.
    QCoreApplication::processEvents();
    EXPECT_EQ(label->text(), taken.toString(QStringLiteral("MM/dd/yyyy hh:mm:ss")));
}

// The asleep error shows Sleeping and starts a power check that asks the camera once, with no
// replay. Power on plays again. Playing resets the budget to 10, and the first picture stops the
// power check.
TEST_F(TileStateTest, AsleepStartsThePowerCheckAndPowerOnPlaysAgain) {
    MessageCapture log;
    clickPlay();
    emit camera_->failed(PlayError::kAsleep);
    EXPECT_EQ(tile()->tileState(), TileState::Sleeping);
    EXPECT_TRUE(tile()->isPowerCheckActive());
    EXPECT_EQ(camera_->powerChecks, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("camera 1045823301: start check power timer")));
    EXPECT_EQ(camera_->plays.size(), 1);

    emit camera_->powerStateChanged(true);
    EXPECT_EQ(camera_->plays.size(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("[auto play as for power on]")));
    emit camera_->played(PlayStatus::Playing);
    EXPECT_EQ(tile()->tileState(), TileState::Playing);
    EXPECT_EQ(tile()->retryBudget(), 10);
    FrameInfo info;
    camera_->frames.enqueue(QImage(64, 36, QImage::Format_RGB32));
    tile()->pullFrame();
    EXPECT_FALSE(tile()->isPowerCheckActive());
    EXPECT_TRUE(log.contains(QStringLiteral("camera 1045823301: stop power checking")));
}

TEST_F(TileStateTest, AStreamBrokenBySleepIsNotReplayedUntilPowerOn) {
    playToPlaying();
    // The flag is read by the tile, so it is cleared before the signal that reports it.
    camera_->powerOn_ = false;
    emit camera_->powerStateChanged(false);
    EXPECT_EQ(tile()->tileState(), TileState::Sleeping);
    // Ending the stream of a sleeping camera neither replays nor leaves Sleeping. Only power on
    // plays again.
    emit camera_->failed(-20015);  // the stream of the sleeping camera ends
    EXPECT_EQ(camera_->plays.size(), 1);
    EXPECT_EQ(tile()->tileState(), TileState::Sleeping);
    EXPECT_TRUE(tile()->isPowerCheckActive());
    camera_->powerOn_ = true;
    emit camera_->powerStateChanged(true);
    EXPECT_EQ(camera_->plays.size(), 2);
}

// Power on is ignored while a play is starting or running: no second play is made, and the frame
// pull timer keeps running.
TEST_F(TileStateTest, PowerOnWhilePlayingOrStartingKeepsThePlay) {
    clickPlay();
    emit camera_->powerStateChanged(true);  // while reading properties
    EXPECT_EQ(camera_->plays.size(), 1);
    emit camera_->played(PlayStatus::Playing);
    emit camera_->powerStateChanged(true);
    EXPECT_EQ(camera_->plays.size(), 1);
    EXPECT_EQ(tile()->tileState(), TileState::Playing);
    EXPECT_TRUE(tile()->isPlayTimerActive());
}

// Starting asleep, no play has run yet, so there is no budget. Power on therefore shows Stopped,
// stops the check and plays nothing.
TEST_F(TileStateTest, SleepingAtStartAndPowerOnWithoutBudgetShowsStopped) {
    camera_->powerOn_ = false;
    EXPECT_EQ(tile()->tileState(), TileState::Sleeping);
    EXPECT_TRUE(tile()->isPowerCheckActive());
    emit camera_->powerStateChanged(true);
    EXPECT_TRUE(camera_->plays.isEmpty());
    EXPECT_EQ(tile()->tileState(), TileState::Stopped);
    EXPECT_FALSE(tile()->isPowerCheckActive());
}

// Steps of 1024. Below 1 MB the text is whole KB, rounded down: 1023 gives 0KB/S and 1048575
// (1023.999 KB) gives 1023KB/S. From 1048576 it is MB with one decimal, where 1073741823 rounds to
// 1024.0MB/S. From 1073741824 it is GB.
TEST_F(TileStateTest, SpeedTexts) {
    const struct {
        qint64 rate;
        const char* text;
    } cases[] = {{0, "0KB/S"},           {1023, "0KB/S"},      {1024, "1KB/S"},
                 {1048575, "1023KB/S"},  {1048576, "1.0MB/S"}, {1073741823, "1024.0MB/S"},
                 {1073741824, "1.0GB/S"}};
    for (const auto& c : cases) EXPECT_EQ(CameraTile::speedText(c.rate), QLatin1String(c.text)) << c.rate;
}

// Pictures are shown one a tick in their order, so that a burst from the
// receive thread costs none of them; a backlog longer than the tile keeps
// (the GUI thread was held up) is let go down to the newest, so that the tile
// never falls behind the camera.
TEST_F(TileStateTest, PullShowsPicturesInOrderAndLetsALongBacklogGo) {
    struct Case {
        int waiting;
        std::vector<int> shown;  // index of the picture each tick shows, -1 for none
    };
    // The third case lists three shows and then an empty queue, so the table holds only with
    // kMaxLagFrames at 3. Ten waiting then drop pictures 0 to 6 and show 7, 8 and 9.
    const int lag = CameraTile::kMaxLagFrames;
    const Case cases[] = {
        {1, {0, -1}},
        {2, {0, 1, -1}},
        {lag, {0, 1, 2, -1}},
        {10, {10 - lag, 11 - lag, 12 - lag, -1}},
    };
    playToPlaying();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waiting);
        std::vector<QImage> pictures;
        for (int i = 0; i < c.waiting; ++i) {
            // Widths differ so that each picture is a distinct image with its own cache key.
            pictures.emplace_back(64 + i, 36, QImage::Format_RGB32);
            camera_->frames.enqueue(pictures.back());
        }
        for (std::size_t tick = 0; tick < c.shown.size(); ++tick) {
            // Equal cache keys mean the surface holds that very image, not a converted copy of it.
            const qint64 before = tile()->ui()->surface()->frame().cacheKey();
            tile()->pullFrame();
            const qint64 after = tile()->ui()->surface()->frame().cacheKey();
            // A tick with nothing waiting leaves the shown picture as it was.
            if (c.shown[tick] < 0)
                EXPECT_EQ(after, before) << "tick " << tick;
            else
                EXPECT_EQ(after, pictures[std::size_t(c.shown[tick])].cacheKey()) << "tick " << tick;
        }
        // Each case must drain the queue, so the next case starts with an empty backlog.
        EXPECT_TRUE(camera_->frames.isEmpty());
    }
}

// speedAsked holds one entry per pull, true when that pull asked the camera for its rate: ticks 0,
// 10 and 20 of 21.
TEST_F(TileStateTest, PullAsksTheSpeedEveryTenthTickAndWatchesForSilence) {
    MessageCapture log;
    camera_->speed = 1048576;
    playToPlaying();
    ASSERT_TRUE(tile()->isPlayTimerActive());
    for (int i = 0; i < 21; ++i) tile()->pullFrame();
    ASSERT_EQ(camera_->speedAsked.size(), 21);
    for (int i = 0; i < 21; ++i) EXPECT_EQ(camera_->speedAsked[i], i % 10 == 0) << i;
    // 1048576 bytes per second is exactly 1 MB, formatted by the rules of SpeedTexts.
    EXPECT_EQ(tile()->ui()->speedLabel()->text(), QStringLiteral("1.0MB/S"));

    // 3000 ms without a picture is not yet silence; a millisecond more is.
    nowMs_ += 3000;
    tile()->pullFrame();
    EXPECT_FALSE(tile()->isPowerCheckActive());
    EXPECT_FALSE(tile()->ui()->isBufferingVisible());
    nowMs_ += 1;
    tile()->pullFrame();
    EXPECT_TRUE(tile()->isPowerCheckActive());
    EXPECT_TRUE(tile()->ui()->isBufferingVisible());
    EXPECT_EQ(camera_->powerChecks, 1);
    // A further silent tick starts no second check: one power check per silence.
    tile()->pullFrame();
    EXPECT_EQ(camera_->powerChecks, 1);

    // A picture ends the silence, stops the check and is shown at once.
    camera_->frames.enqueue(QImage(64, 36, QImage::Format_RGB32));
    tile()->pullFrame();
    EXPECT_FALSE(tile()->isPowerCheckActive());
    EXPECT_EQ(tile()->ui()->surface()->frame().size(), QSize(64, 36));
}

// The camera is told the size to convert pictures to only when it changes. Hiding and showing the
// tile are reported to the camera as shown false and true.
TEST_F(TileStateTest, TheConverterFollowsTheSurfaceSizeAndAHiddenTileAsksForNoPictures) {
    playToPlaying();
    ASSERT_FALSE(camera_->frameSizes.isEmpty());
    const QSize first = camera_->frameSizes.last();
    EXPECT_EQ(first, tile()->ui()->surface()->size());
    EXPECT_EQ(first, tile()->ui()->videoArea()->size());
    tile()->pullFrame();
    EXPECT_EQ(camera_->frameSizes.size(), 1);  // unchanged: not sent again

    tile()->resize(320, 200);
    // Lets the layout apply the new size before the next pull reads it.
    QCoreApplication::processEvents();
    tile()->pullFrame();
    tile()->pullFrame();
    // Two pulls after one resize still send the new size only once.
    ASSERT_EQ(camera_->frameSizes.size(), 2);  // once per change
    EXPECT_EQ(camera_->frameSizes.last(), tile()->ui()->videoArea()->size());

    ASSERT_EQ(camera_->shown, QList<bool>{true});
    tile()->hide();
    EXPECT_EQ(camera_->shown, (QList<bool>{true, false}));
    // Well past the 3000 ms silence limit, yet a hidden tile starts no check.
    nowMs_ += 10000;  // a hidden tile's silence starts no power check
    tile()->pullFrame();
    EXPECT_FALSE(tile()->isPowerCheckActive());
    tile()->show();
    EXPECT_EQ(camera_->shown, (QList<bool>{true, false, true}));
}

// Stop asks the camera once, zeroes the budget and halts the pull timer. Disconnecting lasts until
// the camera reports playStopped, which gives Stopped and a single stopped signal.
TEST_F(TileStateTest, StopThenStoppedShowsThePlayButton) {
    MessageCapture log;
    QSignalSpy stopped(tile(), &CameraTile::stopped);
    playToPlaying();
    tile()->findChild<QPushButton*>(QStringLiteral("stop_play_btn_"))->click();
    EXPECT_EQ(camera_->stops, 1);
    EXPECT_EQ(tile()->retryBudget(), 0);
    EXPECT_FALSE(tile()->isPlayTimerActive());
    EXPECT_EQ(tile()->tileState(), TileState::Disconnecting);
    emit camera_->playStopped();
    EXPECT_EQ(tile()->tileState(), TileState::Stopped);
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("camera 1045823301: to stop video")));
    EXPECT_TRUE(log.contains(QStringLiteral("camera 1045823301: video stopped")));
}

TEST_F(TileStateTest, AutoQualityIsStandardWhileSharingThePageAndHighAlone) {
    // A stored quality of 0 means automatic: 1 while the page is shared, 2 when alone or in full
    // screen.
    AppInfoStore::instance().setValue(camera_->did_, QStringLiteral("quality"), 0);
    tile()->setSharesPage(true);
    clickPlay();
    EXPECT_EQ(camera_->plays.last().quality, 1);
    emit camera_->played(PlayStatus::Playing);
    tile()->setFullscreen(true);
    // Each layout change while playing sends the camera the quality it now needs: full screen
    // gives 2, back gives 1, alone gives 2.
    EXPECT_EQ(camera_->qualities, QList<int>{2});
    tile()->setFullscreen(false);
    EXPECT_EQ(camera_->qualities, (QList<int>{2, 1}));
    tile()->setSharesPage(false);
    EXPECT_EQ(camera_->qualities, (QList<int>{2, 1, 2}));
}

// The full-screen tile and the chosen one decode before the others: the
// camera hears of each change of the two together, once.
TEST_F(TileStateTest, TheFullScreenOrChosenTileIsPreferred) {
    // preferred records every change the camera is told. told lists the expected values: full
    // screen and chosen together count as one preference, so a change of either while the other
    // holds tells nothing new.
    const struct {
        const char* name;
        std::function<void(CameraTile*)> change;
        QList<bool> told;
    } cases[] = {
        {"full screen and back",
         [](CameraTile* t) {
             t->setFullscreen(true);
             t->setFullscreen(false);
         },
         {true, false}},
        {"chosen and no longer",
         [](CameraTile* t) {
             t->setChosen(true);
             t->setChosen(false);
         },
         {true, false}},
        {"chosen, then full screen and back: still chosen",
         [](CameraTile* t) {
             t->setChosen(true);
             t->setFullscreen(true);
             t->setFullscreen(false);
         },
         {true}},
        {"full screen, then chosen and no longer: still full screen",
         [](CameraTile* t) {
             t->setFullscreen(true);
             t->setChosen(true);
             t->setChosen(false);
         },
         {true}},
        {"chosen twice",
         [](CameraTile* t) {
             t->setChosen(true);
             t->setChosen(true);
         },
         {true}},
        {"neither",
         [](CameraTile* t) {
             t->setChosen(false);
             t->setFullscreen(false);
         },
         {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        tile_.reset();
        camera_ = std::make_unique<FakeTileCamera>();
        k.change(tile());
        EXPECT_EQ(camera_->preferred, k.told);
    }
}

// The layout may change while the camera still connects (no quality can be
// sent then): the play that succeeds gets the quality the layout asks for.
TEST_F(TileStateTest, ALayoutChangeWhileConnectingReachesTheCameraOnceItPlays) {
    // asked is the quality in the play request. wanted is the one sent when Playing arrives, or -1
    // when none must be sent.
    const struct {
        const char* name;
        bool sharesAtPlay;
        std::function<void(CameraTile*)> change;
        int asked;
        int wanted;
    } cases[] = {
        {"to full screen", true, [](CameraTile* t) { t->setFullscreen(true); }, 1, 2},
        {"to 1x1", true, [](CameraTile* t) { t->setSharesPage(false); }, 1, 2},
        {"to 2x2", false, [](CameraTile* t) { t->setSharesPage(true); }, 2, 1},
        {"no change", true, [](CameraTile*) {}, 1, -1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        tile_.reset();
        camera_ = std::make_unique<FakeTileCamera>();
        AppInfoStore::instance().setValue(camera_->did_, QStringLiteral("quality"), 0);
        tile()->setSharesPage(k.sharesAtPlay);
        clickPlay();
        ASSERT_EQ(camera_->plays.last().quality, k.asked);
        // The change is made between EstablishingConnection and Playing, while no quality can
        // reach the camera.
        emit camera_->played(PlayStatus::EstablishingConnection);
        k.change(tile());
        emit camera_->played(PlayStatus::PreparingToPlay);
        emit camera_->played(PlayStatus::Playing);
        EXPECT_EQ(camera_->qualities, k.wanted < 0 ? QList<int>{} : QList<int>{k.wanted});
    }
}

TEST_F(TileStateTest, AFixedQualityIsStoredPerCameraAndKeptWhateverTheLayout) {
    // With nothing stored the chosen quality is 2, and it is neither automatic nor written to the
    // store.
    EXPECT_EQ(toInt(tile()->chosenQuality()), 2);  // nothing stored: HD
    tile()->setSharesPage(true);
    clickPlay();
    EXPECT_EQ(camera_->plays.last().quality, 2);
    emit camera_->played(PlayStatus::Playing);
    tile()->setFullscreen(true);
    // A fixed quality ignores layout: the shared page still plays at 2, and full screen sends
    // nothing.
    EXPECT_TRUE(camera_->qualities.isEmpty());
    EXPECT_EQ(AppInfoStore::instance().value(camera_->did_, QStringLiteral("quality"), -1).toInt(), -1);
}

// The tile only asks for full screen through signals; the test plays the owner by calling
// setFullscreen. Escape and F11 leave full screen, and outside it Escape does nothing while F11
// enters.
TEST_F(TileStateTest, FullScreenByDoubleClickF11AndEscape) {
    QSignalSpy enter(tile(), &CameraTile::enterFullscreen);
    QSignalSpy leave(tile(), &CameraTile::leaveFullscreen);
    QTest::mouseDClick(tile(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(enter.count(), 1);
    tile()->setFullscreen(true);
    QTest::keyRelease(tile(), Qt::Key_Escape);
    EXPECT_EQ(leave.count(), 1);
    QTest::keyRelease(tile(), Qt::Key_F11);
    EXPECT_EQ(leave.count(), 2);
    tile()->setFullscreen(false);
    QTest::keyRelease(tile(), Qt::Key_Escape);  // not in full screen: nothing
    EXPECT_EQ(leave.count(), 2);
    QTest::keyRelease(tile(), Qt::Key_F11);
    EXPECT_EQ(enter.count(), 2);
}

TEST_F(TileStateTest, OnlineChangesAreIgnoredUntilTheTileWasShown) {
    // A tile of its own, never shown, so its view is never built.
    CameraTile hidden(camera_.get());
    camera_->online_ = false;
    emit camera_->onlineStateChanged(false);
    // The signal reaches a tile with no view, and nothing is built for it.
    EXPECT_EQ(hidden.ui(), nullptr);
    hidden.resize(320, 200);
    hidden.show();
    // At its first show the tile reads the camera's current state, so the earlier change is not
    // lost.
    EXPECT_EQ(hidden.tileState(), TileState::Offline);
}

// The playing tiles share one timer, so that their new pictures reach the
// window in the same pass; it runs only while a tile plays.
TEST_F(TileStateTest, PlayingTilesTakeTheirPicturesOnOneSharedTick) {
    // One ticker for all tiles. It must be free at the start, so every earlier test has to detach
    // its tiles.
    FrameTicker& ticker = FrameTicker::shared();
    ASSERT_EQ(ticker.attached(), 0);
    playToPlaying();
    FakeTileCamera secondCamera;
    auto second = std::make_unique<CameraTile>(&secondCamera);
    second->resize(640, 400);
    second->show();
    second->ui()->playButton()->click();
    emit secondCamera.played(PlayStatus::Playing);
    EXPECT_EQ(ticker.attached(), 2);
    EXPECT_TRUE(ticker.isTicking());

    camera_->frames.enqueue(QImage(64, 36, QImage::Format_RGB32));
    secondCamera.frames.enqueue(QImage(32, 18, QImage::Format_RGB32));
    // A single tick makes every attached tile pull one picture.
    emit ticker.tick();
    EXPECT_EQ(tile()->ui()->surface()->frame().size(), QSize(64, 36));
    EXPECT_EQ(second->ui()->surface()->frame().size(), QSize(32, 18));

    // Stop detaches the tile at once, before the camera reports playStopped.
    tile()->findChild<QPushButton*>(QStringLiteral("stop_play_btn_"))->click();
    EXPECT_EQ(ticker.attached(), 1);
    EXPECT_TRUE(ticker.isTicking());
    camera_->frames.enqueue(QImage(16, 9, QImage::Format_RGB32));
    emit ticker.tick();
    // The picture waits untaken in the stopped tile's queue.
    EXPECT_EQ(camera_->frames.size(), 1);  // a stopped tile takes nothing

    // Destroying a playing tile detaches it; with none left the ticker stops.
    second.reset();  // a playing tile that goes away lets go of the timer
    EXPECT_EQ(ticker.attached(), 0);
    EXPECT_FALSE(ticker.isTicking());
}

// Playback chosen on the timeline belongs to the session that played it: the
// next play starts live, and the timeline says so.
TEST_F(TileStateTest, ANewPlayPutsTheTimelineBackToLive) {
    const QDate day(2026, 3, 14);
    RecordFileHeader rec;
    rec.start = quint32(QDateTime(day, QTime(8, 0)).toSecsSinceEpoch());
    rec.length = 60;
    TimeLineToolsWidget* tools = nullptr;
    // Both restart paths run on the same tile. Each pass ends stopped, so the next pass starts
    // from a plain play.
    for (const char* restart : {"stop and play", "stream broke"}) {
        SCOPED_TRACE(restart);
        playToPlaying();
        tools = tile()->ui()->timeLineTools();
        emit camera_->timeLineReady({rec});
        // One record file gives two date buttons: the record's day first, and a last one that is
        // checked while the timeline is live.
        ASSERT_EQ(tools->dateLine()->buttons().size(), 2);
        tools->dateLine()->buttons()[0]->click();  // the day: playback
        ASSERT_FALSE(tools->timeLine()->isLive());
        ASSERT_NE(tools->currentPosition(), 0);
        ASSERT_FALSE(tools->dateLine()->buttons().last()->isChecked());
        if (QLatin1String(restart) == QLatin1String("stop and play")) {
            tile()->findChild<QPushButton*>(QStringLiteral("stop_play_btn_"))->click();
            emit camera_->playStopped();
            clickPlay();
        } else {
            // The budget allows it, so the failure replays at once, which counts as a new play.
            emit camera_->failed(-3);  // replayed at once
        }
        EXPECT_TRUE(tools->timeLine()->isLive());
        EXPECT_EQ(tools->currentPosition(), 0);
        EXPECT_TRUE(tools->dateLine()->currentDate().isNull());
        ASSERT_FALSE(tools->dateLine()->buttons().isEmpty());
        EXPECT_TRUE(tools->dateLine()->buttons().last()->isChecked());
        emit camera_->played(PlayStatus::Playing);
        // A timeline that arrives for the new play keeps it live.
        emit camera_->timeLineReady({rec});
        ASSERT_EQ(tools->dateLine()->buttons().size(), 2);
        EXPECT_TRUE(tools->dateLine()->buttons().last()->isChecked());
        tile()->findChild<QPushButton*>(QStringLiteral("stop_play_btn_"))->click();
        emit camera_->playStopped();
    }
}

// Without a sound output the speaker button says so instead of showing sound
// that never plays; a later play may try again.
TEST_F(TileStateTest, SoundThatCannotPlayIsShownUnavailableWithItsReason) {
    playToPlaying();
    auto* sound = tile()->findChild<QPushButton*>(QStringLiteral("sound_btn_"));
    auto* mute = tile()->findChild<QPushButton*>(QStringLiteral("mute_btn_"));
    ASSERT_NE(sound, nullptr);
    const QString normalTip = sound->toolTip();
    sound->click();
    EXPECT_EQ(camera_->audioRequests, 1);
    // The button stays in place but is disabled and flagged unavailable, with a tooltip giving the
    // reason. The mute button stays hidden.
    emit camera_->audioUnavailable();
    EXPECT_FALSE(sound->isHidden());
    EXPECT_TRUE(mute->isHidden());
    EXPECT_FALSE(sound->isEnabled());
    EXPECT_EQ(sound->property("unavailable").toBool(), true);
    EXPECT_EQ(sound->toolTip(), CameraTileView::tr("No sound output can be opened on this computer"));
    EXPECT_NE(sound->toolTip(), normalTip);
    // The next play starts without sound and offers it again.
    tile()->findChild<QPushButton*>(QStringLiteral("stop_play_btn_"))->click();
    emit camera_->playStopped();
    clickPlay();
    // The next play asks for no audio, and reaching Playing enables the button with its usual
    // tooltip.
    EXPECT_FALSE(camera_->plays.last().audio);
    emit camera_->played(PlayStatus::Playing);
    EXPECT_TRUE(sound->isEnabled());
    EXPECT_EQ(sound->toolTip(), normalTip);
}

// A direction held when the stream breaks stops turning the camera: the pad
// goes away with the playing view, and its release never comes.
TEST_F(TileStateTest, AStreamThatBreaksStopsAHeldMotorDirection) {
    camera_->motor_ = true;
    playToPlaying();
    QCoreApplication::processEvents();  // the view's root is shown by its layout
    auto* pad = tile()->findChild<MotorControlWidget*>();
    ASSERT_NE(pad, nullptr);
    // A manually advanced timer for the pad's repeat, so held time passes only through advance().
    auto* timer = new ManualUiTimer;
    pad->setRepeatTimer(timer);
    tile()->ui()->showBottomBar();
    ASSERT_TRUE(pad->isVisible());
    QPushButton* up = pad->button(MotorControlWidget::Up);
    // Pressed with no release that follows, as a user holding the button down.
    up->setDown(true);
    emit up->pressed();
    timer->advance(600);
    // 600 ms of holding sends two commands of the held direction.
    ASSERT_EQ(camera_->motor, (QList<int>{3, 3}));
    emit camera_->failed(-3);
    timer->advance(3000);
    // After the break, 3000 more ms of the held button send nothing.
    EXPECT_EQ(camera_->motor, (QList<int>{3, 3}));
}
