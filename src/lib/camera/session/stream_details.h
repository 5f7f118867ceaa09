#pragma once

#include "camera/drivers/device_client_driver.h"

// What the play under way of one camera session runs on, for the figures a
// tile shows about its stream.
struct StreamDetails {
    enum class Codec { None, H264, H265 };
    enum class Family { Tutk, Nesk };

    Codec codec = Codec::None;  // None while nothing plays
    Family family = Family::Tutk;
    ConnectionMode mode = ConnectionMode::Unknown;
};
