#pragma once

// Internal time bounds of the P2P protocol. The defaults are the product's;
// tests shorten them through setTuning or the environment variables
// ULO_IOTC_KEEPALIVE_MS, ULO_IOTC_SILENCE_MS and ULO_IOTC_CONNECT_MS (read
// once, at first use).

namespace iotc {

struct Tuning {
    int keepAliveMs = 1000;  // a side with nothing else to send sends a keep-alive this often
    int silenceMs = 10000;   // no byte at all from the peer for this long: remote time-out
    int connectMs = 60000;   // bound of a whole connect (directory, camera, greeting)
};

Tuning tuning();
// Takes effect for every check made afterwards, in every session.
void setTuning(const Tuning& t);
// Back to the environment's values or the defaults.
void resetTuning();

}  // namespace iotc
