#pragma once

// A fleet of one camera of each kind for the camera tests.

#include <gtest/gtest.h>

#include <functional>

#include "camera_fleet.h"
#include "iotc/iotc_tuning.h"
#include "test_client.h"

namespace cams {
// H.264, partial cipher, A-law on the audio channel, JSON motor.
SimCameraSpec h264Partial();
// H.264, whole-frame cipher, PCM on the video channel, binary motor.
SimCameraSpec h264Whole();
// H.265, partial cipher, A-law on the video channel, no motor.
SimCameraSpec h265Partial();
// H.265, whole-frame cipher, PCM on the audio channel.
SimCameraSpec h265Whole();
// H.264 without encryption.
SimCameraSpec plain();
// Starts asleep.
SimCameraSpec sleeper();
QList<SimCameraSpec> all();
}  // namespace cams

class FleetTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CameraFleet fleet_;
};

bool waitUntil(const std::function<bool()>& cond, int timeoutMs = 10000);
