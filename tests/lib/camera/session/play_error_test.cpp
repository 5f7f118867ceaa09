#include "camera/session/play_error.h"

#include <gtest/gtest.h>

// The numbers are the peers': the cloud's pass call, the P2P libraries and
// the NESK driver send them, so a name may not drift from its number.
TEST(PlayErrorTest, EachPeerCodeMeansWhatItDoesToTheCamera) {
    using PlayError::Meaning;
    const struct {
        int code;
        Meaning meaning;
    } cases[] = {
        {-90, Meaning::Offline},     {1000, Meaning::Offline},     {1001, Meaning::Offline}, {-64, Meaning::Asleep},
        {-20009, Meaning::WrongPin}, {5, Meaning::TooManyViewers}, {1, Meaning::Other},      {0, Meaning::Other},
        {-3, Meaning::Other},        {-20003, Meaning::Other},     {-20015, Meaning::Other}, {-1, Meaning::Other},
    };
    for (const auto& c : cases) EXPECT_EQ(PlayError::meaningOf(c.code), c.meaning) << c.code;
}
