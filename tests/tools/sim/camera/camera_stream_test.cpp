// Media of the simulated cameras as a client sees it: real H.264 / H.265
// access units behind the right cipher layout, sound in the right codec and
// channel, quality switches, and playback from the memory card back to live.

#include <QJsonObject>

#include <chrono>
#include <cmath>
#include <ctime>

#include "audio_tone.h"
#include "clip_library.h"
#include "fleet_fixture.h"
#include "iotc/iotc_api.h"

namespace {

QJsonObject startJson(int quality, bool audio) {
    QJsonObject o;
    o.insert(QStringLiteral("enableaudio"), audio);
    o.insert(QStringLiteral("mac"), QString());
    o.insert(QStringLiteral("videoquality"), quality);
    return o;
}

std::uint32_t now() {
    return static_cast<std::uint32_t>(std::time(nullptr));
}

}  // namespace

using CameraStream = FleetTest;

TEST_F(CameraStream, EveryKindStreamsDecodableVideo) {
    for (const SimCameraSpec& cameraSpec :
         {cams::h264Partial(), cams::h264Whole(), cams::h265Partial(), cams::h265Whole(), cams::plain()}) {
        SCOPED_TRACE(cameraSpec.deviceId.toStdString());
        TestClient client(fleet_);
        ASSERT_GE(client.open(cameraSpec), 0);
        EXPECT_EQ(client.key().isEmpty(), !cameraSpec.encrypted);
        ASSERT_EQ(client.sendJson(0x1FF, startJson(2, false)), 0);

        ReceivedFrame f;
        ASSERT_TRUE(client.nextPicture(f));
        ASSERT_GT(f.rc, 0);
        EXPECT_TRUE(f.key()) << "a stream starts with a key frame";
        EXPECT_EQ(f.codec(), cameraSpec.videoCodec == SimVideoCodec::H264 ? 78 : 80);
        EXPECT_EQ(f.width(), 1280);
        EXPECT_EQ(f.height(), 720);
        EXPECT_EQ(f.header[16] & 1, 1);
        EXPECT_LE(std::abs(static_cast<long>(f.time()) - static_cast<long>(now())), 5L);
        std::vector<std::uint8_t> au;
        ASSERT_TRUE(client.plainVideo(cameraSpec, f, au));
        ASSERT_TRUE(startsWithStartCode(au));
        int w = 0, h = 0;
        ASSERT_TRUE(decodePicture(cameraSpec.videoCodec, au, w, h));
        EXPECT_EQ(w, 1280);
        EXPECT_EQ(h, 720);
        if (cameraSpec.encrypted && !cameraSpec.fullEncryption) {
            // The partial layout leaves the NAL headers plain but not the whole frame.
            EXPECT_NE(std::vector<std::uint8_t>(f.data.begin() + 9 + 8 * f.data[8], f.data.end()), au);
        }

        // The following frames are access units of the same stream.
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(client.nextPicture(f));
            ASSERT_GT(f.rc, 0);
            ASSERT_TRUE(client.plainVideo(cameraSpec, f, au));
            EXPECT_TRUE(startsWithStartCode(au));
        }
    }
}

