#pragma once

#include "camera/drivers/nesk_timings.h"
#include "camera/drivers/tutk_timings.h"
#include "utils/client_config.h"

#include <tuple>

// The process-wide time bounds and switches of the drivers (TutkTimings,
// NeskTimings) as they were when it was made, put back when it goes, however
// the test ends (an ASSERT returns early). With Config::Reset the client
// configuration is also reset (ClientConfig::resetForTest) when it is made and
// when it goes, so a suite starts from and leaves a configuration that was
// never initialised.
//
// A suite's own bounds: one made in SetUpTestSuite, destroyed in
// TearDownTestSuite; one test's changes: a member of the fixture, made before
// SetUp and destroyed after TearDown.
class ScopedTimings {
public:
    enum class Config { Keep, Reset };

    // Every value of the globals, to compare.
    struct Values {
        int tutkConnectTimeoutMs;
        int tutkNoVideoTimeoutMs;
        int tutkTimelineRefreshMs;
        int tutkRdtCreateTimeoutMs;
        int tutkRdtReadTimeoutMs;
        int neskConnectTimeoutMs;
        int neskSocketConnectMs;
        int neskSilenceTimeoutMs;
        bool neskAudioOutput;

        auto tied() const {
            return std::tie(tutkConnectTimeoutMs, tutkNoVideoTimeoutMs, tutkTimelineRefreshMs, tutkRdtCreateTimeoutMs,
                            tutkRdtReadTimeoutMs, neskConnectTimeoutMs, neskSocketConnectMs, neskSilenceTimeoutMs,
                            neskAudioOutput);
        }
        bool operator==(const Values& other) const { return tied() == other.tied(); }
        bool operator!=(const Values& other) const { return !(*this == other); }
    };

    explicit ScopedTimings(Config config = Config::Keep) : config_(config), saved_(current()) {
        if (config_ == Config::Reset) ClientConfig::instance().resetForTest();
    }
    ~ScopedTimings() {
        set(saved_);
        if (config_ == Config::Reset) ClientConfig::instance().resetForTest();
    }
    ScopedTimings(const ScopedTimings&) = delete;
    ScopedTimings& operator=(const ScopedTimings&) = delete;

    static Values current() {
        return {TutkTimings::connectTimeoutMs().load(),  TutkTimings::noVideoTimeoutMs().load(),
                TutkTimings::timelineRefreshMs().load(), TutkTimings::rdtCreateTimeoutMs().load(),
                TutkTimings::rdtReadTimeoutMs().load(),  NeskTimings::connectTimeoutMs().load(),
                NeskTimings::socketConnectMs().load(),   NeskTimings::silenceTimeoutMs().load(),
                NeskTimings::audioOutput().load()};
    }
    static void set(const Values& v) {
        TutkTimings::connectTimeoutMs().store(v.tutkConnectTimeoutMs);
        TutkTimings::noVideoTimeoutMs().store(v.tutkNoVideoTimeoutMs);
        TutkTimings::timelineRefreshMs().store(v.tutkTimelineRefreshMs);
        TutkTimings::rdtCreateTimeoutMs().store(v.tutkRdtCreateTimeoutMs);
        TutkTimings::rdtReadTimeoutMs().store(v.tutkRdtReadTimeoutMs);
        NeskTimings::connectTimeoutMs().store(v.neskConnectTimeoutMs);
        NeskTimings::socketConnectMs().store(v.neskSocketConnectMs);
        NeskTimings::silenceTimeoutMs().store(v.neskSilenceTimeoutMs);
        NeskTimings::audioOutput().store(v.neskAudioOutput);
    }

private:
    const Config config_;
    const Values saved_;
};
