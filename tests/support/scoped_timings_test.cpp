#include "support/scoped_timings.h"

#include <gtest/gtest.h>

namespace {

using Values = ScopedTimings::Values;

// What the product starts with.
const Values kDefaults{30000, 30000, 40000, 10000, 5000, 30000, 3000, 10000, true};

// Every value different from the defaults and from each other.
const Values kChanged{1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, false};

// A test's body that changes every value and restores them by hand at its
// end, unless an assertion ends it first (endEarly).
void changeEverything(bool endEarly) {
    ScopedTimings::set(kChanged);
    if (endEarly) return;
    ScopedTimings::set(kDefaults);
}

}  // namespace

// A suite's bounds hold for each of its tests; what one test changes goes
// when it ends, however it ends; what the suite changed goes with the suite.
TEST(ScopedTimings, PutsBackWhatASuiteAndATestChanged) {
    ASSERT_EQ(ScopedTimings::current(), kDefaults);
    {
        ScopedTimings suite;
        TutkTimings::connectTimeoutMs().store(2000);
        NeskTimings::audioOutput().store(false);
        const Values suiteValues = ScopedTimings::current();
        for (int test = 0; test < 2; ++test) {
            ScopedTimings one;
            EXPECT_EQ(ScopedTimings::current(), suiteValues) << test;
            changeEverything(true);
            EXPECT_EQ(ScopedTimings::current(), kChanged);
        }
        EXPECT_EQ(ScopedTimings::current(), suiteValues);
    }
    EXPECT_EQ(ScopedTimings::current(), kDefaults);
}

TEST(ScopedTimings, ResetsTheConfigurationOnlyWhenAsked) {
    ClientConfig& config = ClientConfig::instance();
    config.resetForTest();
    config.settings().machineCode = QStringLiteral("us");
    {
        ScopedTimings keep;
        EXPECT_EQ(config.settings().machineCode, QStringLiteral("us"));
    }
    EXPECT_EQ(config.settings().machineCode, QStringLiteral("us"));
    {
        ScopedTimings reset(ScopedTimings::Config::Reset);
        EXPECT_EQ(config.settings().machineCode, QStringLiteral("cn"));
        config.settings().machineCode = QStringLiteral("de");
    }
    EXPECT_EQ(config.settings().machineCode, QStringLiteral("cn"));
}

// Two tests of one suite run in one program (as a plain run of the test
// program does): the first changes every value and ends early, the second
// finds the defaults.
class ScopedTimingsSuite : public ::testing::Test {
protected:
    ScopedTimings timings_;
};

TEST_F(ScopedTimingsSuite, AChangeThatEndsEarly) {
    changeEverything(true);
    EXPECT_EQ(ScopedTimings::current(), kChanged);
}

TEST_F(ScopedTimingsSuite, TheNextTestFindsTheDefaults) {
    EXPECT_EQ(ScopedTimings::current(), kDefaults);
}