TEST_F(CameraStream, SoundInTheCodecAndChannelOfTheCamera) {
    for (const SimCameraSpec& cameraSpec :
         {cams::h264Partial(), cams::h264Whole(), cams::h265Partial(), cams::plain()}) {
        SCOPED_TRACE(cameraSpec.deviceId.toStdString());
        TestClient client(fleet_);
        ASSERT_GE(client.open(cameraSpec), 0);
        ASSERT_EQ(client.sendJson(0x1FF, startJson(1, true)), 0);

        auto nextAudio = [&](ReceivedFrame& f, int timeoutMs) {
            if (!cameraSpec.audioOnVideoChannel) return client.nextAudioChannel(f, timeoutMs);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            while (std::chrono::steady_clock::now() < deadline) {
                if (!client.nextVideoChannel(f, 200)) continue;
                if (f.rc <= 0 || f.isAudio()) return true;
            }
            return false;
        };
        const bool pcm = cameraSpec.audioCodec == SimAudioCodec::Pcm;
        const std::size_t bytesPerSample = pcm ? 2 : 1;
        // A second and a bit: every size of frame, the short one included
        // (deciphered by the client's rule: under 24 bytes a frame is plain).
        std::size_t samples = 0;
        int shortFrames = 0;
        int peak = 0;
        int shortPeak = 0;
        for (int i = 0; i < simcam::AudioTone::kFramesPerCycle + 2; ++i) {
            ReceivedFrame f;
            ASSERT_TRUE(nextAudio(f, 10000));
            ASSERT_GT(f.rc, 0);
            EXPECT_EQ(f.codec(), pcm ? 136 : 138);
            std::vector<std::uint8_t> sound;
            ASSERT_TRUE(client.plainAudio(f, sound));
            const std::size_t n = sound.size() / bytesPerSample;
            ASSERT_TRUE(n == 160 || n == 2 * 160 - simcam::AudioTone::kShortSamples ||
                        n == simcam::AudioTone::kShortSamples)
                << n << " samples";
            samples += n;
            const bool isShort = n == simcam::AudioTone::kShortSamples;
            if (isShort) ++shortFrames;
            for (std::size_t s = 0; s < n; ++s) {
                const int v = pcm ? static_cast<std::int16_t>(sound[2 * s] | (sound[2 * s + 1] << 8))
                                  : simcam::AudioTone::alawDecode(sound[s]);
                peak = std::max(peak, std::abs(v));
                if (isShort) shortPeak = std::max(shortPeak, std::abs(v));
            }
        }
        EXPECT_EQ(shortFrames, 1);
        EXPECT_GE(samples, std::size_t(simcam::AudioTone::kSampleRate));
        EXPECT_GT(peak, 7000) << "the tone, not noise from a wrong key";
        EXPECT_LT(peak, 9000);
        // 8 samples of a 440 Hz tone at 8000 Hz span a sixth of its period.
        EXPECT_GT(shortPeak, 1000) << "the short frame carries the tone too";
        EXPECT_LT(shortPeak, 9000) << "and no noise";

        // Sound off: once what was under way is drained, no more audio frames.
        ASSERT_EQ(client.sendZeros(0x301), 0);
        ReceivedFrame f;
        const auto drainUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
        while (std::chrono::steady_clock::now() < drainUntil) nextAudio(f, 50);
        EXPECT_FALSE(nextAudio(f, 1000));

        ASSERT_EQ(client.sendZeros(0x300), 0);
        ASSERT_TRUE(nextAudio(f, 10000));
        EXPECT_GT(f.rc, 0);
    }
}

// A camera without a microphone streams its picture and no sound, whether
// sound is asked for at the start or later.
TEST_F(CameraStream, CameraWithoutSoundSendsNoAudio) {
    SimCameraSpec mute = cams::h264Partial();
    mute.deviceId = QStringLiteral("cam.mute");
    mute.p2pId = QStringLiteral("UIDCAMMUTE");
    mute.sound = false;
    ASSERT_TRUE(fleet_.addCamera(mute)) << qPrintable(fleet_.lastError());
    TestClient client(fleet_);
    ASSERT_GE(client.open(mute), 0);
    ASSERT_EQ(client.sendJson(0x1FF, startJson(1, true)), 0);
    ASSERT_EQ(client.sendZeros(0x300), 0);
    // More than a second of pictures: a camera with sound sends a frame of it every 20 ms.
    for (int i = 0; i < 20; ++i) {
        ReceivedFrame f;
        ASSERT_TRUE(client.nextVideoChannel(f, 10000));
        ASSERT_GT(f.rc, 0);
        EXPECT_FALSE(f.isAudio());
    }
    ReceivedFrame f;
    EXPECT_FALSE(client.nextAudioChannel(f, 0));
}

TEST_F(CameraStream, QualitySwitchStartsWithAKeyFrameOfTheNewSize) {
    const SimCameraSpec cameraSpec = cams::h265Partial();
    TestClient client(fleet_);
    ASSERT_GE(client.open(cameraSpec), 0);
    ASSERT_EQ(client.sendJson(0x1FF, startJson(1, false)), 0);
    ReceivedFrame f;
    ASSERT_TRUE(client.nextPicture(f));
    EXPECT_TRUE(f.key());
    EXPECT_EQ(f.width(), 640);
    EXPECT_EQ(f.height(), 360);
    std::vector<std::uint8_t> au;
    int w = 0, h = 0;
    ASSERT_TRUE(client.plainVideo(cameraSpec, f, au));
    ASSERT_TRUE(decodePicture(cameraSpec.videoCodec, au, w, h));
    EXPECT_EQ(w, 640);

    QJsonObject hd;
    hd.insert(QStringLiteral("videoquality"), 2);
    ASSERT_EQ(client.sendJson(0x320, hd), 0);
    do {
        ASSERT_TRUE(client.nextPicture(f));
        ASSERT_GT(f.rc, 0);
    } while (f.width() == 640);
    EXPECT_TRUE(f.key());
    EXPECT_EQ(f.height(), 720);
    ASSERT_TRUE(client.plainVideo(cameraSpec, f, au));
    ASSERT_TRUE(decodePicture(cameraSpec.videoCodec, au, w, h));
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
}

