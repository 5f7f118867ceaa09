// How the shown streams share one decode level, and how the stream of the
// tile the user looks at keeps a lower one than the rest: tables of the
// streams' own levels and the levels each is given, on a clock only the
// test moves.
#include "camera/media/decode_level_board.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

namespace {

using Level = DecodeGovernor::Level;

constexpr Level F = Level::Full;
constexpr Level L = Level::NoLoopFilter;
constexpr Level H = Level::HalfPictures;
constexpr Level N = Level::NoNonReference;
constexpr Level C = Level::CutGroups;
constexpr Level K = Level::KeyFramesOnly;

struct Stream {
    Level own;
    bool preferred;
    Level given;        // the level the board gives it once every stream has reported
    bool calm = false;  // caught up at its own level, waiting to climb
};

struct BoardCase {
    const char* name;
    std::vector<Stream> streams;
};

const BoardCase kCases[] = {
    {"every stream at the level of the one that lags most", {{F, false, H}, {H, false, H}, {L, false, H}}},
    {"nobody lags", {{F, false, F}, {F, true, F}, {F, false, F}}},
    {"the preferred stream is pushed by no other", {{H, false, C}, {F, true, F}, {C, false, C}}},
    {"the others one level below a preferred stream that lags", {{F, false, H}, {L, true, L}, {F, false, H}}},
    {"a preferred stream below the others' own levels changes nothing for them",
     {{K, false, K}, {L, true, L}, {F, false, K}}},
    {"one level below key frames only is key frames only", {{K, true, K}, {F, false, K}}},
    {"two preferred streams decode at their own levels, the others below both",
     {{N, true, N}, {L, true, L}, {F, false, C}}},
    {"a calm stream pushes the others no further than leaving out the deblocking",
     {{N, false, N, true}, {F, false, L}, {L, false, L}}},
    {"a stream that lags pushes as before beside a calm one", {{N, false, N, true}, {H, false, H}, {F, false, H}}},
    {"a calm stream that cuts groups still pushes", {{C, false, C, true}, {F, false, C}}},
    {"a calm preferred stream pushes the others one level below deblocking", {{H, true, H, true}, {F, false, H}}},
};

std::string caseName(const testing::TestParamInfo<BoardCase>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

class DecodeLevelBoardShare : public testing::TestWithParam<BoardCase> {};

}  // namespace

TEST_P(DecodeLevelBoardShare, GivesEachStreamItsLevel) {
    qint64 now = 0;
    DecodeLevelBoard board([&now] { return now; });
    const std::vector<Stream>& streams = GetParam().streams;
    // Each stream reports once, then once more with every other on the board.
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < streams.size(); ++i) {
            const Level given = board.share(&streams[i], streams[i].own, streams[i].preferred, streams[i].calm);
            if (pass == 1) {
                EXPECT_EQ(int(given), int(streams[i].given)) << "stream " << i;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeLevelBoardShare, testing::ValuesIn(kCases), caseName);

// A stream leaves the board by reporting full level, by leaving it, or by
// falling silent for the stale time; a preferred stream likewise.
TEST(DecodeLevelBoard, StreamsThatLeaveOrFallSilentPushNobody) {
    qint64 now = 0;
    DecodeLevelBoard board([&now] { return now; });
    int lagging = 0, preferred = 0, other = 0;
    board.share(&lagging, Level::HalfPictures);
    board.share(&preferred, Level::NoLoopFilter, true);
    EXPECT_EQ(int(board.share(&other, F)), int(H));
    board.share(&lagging, F);
    EXPECT_EQ(int(board.share(&other, F)), int(H)) << "the preferred stream still lags";
    board.remove(&preferred);
    EXPECT_EQ(int(board.share(&other, F)), int(F));

    board.share(&preferred, Level::NoLoopFilter, true);
    now += DecodeLevelBoard::kStaleMs - 1;
    EXPECT_EQ(int(board.share(&other, F)), int(H));
    now += 1;
    EXPECT_EQ(int(board.share(&other, F)), int(F));
}

// The lowest share of a group another stream decoded: its own share left
// out, whole groups and stale reports not counted.
TEST(DecodeLevelBoard, LowestGroupShareOfTheOthers) {
    qint64 now = 0;
    DecodeLevelBoard board([&now] { return now; });
    int a = 0, b = 0, c = 0;
    EXPECT_DOUBLE_EQ(board.lowestGroupShare(&a), 1.0);
    board.reportGroup(&a, 0.3);
    board.reportGroup(&b, 0.6);
    EXPECT_DOUBLE_EQ(board.lowestGroupShare(&a), 0.6);
    EXPECT_DOUBLE_EQ(board.lowestGroupShare(&c), 0.3);
    board.reportGroup(&a, 1.0);  // a whole group: a no longer takes part
    EXPECT_DOUBLE_EQ(board.lowestGroupShare(&c), 0.6);
    now += DecodeLevelBoard::kGroupStaleMs - 1;
    board.reportGroup(&a, 0.4);
    EXPECT_DOUBLE_EQ(board.lowestGroupShare(&c), 0.4);
    now += 1;
    EXPECT_DOUBLE_EQ(board.lowestGroupShare(&c), 0.4) << "b's report is stale";
    board.remove(&a);
    EXPECT_DOUBLE_EQ(board.lowestGroupShare(&c), 1.0);
}

// A hidden stream counts for nobody from the moment it is hidden, whatever it
// still reports meanwhile, its group share included; shown again, it counts
// again. A stream that is removed leaves the board at once too.
TEST(DecodeLevelBoard, AHiddenStreamCountsForNobodyUntilShownAgain) {
    qint64 now = 0;
    DecodeLevelBoard board([&now] { return now; });
    int hidden = 0, other = 0, removed = 0;
    board.share(&hidden, Level::CutGroups);
    board.reportGroup(&hidden, 0.2);
    EXPECT_EQ(int(board.share(&other, F)), int(C));
    board.setShown(&hidden, false);
    EXPECT_EQ(int(board.share(&other, F)), int(F));
    // Its receive thread still reports the frame under way, and the next.
    EXPECT_EQ(int(board.share(&hidden, Level::KeyFramesOnly)), int(K)) << "its own level back";
    board.set(&hidden, Level::KeyFramesOnly);
    board.reportGroup(&hidden, 0.1);
    EXPECT_EQ(int(board.share(&other, F)), int(F));
    EXPECT_EQ(int(board.highest()), int(F));
    EXPECT_DOUBLE_EQ(board.lowestGroupShare(&other), 1.0);
    board.setShown(&hidden, true);
    EXPECT_EQ(int(board.share(&other, F)), int(F)) << "nothing it said while hidden stands";
    board.share(&hidden, Level::HalfPictures);
    EXPECT_EQ(int(board.share(&other, F)), int(H));

    board.share(&removed, Level::KeyFramesOnly);
    board.setShown(&removed, false);
    board.remove(&removed);  // gone: a new stream at its address is shown
    board.share(&removed, Level::NoNonReference);
    EXPECT_EQ(int(board.share(&other, F)), int(N));
}

// The tile is hidden on the GUI thread while its stream's receive thread
// goes on reporting lagging frames: from the moment setShown returns, the
// other streams decode at their own level, however often it reports.
TEST(DecodeLevelBoard, HidingWhileTheStreamReportsOnAnotherThread) {
    DecodeLevelBoard board;
    int hidden = 0, other = 0;
    std::atomic<int> reports{0};
    std::atomic<bool> stop{false};
    std::thread receive([&] {
        while (!stop.load()) {
            board.share(&hidden, Level::KeyFramesOnly);
            board.reportGroup(&hidden, 0.1);
            reports.fetch_add(1);
        }
    });
    while (reports.load() == 0) std::this_thread::yield();
    EXPECT_EQ(int(board.share(&other, F)), int(K));
    board.setShown(&hidden, false);
    int pushed = 0;
    const int before = reports.load();
    while (reports.load() < before + 200) {
        if (board.share(&other, F) != F || board.lowestGroupShare(&other) < 1.0) ++pushed;
        std::this_thread::yield();
    }
    // Its thread has reported two hundred times since.
    EXPECT_EQ(int(board.share(&other, F)), int(F));
    EXPECT_DOUBLE_EQ(board.lowestGroupShare(&other), 1.0);
    stop.store(true);
    receive.join();
    EXPECT_EQ(pushed, 0);
}
