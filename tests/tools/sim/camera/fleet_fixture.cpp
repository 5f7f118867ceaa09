/*
 * Builds the six simulated camera specs the camera tests run against. They differ in video codec,
 * cipher layout, audio codec and channel, motor protocol, and whether the camera starts asleep.
 * Each spec's device id, P2P id and password are all derived from one short id. FleetTest starts a
 * CameraFleet of all six on the loopback address before each test and stops it afterwards,
 * resetting IOTC tuning on both sides. waitUntil polls a condition for tests that must wait on the
 * fleet.
 */
#include "fleet_fixture.h"

#include <chrono>
#include <thread>

namespace cams {

namespace {
SimCameraSpec make(const char* id, SimVideoCodec codec, bool encrypted, bool whole, SimAudioCodec audio,
                   bool audioOnVideo, SimMotorFamily motor) {
    SimCameraSpec s;
    s.deviceId = QString::fromLatin1(id);
    // The P2P id is "UID" plus the id upper-cased with its dots removed, so "cam.plain" becomes
    // "UIDCAMPLAIN"; TestClient::connect looks a camera up by this value.
    s.p2pId = QStringLiteral("UID") + QString::fromLatin1(id).toUpper().remove(QLatin1Char('.'));
    s.password = QStringLiteral("pw-") + QString::fromLatin1(id);
    s.model = QStringLiteral("sim.camera.model");
    s.videoCodec = codec;
    s.encrypted = encrypted;
    s.fullEncryption = whole;
    s.audioCodec = audio;
    s.audioOnVideoChannel = audioOnVideo;
    s.motor = motor;
    return s;
}
}  // namespace

SimCameraSpec h264Partial() {
    return make("cam.h264.part", SimVideoCodec::H264, true, false, SimAudioCodec::G711ALaw, false,
                SimMotorFamily::Json);
}
SimCameraSpec h264Whole() {
    return make("cam.h264.whole", SimVideoCodec::H264, true, true, SimAudioCodec::Pcm, true, SimMotorFamily::Binary);
}
SimCameraSpec h265Partial() {
    return make("cam.h265.part", SimVideoCodec::H265, true, false, SimAudioCodec::G711ALaw, true, SimMotorFamily::None);
}
SimCameraSpec h265Whole() {
    return make("cam.h265.whole", SimVideoCodec::H265, true, true, SimAudioCodec::Pcm, false, SimMotorFamily::None);
}
SimCameraSpec plain() {
    return make("cam.plain", SimVideoCodec::H264, false, false, SimAudioCodec::G711ALaw, false, SimMotorFamily::None);
}
SimCameraSpec sleeper() {
    SimCameraSpec s =
        make("cam.sleeper", SimVideoCodec::H264, true, false, SimAudioCodec::G711ALaw, false, SimMotorFamily::None);
    s.asleep = true;
    return s;
}
QList<SimCameraSpec> all() {
    return {h264Partial(), h264Whole(), h265Partial(), h265Whole(), plain(), sleeper()};
}

}  // namespace cams

void FleetTest::SetUp() {
    // Tuning is reset here and again in TearDown so that tuning set by one test does not carry
    // into the next.
    iotc::resetTuning();
    ensureIotcLibrary();
    // An ASSERT failure in SetUp ends the test before its body runs and prints the fleet's last
    // error.
    ASSERT_TRUE(fleet_.start(QStringLiteral("127.0.0.1"), testStateDir(), cams::all()))
        << qPrintable(fleet_.lastError());
}

void FleetTest::TearDown() {
    fleet_.stop();
    iotc::resetTuning();
}

// Calls cond every 5 ms until it returns true. Returns false once timeoutMs has passed, and cond
// is always evaluated at least once, even with a zero timeout.
bool waitUntil(const std::function<bool()>& cond, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