TEST_F(CameraStream, PlaybackRunsToTheEndOfTheRecordingsAndBackToLive) {
    const SimCameraSpec cameraSpec = cams::h264Partial();
    const QVector<SimRecording> records = fleet_.recordings(cameraSpec.deviceId);
    ASSERT_GT(records.size(), 100);
    const SimRecording last = records.back();
    const std::uint32_t lastEnd = last.start + last.length;
    const std::uint32_t from = lastEnd - 2;

    TestClient client(fleet_);
    ASSERT_GE(client.open(cameraSpec), 0);
    ASSERT_EQ(client.sendJson(0x1FF, startJson(2, false)), 0);
    QJsonObject playback;
    playback.insert(QStringLiteral("autoswitchtolive"), true);
    playback.insert(QStringLiteral("endtime"), 0);
    playback.insert(QStringLiteral("offset"), 0);
    playback.insert(QStringLiteral("sessionid"), static_cast<int>(from));
    playback.insert(QStringLiteral("starttime"), static_cast<int>(from));
    ASSERT_EQ(client.sendJson(0xF001, playback), 0);

    // Live frames sent before the command may come first.
    ReceivedFrame f;
    do {
        ASSERT_TRUE(client.nextPicture(f));
        ASSERT_GT(f.rc, 0);
    } while (f.time() + 30 > now());
    EXPECT_TRUE(f.key()) << "playback starts with a key frame";
    int recorded = 0;
    while (f.time() + 30 <= now()) {
        EXPECT_GE(f.time(), from);
        EXPECT_LT(f.time(), lastEnd);
        ++recorded;
        ASSERT_TRUE(client.nextPicture(f));
        ASSERT_GT(f.rc, 0);
    }
    EXPECT_GE(recorded, 15);
    EXPECT_TRUE(f.key()) << "live starts again with a key frame";
    EXPECT_LE(std::abs(static_cast<long>(f.time()) - static_cast<long>(now())), 5L);
}

TEST_F(CameraStream, PlaybackStopsAtItsEndOrOnTheWayBackToLive) {
    const SimCameraSpec cameraSpec = cams::h264Whole();
    const QVector<SimRecording> records = fleet_.recordings(cameraSpec.deviceId);
    ASSERT_FALSE(records.isEmpty());
    const SimRecording first = records.front();

    TestClient client(fleet_);
    ASSERT_GE(client.open(cameraSpec), 0);
    auto play = [&](std::uint32_t start, std::uint32_t offset, std::uint32_t end) {
        QJsonObject o;
        o.insert(QStringLiteral("autoswitchtolive"), end == 0);
        o.insert(QStringLiteral("endtime"), static_cast<int>(end));
        o.insert(QStringLiteral("offset"), static_cast<int>(offset));
        o.insert(QStringLiteral("sessionid"), static_cast<int>(start));
        o.insert(QStringLiteral("starttime"), static_cast<int>(start));
        return client.sendJson(0xF001, o);
    };

    // With an end time the camera stops sending once it is reached.
    ASSERT_EQ(play(first.start, 1, first.start + 2), 0);
    ReceivedFrame f;
    ASSERT_TRUE(client.nextPicture(f));
    ASSERT_GT(f.rc, 0);
    EXPECT_GE(f.time(), first.start + 1);
    while (client.nextPicture(f, 2000)) {
        ASSERT_GT(f.rc, 0);
        EXPECT_LT(f.time(), first.start + 2);
    }

    // The empty start command switches back to live.
    ASSERT_EQ(play(first.start, 0, 0), 0);
    do {
        ASSERT_TRUE(client.nextPicture(f));
    } while (f.time() + 30 > now());
    ASSERT_EQ(client.sendZeros(0x1FF), 0);
    do {
        ASSERT_TRUE(client.nextPicture(f));
        ASSERT_GT(f.rc, 0);
    } while (f.time() + 30 <= now());
    EXPECT_TRUE(f.key());
}

TEST_F(CameraStream, DamagedFramesBreakOnlyThemselves) {
    struct Case {
        SimCameraSpec cameraSpec;
        SimFrameDamage damage;
    };
    const Case cases[] = {
        {cams::h264Partial(), SimFrameDamage::BadNalTable},
        {cams::h264Partial(), SimFrameDamage::Garbage},
        {cams::h265Whole(), SimFrameDamage::BadNalTable},
        {cams::h265Whole(), SimFrameDamage::Garbage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cameraSpec.deviceId.toStdString() +
                     (c.damage == SimFrameDamage::Garbage ? " garbage" : " table"));
        TestClient client(fleet_);
        ASSERT_GE(client.open(c.cameraSpec), 0);
        ASSERT_EQ(client.sendJson(0x1FF, startJson(1, false)), 0);
        ReceivedFrame f;
        ASSERT_TRUE(client.nextPicture(f));
        ASSERT_TRUE(fleet_.damageNextFrame(c.cameraSpec.deviceId, c.damage));
        int broken = 0;
        int good = 0;
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(client.nextPicture(f));
            ASSERT_GT(f.rc, 0);
            std::vector<std::uint8_t> au;
            if (client.plainVideo(c.cameraSpec, f, au) && startsWithStartCode(au)) {
                ++good;
            } else {
                ++broken;
            }
        }
        EXPECT_EQ(broken, 1);
        EXPECT_EQ(good, 19);
    }
}

