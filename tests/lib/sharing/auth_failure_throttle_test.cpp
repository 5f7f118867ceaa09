/*
 * Checks that the throttle doubles its delay per failure up to the cap, per address, and resets on
 * success.
 */
#include "sharing/auth_failure_throttle.h"

#include <gtest/gtest.h>

TEST(AuthFailureThrottleTest, DelayGrowsPerFailureAndClearsOnSuccess) {
    qint64 now = 5000;
    // The clock reads now, so the test moves time by hand.
    AuthFailureThrottle throttle([&now] { return now; });
    throttle.setDelays(1000, 8000);
    const QString a = QStringLiteral("192.0.2.7");
    const QString b = QStringLiteral("192.0.2.8");

    EXPECT_TRUE(throttle.allowed(a));
    // From a first delay of 1000: 1000, 2000, 4000, then held at the cap of 8000.
    const qint64 expected[] = {1000, 2000, 4000, 8000, 8000};
    for (const qint64 delay : expected) {
        ASSERT_EQ(throttle.failed(a), delay);
        EXPECT_FALSE(throttle.allowed(a));
        EXPECT_TRUE(throttle.allowed(b)) << "another address is not slowed down";
        now += delay - 1;
        EXPECT_FALSE(throttle.allowed(a));
        // Allowed again exactly one delay after the failure, not a millisecond sooner.
        now += 1;
        EXPECT_TRUE(throttle.allowed(a));
    }
    throttle.succeeded(a);
    EXPECT_EQ(throttle.failed(a), 1000) << "a right password starts the count afresh";
}
