#pragma once

// Shared set-up of the library's tests: the library initialised once per
// process, the directory pointed at a fake camera, and sessions closed at the
// end of each test.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "fake_camera.h"
#include "iotc/iotc_api.h"
#include "iotc/iotc_tuning.h"

void ensureIotcLibrary();

// Polls cond every few milliseconds until it holds or the (generous) deadline passes.
bool waitUntil(const std::function<bool()>& cond, int timeoutMs = 10000);

class IotcTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Reserves a session id and connects it to the camera; the id is closed at TearDown.
    int connectTo(FakeCamera& camera);
    // Connects and starts the AV client; returns the AV index.
    int startAv(FakeCamera& camera, const char* password = "secret");
    // Waits for a video frame (not "no data yet"); returns the call's result.
    int nextVideo(int av, std::vector<char>& buf, char* info = nullptr, int timeoutMs = 10000);

    std::vector<int> sessions_;
};
