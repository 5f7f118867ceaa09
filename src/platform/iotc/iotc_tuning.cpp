/*
 * Holds the protocol time bounds in process-wide atomics that are filled from the environment on
 * first use and can be replaced or reset at any time; tuning() copies them out field by field.
 */
#include "iotc/iotc_tuning.h"

#include <atomic>
#include <cstdlib>

namespace iotc {

namespace {

// Accepts a variable only when all of it is a decimal number above zero and below one hour in
// milliseconds; "250ms", "0", an empty or an unset variable all give the fallback.
int envOr(const char* name, int fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return (end && *end == '\0' && n > 0 && n < 3600 * 1000) ? static_cast<int>(n) : fallback;
}

// Each fallback is the Tuning default, so an unset variable keeps that field's default.
Tuning fromEnvironment() {
    Tuning t;
    t.keepAliveMs = envOr("ULO_IOTC_KEEPALIVE_MS", t.keepAliveMs);
    t.silenceMs = envOr("ULO_IOTC_SILENCE_MS", t.silenceMs);
    t.connectMs = envOr("ULO_IOTC_CONNECT_MS", t.connectMs);
    return t;
}

struct Values {
    Values() { store(fromEnvironment()); }
    void store(const Tuning& t) {
        keepAlive.store(t.keepAliveMs);
        silence.store(t.silenceMs);
        connect.store(t.connectMs);
    }
    std::atomic<int> keepAlive{0};
    std::atomic<int> silence{0};
    std::atomic<int> connect{0};
};

Values& values() {
    static Values* v = new Values;  // never destroyed, as the threads that read it
    return *v;
}

}  // namespace

Tuning tuning() {
    Values& v = values();
    Tuning t;
    t.keepAliveMs = v.keepAlive.load();
    t.silenceMs = v.silence.load();
    t.connectMs = v.connect.load();
    return t;
}

void setTuning(const Tuning& t) {
    values().store(t);
}

void resetTuning() {
    values().store(fromEnvironment());
}

}  // namespace iotc
