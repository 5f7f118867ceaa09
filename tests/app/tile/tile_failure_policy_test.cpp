// What a tile does when its camera's play fails, as one table of failure
// codes and what the tile knows of its camera.
#include "app/tile/tile_failure_policy.h"
#include "camera/session/play_error.h"

#include <gtest/gtest.h>

namespace {

using Reason = TileFailurePolicy::Reason;
using Facts = TileFailurePolicy::Facts;

// What a decision does besides the next state.
enum Act : unsigned {
    // Each act is its own bit, so a row's acts are ORed together and every Decision flag is
    // compared with whether its bit is set; kNone expects all seven flags to be false.
    kNone = 0,
    kReport = 1 << 0,
    kClearPin = 1 << 1,
    kPinError = 1 << 2,
    kShowError = 1 << 3,
    kAskedForPin = 1 << 4,
    kCheckPower = 1 << 5,
    kRetry = 1 << 6,
};

// One row of the table: the code and facts go into decide, and the remaining fields are what the
// returned Decision must hold.
struct Case {
    const char* name;
    int code;
    Facts facts;  // online, power on, pin typed, retry budget
    Reason reason;
    // When changeState is false the expected state is not checked, so those rows fill it with
    // TileState::None only as a placeholder.
    bool changeState;
    TileState state;
    unsigned acts;
    // The retry budget the decision hands back: in these rows a retry lowers it by one (10 becomes
    // 9, 0 becomes -1), a pin request sets it to 0, and every other outcome keeps it.
    int budgetAfter;
};

// Rows with kOther expect the general outcome, which is sleep when the camera is powered off and a
// retry otherwise.
constexpr int kOther = -3;

// Read together, the rows fix the precedence: offline beats everything, a refused pin beats power
// off, power off beats too many viewers, and only then does the budget decide. A budget of 0 still
// retries, while -1 means the retries are spent.
const Case kCases[] = {
    {"an offline camera's failure does nothing",
     kOther,
     {false, true, false, 5},
     Reason::Offline,
     false,
     TileState::None,
     kNone,
     5},
    {"offline wins over a refused pin",
     PlayError::kWrongPin,
     {false, true, true, 5},
     Reason::Offline,
     false,
     TileState::None,
     kNone,
     5},
    {"a typed pin refused is cleared and asked again",
     PlayError::kWrongPin,
     {true, true, true, 5},
     Reason::WrongPinTyped,
     true,
     TileState::AuthInput,
     kReport | kClearPin | kPinError,
     5},
    {"a play refused without a pin asks for one and stops replaying",
     PlayError::kWrongPin,
     {true, true, false, 7},
     Reason::PinNeeded,
     true,
     TileState::AuthInput,
     kReport | kAskedForPin,
     0},
    {"the pin is asked even of a camera powered off",
     PlayError::kWrongPin,
     {true, false, false, 3},
     Reason::PinNeeded,
     true,
     TileState::AuthInput,
     kReport | kAskedForPin,
     0},
    {"an asleep camera sleeps and its power is checked",
     PlayError::kAsleep,
     {true, true, false, 4},
     Reason::Asleep,
     true,
     TileState::Sleeping,
     kReport | kCheckPower,
     4},
    {"any failure of a camera powered off sleeps",
     kOther,
     {true, false, false, 4},
     Reason::Asleep,
     true,
     TileState::Sleeping,
     kReport | kCheckPower,
     4},
    {"too many viewers while powered off sleeps",
     PlayError::kTooManyViewers,
     {true, false, false, 4},
     Reason::Asleep,
     true,
     TileState::Sleeping,
     kReport | kCheckPower,
     4},
    {"too many viewers is shown at once",
     PlayError::kTooManyViewers,
     {true, true, false, 10},
     Reason::TooManyViewers,
     true,
     TileState::Failed,
     kReport | kShowError,
     10},
    {"another failure replays while replays are left",
     kOther,
     {true, true, false, 10},
     Reason::Retry,
     false,
     TileState::None,
     kReport | kRetry,
     9},
    {"the last replay leaves the budget below zero",
     PlayError::kNetError,
     {true, true, false, 0},
     Reason::Retry,
     false,
     TileState::None,
     kReport | kRetry,
     -1},
    {"a failure after the last replay is shown",
     PlayError::kNetError,
     {true, true, false, -1},
     Reason::RetriesSpent,
     true,
     TileState::Failed,
     kReport | kShowError,
     -1},
    {"a pin typed does not matter to other failures",
     kOther,
     {true, true, true, 2},
     Reason::Retry,
     false,
     TileState::None,
     kReport | kRetry,
     1},
    {"an offline code from a camera still taken as online replays",
     PlayError::kOffline,
     {true, true, false, 2},
     Reason::Retry,
     false,
     TileState::None,
     kReport | kRetry,
     1},
};

// Every row runs through the one static decide call, and SCOPED_TRACE tags any failure with that
// row's name.
TEST(TileFailurePolicyTest, DecidesEachFailure) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const TileFailurePolicy::Decision d = TileFailurePolicy::decide(c.code, c.facts);
        EXPECT_EQ(d.reason, c.reason);
        EXPECT_EQ(d.changeState, c.changeState);
        // The state is only meaningful when the decision changes it, so it is compared only then.
        if (c.changeState) {
            EXPECT_EQ(d.state, c.state);
        }
        EXPECT_EQ(d.report, (c.acts & kReport) != 0);
        EXPECT_EQ(d.clearPin, (c.acts & kClearPin) != 0);
        EXPECT_EQ(d.showPinError, (c.acts & kPinError) != 0);
        EXPECT_EQ(d.showError, (c.acts & kShowError) != 0);
        EXPECT_EQ(d.askedForPin, (c.acts & kAskedForPin) != 0);
        EXPECT_EQ(d.checkPower, (c.acts & kCheckPower) != 0);
        EXPECT_EQ(d.retry, (c.acts & kRetry) != 0);
        // The budget is compared in every row, including those that leave it unchanged, so that an
        // unexpected change to it fails the test.
        EXPECT_EQ(d.retryBudget, c.budgetAfter);
    }
}

}  // namespace