// The 1080p set streams like a current camera: full HD at 25 frames per
// second with a key frame every 2 s, joined where the camera's encoder is
// (so a viewer may wait for a key frame), and an SD stream at the same rate
// that starts with a key frame when the quality changes.
TEST_F(CameraStream, FullHdClipSetStreamsAtItsRateWithTwoSecondKeyFrameInterval) {
    SimCameraSpec cameraSpec = cams::h264Partial();
    cameraSpec.deviceId = QStringLiteral("full-hd-1");
    cameraSpec.p2pId = QStringLiteral("FULLHD0000000001");
    cameraSpec.clipSet = SimClipSet::FullHd25;
    ASSERT_TRUE(fleet_.addCamera(cameraSpec)) << fleet_.lastError().toStdString();
    TestClient client(fleet_);
    ASSERT_GE(client.open(cameraSpec), 0);
    ASSERT_EQ(client.sendJson(0x1FF, startJson(2, false)), 0);

    ReceivedFrame f;
    ASSERT_TRUE(client.nextPicture(f, 60000));  // the first use makes the clips
    // The camera keeps its current group of pictures: a new viewer's stream
    // starts with its key frame, the frames since follow at once.
    EXPECT_TRUE(f.key());
    EXPECT_EQ(f.width(), 1920);
    EXPECT_EQ(f.height(), 1080);
    std::vector<std::uint8_t> au;
    ASSERT_TRUE(client.plainVideo(cameraSpec, f, au));
    int w = 0, h = 0;
    ASSERT_TRUE(decodePicture(cameraSpec.videoCodec, au, w, h));
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);

    // Past the cached frames, live: the next key frame comes 50 frames (2 s
    // at 25 per second) after the one before.
    for (int waited = 0; !(waited > 0 && f.key()); ++waited) {
        ASSERT_LT(waited, 50) << "a key frame within 2 s";
        ASSERT_TRUE(client.nextPicture(f));
    }
    const auto start = std::chrono::steady_clock::now();
    int sinceKey = 0;
    do {
        ASSERT_TRUE(client.nextPicture(f));
        ++sinceKey;
        ASSERT_LE(sinceKey, 50);
    } while (!f.key());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(sinceKey, 50);
    EXPECT_NEAR(seconds, 2.0, 0.5) << "25 frames per second";

    QJsonObject sd;
    sd.insert(QStringLiteral("videoquality"), 1);
    ASSERT_EQ(client.sendJson(0x320, sd), 0);
    do {
        ASSERT_TRUE(client.nextPicture(f));
    } while (f.width() != 640);
    EXPECT_TRUE(f.key()) << "a new size starts at its key frame";
    EXPECT_EQ(f.height(), 360);
}

// A new live viewer of a running camera: from the last key frame with the
// frames up to the live one at once when the camera keeps its current group
// of pictures, else from the live frame (and the client waits for a key).
TEST(LiveJoin, StartsAtTheLastKeyFrameOnlyWithAGopCache) {
    simcam::Clip clip;
    clip.frames.resize(10);
    for (std::size_t i : {0u, 4u}) clip.frames[i].key = true;  // key frames at 0 and 4
    const struct {
        std::size_t now;
        bool cache;
        std::size_t first, burst;
    } cases[] = {
        {0, true, 0, 0},  {3, true, 0, 3},   {4, true, 4, 0},
        {9, true, 4, 5},  {13, true, 0, 3},  // the clock wraps round the clip
        {3, false, 3, 0}, {13, false, 3, 0},
    };
    for (const auto& c : cases) {
        const simcam::LiveJoin j = simcam::liveJoin(clip, c.now, c.cache);
        EXPECT_EQ(j.first, c.first) << c.now << (c.cache ? " cached" : "");
        EXPECT_EQ(j.burst, c.burst) << c.now << (c.cache ? " cached" : "");
    }
    for (auto& f : clip.frames) f.key = false;  // nothing to start from
    EXPECT_EQ(simcam::liveJoin(clip, 7, true).first, 7u);
    EXPECT_EQ(simcam::liveJoin(simcam::Clip{}, 7, true).burst, 0u);
}
