#pragma once

// Stands in for our P2P library under the receive threads: the AV frame,
// io-control and RDT reads of platform/iotc/iotc_api.h answer from the fuzz
// input instead of a camera, so that the drivers' own parsing of what a
// camera sends runs unchanged. When the input is used up the channel
// reports the camera gone (and, for io-control, interrupts the reading
// thread, whose loop only ends that way).

#include <cstddef>
#include <cstdint>
#include <functional>

namespace fuzz {

void setChannelInput(const uint8_t* data, size_t size);
// Called before every AV frame is handed out (lets a harness drain queues).
void setBeforeFrame(std::function<void()> hook);

}  // namespace fuzz
