#include "sharing/session_share_provider.h"
#include "camera/session/abstract_camera_session.h"
#include "camera/session/play_error.h"
#include "sharing/share_failure_policy.h"
#include "sharing/share_input.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A camera session that records what the provider asks of it; the test
// emits the session's signals and posts its frames itself.
class FakeShareCamera : public AbstractCameraSession {
public:
    QString did_ = QStringLiteral("1045823301");
    bool online_ = true;
    bool powerOn_ = true;
    bool pin_ = false;
    int rate_ = 16000;
    QStringList plays;  // "HD pin"
    int stops = 0;
    int wakes = 0;
    QList<bool> shown;
    std::vector<std::shared_ptr<MediaTap>> taps;

    QString did() const override { return did_; }
    QString name() const override { return QStringLiteral("Garden"); }
    bool isOnline() const override { return online_; }
    bool isPowerOn() const override { return powerOn_; }
    bool isPincodeEnabled() const override { return pin_; }
    bool supportsMotor() const override { return false; }
    bool isNewGeneration() const override { return false; }
    void play(VideoQuality quality, bool audio, const QString& pin) override {
        EXPECT_TRUE(audio);
        plays << (quality == VideoQuality::SD ? QStringLiteral("SD ") : QStringLiteral("HD ")) + pin;
    }
    void stopPlay() override { ++stops; }
    void playAudio() override {}
    void stopAudio(bool) override {}
    void setVideoQuality(VideoQuality) override {}
    void setVideoFrameSize(int, int) override {}
    void showVideo(bool show) override { shown << show; }
    void sleep() override {}
    void wakeUp() override { ++wakes; }
    void checkPowerOnce() override {}
    void controlMotor(int) override {}
    void setPlayTime(int, int, int) override {}
    void setStartTimelineAfterPlay(bool) override {}
    QImage getCurrentFrame(FrameInfo*, bool, int*) override { return QImage(); }
    int audioSampleRate() const override { return rate_; }
    void addMediaTap(std::shared_ptr<MediaTap> tap) override { taps.push_back(std::move(tap)); }
    void removeMediaTap(const std::shared_ptr<MediaTap>& tap) override {
        taps.erase(std::remove(taps.begin(), taps.end(), tap), taps.end());
    }
};

struct Fixture {
    FakeShareCamera camera;
    SessionShareProvider provider{
        [this](const QString& did) -> AbstractCameraSession* { return did == camera.did_ ? &camera : nullptr; }};

    // Opens the camera's share as the server does, from a thread of its own,
    // and lets the provider act on it.
    std::shared_ptr<ShareInput> open(ShareQuality quality = ShareQuality::Hd) {
        auto input = std::make_shared<ShareInput>();
        const int plays = camera.plays.size();
        const std::size_t taps = camera.taps.size();
        std::thread server([&] { provider.openShare(camera.did_, quality, input); });
        server.join();
        EXPECT_TRUE(camera.plays.size() == plays && camera.taps.size() == taps) << "the server's call acted at once";
        EXPECT_FALSE(input->waitForFormat(0, nullptr)) << "the server's call acted at once";
        QCoreApplication::processEvents();
        return input;
    }
    void close(ShareQuality quality = ShareQuality::Hd) {
        provider.closeShare(camera.did_, quality);
        QCoreApplication::processEvents();
    }
    static ShareInput::Format format(const ShareInput& input) {
        ShareInput::Format f;
        f.refusal = ShareRefusal::Failed;
        EXPECT_TRUE(input.waitForFormat(0, &f)) << "neither described nor refused";
        return f;
    }
};

const char kIdr[] = {0, 0, 0, 1, 0x65, 0x11};    // H.264 IDR slice
const char kSlice[] = {0, 0, 0, 1, 0x41, 0x22};  // H.264 non-IDR slice

}  // namespace

// A camera that cannot be played now is refused at once with the reason;
// one that can is played at the share's quality, with the pin code the
// bridge has for it, undecoded, its frames going to the share.
TEST(SessionShareProvider, RefusesWhatCannotPlayAndPlaysTheRest) {
    struct Case {
        const char* name;
        bool online, powerOn, pin, wake;
        QString knownPin;
        ShareRefusal refusal;  // None: played
        int wakes;
    } cases[] = {
        {"offline", false, true, false, false, {}, ShareRefusal::Offline, 0},
        {"offline and asleep", false, false, false, true, {}, ShareRefusal::Offline, 0},
        {"asleep", true, false, false, false, {}, ShareRefusal::Asleep, 0},
        {"pin without a code", true, true, true, false, {}, ShareRefusal::PinProtected, 0},
        {"pin with a code", true, true, true, false, QStringLiteral("2580"), ShareRefusal::None, 0},
        {"asleep, woken", true, false, false, true, {}, ShareRefusal::None, 1},
        {"awake", true, true, false, false, {}, ShareRefusal::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.camera.online_ = c.online;
        f.camera.powerOn_ = c.powerOn;
        f.camera.pin_ = c.pin;
        f.provider.setWakeAllowed(c.wake);
        f.provider.setPinSource([&](const QString&) { return c.knownPin; });
        const auto input = f.open(ShareQuality::Sd);
        EXPECT_EQ(f.camera.wakes, c.wakes);
        if (c.refusal != ShareRefusal::None) {
            EXPECT_EQ(Fixture::format(*input).refusal, c.refusal);
            EXPECT_TRUE(f.camera.plays.isEmpty());
            EXPECT_EQ(f.provider.openShares(), 0);
            continue;
        }
        if (c.wakes) {
            EXPECT_TRUE(f.camera.plays.isEmpty()) << "played before the camera woke";
            f.camera.powerOn_ = true;
            emit f.camera.powerStateChanged(true);
        }
        EXPECT_EQ(f.camera.plays, QStringList{QStringLiteral("SD ") + c.knownPin});
        EXPECT_EQ(f.camera.shown, QList<bool>{false});
        ASSERT_EQ(f.camera.taps.size(), 1u);
        f.close(ShareQuality::Sd);
        EXPECT_TRUE(f.camera.taps.empty());
        EXPECT_EQ(f.camera.stops, 1);
        EXPECT_EQ(f.provider.openShares(), 0);
    }
}

// The share is described at the first key frame, with its codec and the
// camera's sound rate; nothing before it reaches the share. A second quality
// of a camera already shared is refused: one session plays one stream.
TEST(SessionShareProvider, DescribesTheShareFromTheFirstKeyFrame) {
    Fixture f;
    const auto input = f.open();
    ASSERT_EQ(f.camera.taps.size(), 1u);
    MediaTap& tap = *f.camera.taps.front();
    tap.postVideo(kSlice, sizeof kSlice, false, true, 1000);
    tap.postAudio(QByteArray(640, 'a'), 16000, 1000);
    EXPECT_FALSE(input->waitForFormat(0, nullptr));
    tap.postVideo(kIdr, sizeof kIdr, true, true, 2000);
    const ShareInput::Format format = Fixture::format(*input);
    EXPECT_EQ(format.refusal, ShareRefusal::None);
    EXPECT_TRUE(format.h265);
    EXPECT_EQ(format.audioRate, 16000);

    const auto sd = f.open(ShareQuality::Sd);
    EXPECT_EQ(Fixture::format(*sd).refusal, ShareRefusal::Failed);
    EXPECT_EQ(f.camera.plays.size(), 1);
    f.close(ShareQuality::Sd);  // not the one shared: nothing happens
    EXPECT_EQ(f.camera.taps.size(), 1u);
    f.close();
    EXPECT_TRUE(f.camera.taps.empty());
}

// A failing play is played again as a tile would: up to the budget in a
// row, a started play giving it back; what no replay helps is refused with
// its reason.
TEST(SessionShareProvider, FailedPlaysFollowTheTilesRules) {
    struct Case {
        const char* name;
        int code;
        ShareRefusal refusal;
        int replays;
    } cases[] = {
        {"other failures", PlayError::kNetError, ShareRefusal::Failed, ShareFailurePolicy::kRetryBudget + 1},
        {"offline", PlayError::kOffline, ShareRefusal::Offline, 0},
        {"asleep", PlayError::kAsleep, ShareRefusal::Asleep, 0},
        {"wrong pin", PlayError::kWrongPin, ShareRefusal::PinProtected, 0},
        {"too many viewers", PlayError::kTooManyViewers, ShareRefusal::Failed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const auto input = f.open();
        // A play that started gives the budget back.
        emit f.camera.failed(PlayError::kNetError);
        emit f.camera.played(PlayStatus::Playing);
        const int before = f.camera.plays.size();
        for (int i = 0; i < 30 && f.camera.stops == 0; ++i) emit f.camera.failed(c.code);
        EXPECT_EQ(f.camera.plays.size() - before, c.replays);
        EXPECT_EQ(f.camera.stops, 1);
        EXPECT_EQ(Fixture::format(*input).refusal, c.refusal);
    }
}

// The rules alone: a sleeping camera is woken when that is allowed, once
// per replay.
TEST(ShareFailurePolicy, WakesASleepingCameraWhenAllowed) {
    ShareFailurePolicy::Facts facts;
    facts.wakeAllowed = true;
    facts.retryBudget = 0;
    ShareFailurePolicy::Decision d = ShareFailurePolicy::decide(PlayError::kAsleep, facts);
    EXPECT_TRUE(d.wake);
    EXPECT_EQ(d.refusal, ShareRefusal::None);
    facts.retryBudget = d.retryBudget;
    d = ShareFailurePolicy::decide(PlayError::kAsleep, facts);
    EXPECT_FALSE(d.wake);
    EXPECT_EQ(d.refusal, ShareRefusal::Asleep);
    facts.powerOn = false;
    facts.retryBudget = 3;
    d = ShareFailurePolicy::decide(PlayError::kNetError, facts);
    EXPECT_TRUE(d.wake);
}
