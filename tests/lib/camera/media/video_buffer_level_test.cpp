// What a video buffer leaves out at each decode level, on real H.264 and
// H.265 streams made like a camera's (deblocking on, a key frame every 10
// frames, no B-frames): the pictures that still come out must be whole
// pictures of the stream, never a broken decode, and the decoder must not log
// a skipped picture as an error.
#include "camera/media/encoded_frame.h"
#include "camera/media/video_buffer.h"
#include "lib/camera/media/support/media_fixtures.h"
#include "support/message_capture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace media_test;

namespace {

using Level = DecodeGovernor::Level;

constexpr int kFrames = 20;
constexpr int kWidth = 640;
constexpr int kHeight = 360;

struct LevelCase {
    Codec codec;
    Level level;
    int pictures;             // shown, of kFrames
    bool someDifferFromFull;  // a shown picture differs from the full decode's (no deblocking)
};

const LevelCase kCases[] = {
    {Codec::H264, Level::Full, kFrames, false},
    {Codec::H264, Level::NoLoopFilter, kFrames, true},
    {Codec::H264, Level::HalfPictures, kFrames / 2, true},
    // every picture of these streams is a reference: all are decoded
    {Codec::H264, Level::NoNonReference, kFrames / 2, true},
    // caught up: no group is cut short, and every picture decoded is shown
    {Codec::H264, Level::CutGroups, kFrames, true},
    {Codec::H264, Level::KeyFramesOnly, 2, false},
    {Codec::H265, Level::Full, kFrames, false},
    {Codec::H265, Level::NoLoopFilter, kFrames, true},
    {Codec::H265, Level::HalfPictures, kFrames / 2, true},
    {Codec::H265, Level::NoNonReference, kFrames / 2, true},
    {Codec::H265, Level::CutGroups, kFrames, true},
    // the decoder deblocks only the instantaneous refresh, not the later key frame
    {Codec::H265, Level::KeyFramesOnly, 2, true},
};

// A camera-like stream: the tests' own fixtures use the fastest encoder
// settings, which turn the deblocking off.
std::vector<AccessUnit> cameraStream(Codec codec) {
    static QTemporaryDir dir;
    const QString path =
        dir.filePath(codec == Codec::H265 ? QStringLiteral("camera.h265") : QStringLiteral("camera.h264"));
    if (!QFile::exists(path)) {
        QStringList args{QStringLiteral("-hide_banner"),
                         QStringLiteral("-loglevel"),
                         QStringLiteral("error"),
                         QStringLiteral("-nostdin"),
                         QStringLiteral("-y"),
                         QStringLiteral("-f"),
                         QStringLiteral("lavfi"),
                         QStringLiteral("-i"),
                         QStringLiteral("testsrc2=size=%1x%2:rate=25").arg(kWidth).arg(kHeight),
                         QStringLiteral("-frames:v"),
                         QString::number(kFrames),
                         QStringLiteral("-pix_fmt"),
                         QStringLiteral("yuv420p"),
                         QStringLiteral("-b:v"),
                         QStringLiteral("300k")};
        if (codec == Codec::H265)
            args << QStringLiteral("-c:v") << QStringLiteral("libx265") << QStringLiteral("-preset")
                 << QStringLiteral("superfast") << QStringLiteral("-x265-params")
                 << QStringLiteral("keyint=10:min-keyint=10:bframes=0:scenecut=0:repeat-headers=1:log-level=error")
                 << QStringLiteral("-f") << QStringLiteral("hevc");
        else
            args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
                 << QStringLiteral("veryfast") << QStringLiteral("-bf") << QStringLiteral("0")
                 << QStringLiteral("-x264-params")
                 << QStringLiteral("keyint=10:min-keyint=10:scenecut=0:repeat-headers=1") << QStringLiteral("-f")
                 << QStringLiteral("h264");
        QString error;
        if (!runTool(QStringLiteral("ffmpeg"), args << path, &error)) {
            ADD_FAILURE() << error.toStdString();
            return {};
        }
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return splitAccessUnits(f.readAll(), codec, kWidth, kHeight);
}

std::string caseName(const testing::TestParamInfo<LevelCase>& info) {
    static const char* const names[] = {"",          "Full",         "NoLoopFilter", "HalfPictures", "NoNonReference",
                                        "CutGroups", "KeyFramesOnly"};
    return std::string(info.param.codec == Codec::H265 ? "H265_" : "H264_") + names[int(info.param.level)];
}

// Steps a buffer down to the level with late frames on its clock (far
// behind ones for key frames only, which late frames alone never reach).
void stepDownTo(VideoBuffer& buffer, qint64& now, Level level) {
    for (int i = 0; i < 8 && buffer.decodeLevel() != level; ++i) {
        now += 1000;
        buffer.admitFrame(false, level == Level::KeyFramesOnly ? 1000 : 200);
    }
}

// Decodes the units as a receive thread does, caught up (the level stays):
// the picture of each unit, null where none came out.
std::vector<QImage> decodeAll(VideoBuffer& buffer, const std::vector<AccessUnit>& units, int* refused) {
    std::vector<QImage> pictures;
    for (const AccessUnit& unit : units) {
        if (!buffer.admitFrame(unit.key, 0)) {
            ++*refused;
            pictures.emplace_back();
            continue;
        }
        std::unique_ptr<EncodedFrame> frame(EncodedFrame::create(unit.bytes.constData(), unit.bytes.size()));
        pictures.push_back(buffer.decodeFrame(frame.get()).copy());
    }
    return pictures;
}

class VideoBufferLevelTest : public testing::TestWithParam<LevelCase> {};

}  // namespace

TEST_P(VideoBufferLevelTest, ShowsWholePicturesOfItsShare) {
    const LevelCase c = GetParam();
    const bool h265 = c.codec == Codec::H265;
    const std::vector<AccessUnit> units = cameraStream(c.codec);
    ASSERT_EQ(int(units.size()), kFrames);

    DecodeLevelBoard board;
    qint64 fullNow = 0;
    VideoBuffer full(
        h265, QByteArray(), nullptr, [&fullNow] { return fullNow; }, &board);
    int fullRefused = 0;
    const std::vector<QImage> reference = decodeAll(full, units, &fullRefused);
    for (int i = 0; i < kFrames; ++i) ASSERT_FALSE(reference[std::size_t(i)].isNull()) << "full decode, frame " << i;

    MessageCapture log;
    qint64 now = 0;
    VideoBuffer buffer(
        h265, QByteArray(), nullptr, [&now] { return now; }, &board);
    stepDownTo(buffer, now, c.level);
    ASSERT_EQ(int(buffer.decodeLevel()), int(c.level));
    int refused = 0;
    const std::vector<QImage> pictures = decodeAll(buffer, units, &refused);
    EXPECT_EQ(int(buffer.decodeLevel()), int(c.level)) << "the level moved while caught up on a still clock";

    int shown = 0;
    bool differ = false;
    for (int i = 0; i < kFrames; ++i) {
        const QImage& picture = pictures[std::size_t(i)];
        if (picture.isNull()) continue;
        ++shown;
        ASSERT_EQ(picture.size(), QSize(kWidth, kHeight)) << "frame " << i;
        if (!(picture == reference[std::size_t(i)])) differ = true;
    }
    // The stream's first picture, an instantaneous refresh, is decoded whole at every level.
    EXPECT_TRUE(pictures.front() == reference.front());
    EXPECT_EQ(shown, c.pictures);
    EXPECT_EQ(differ, c.someDifferFromFull);
    EXPECT_EQ(refused, c.level == Level::KeyFramesOnly ? kFrames - 2 : 0);
    EXPECT_EQ(log.count(QStringLiteral("Error while decoding frame")), 0)
        << log.messages().join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Levels, VideoBufferLevelTest, testing::ValuesIn(kCases), caseName);

// Two shown streams, one that keeps up and one that lags: both decode at the
// lagging one's level, so that neither plays every picture while the other
// starves. Left at key frames only, the one that kept up decodes again from
// its next key frame, never from a picture that refers to one it left out.
TEST(VideoBufferBoard, StreamsShareTheLevelOfTheOneThatLagsMost) {
    const std::vector<AccessUnit> units = cameraStream(Codec::H264);
    ASSERT_EQ(int(units.size()), kFrames);
    qint64 now = 0;
    const auto clock = [&now] { return now; };
    DecodeLevelBoard board(clock);
    auto lagging = std::make_unique<VideoBuffer>(false, QByteArray(), nullptr, clock, &board);
    VideoBuffer keepingUp(false, QByteArray(), nullptr, clock, &board);

    stepDownTo(*lagging, now, Level::HalfPictures);
    int refused = 0;
    std::vector<QImage> pictures =
        decodeAll(keepingUp, std::vector<AccessUnit>(units.begin(), units.begin() + 4), &refused);
    EXPECT_EQ(int(keepingUp.decodeLevel()), int(Level::HalfPictures));
    EXPECT_EQ(std::count_if(pictures.begin(), pictures.end(), [](const QImage& p) { return !p.isNull(); }), 2);

    // The lagging one at key frames only, then gone (its tile hidden).
    stepDownTo(*lagging, now, Level::KeyFramesOnly);
    EXPECT_FALSE(keepingUp.admitFrame(false, 0));
    lagging->setShowVideo(false);
    EXPECT_FALSE(keepingUp.admitFrame(false, 0)) << "decoding resumed without a key frame";
    EXPECT_TRUE(keepingUp.admitFrame(true, 0));
    EXPECT_EQ(int(keepingUp.decodeLevel()), int(Level::Full));
    EXPECT_TRUE(keepingUp.admitFrame(false, 0));
    lagging.reset();
    EXPECT_EQ(int(board.highest()), int(Level::Full));

    // A lagging stream whose camera then falls silent stops counting.
    VideoBuffer silent(false, QByteArray(), nullptr, clock, &board);
    stepDownTo(silent, now, Level::HalfPictures);
    EXPECT_EQ(int(board.highest()), int(Level::HalfPictures));
    now += DecodeLevelBoard::kStaleMs - 1;
    EXPECT_EQ(int(board.highest()), int(Level::HalfPictures));
    now += 1;
    EXPECT_EQ(int(board.highest()), int(Level::Full));
}

// A hidden tile's stream lets its decoder and pictures go; decoding again
// from the next key frame gives the same pictures as a decoder that never
// stopped, at the same size.
TEST(VideoBufferRelease, DecodesAfreshFromTheNextKeyFrame) {
    const std::vector<AccessUnit> units = cameraStream(Codec::H265);
    ASSERT_EQ(int(units.size()), kFrames);
    ASSERT_TRUE(units[10].key);
    DecodeLevelBoard board;
    VideoBuffer full(true, QByteArray(), nullptr, {}, &board);
    full.setVideoFrameSize(320, 180);
    int refused = 0;
    const std::vector<QImage> reference = decodeAll(full, units, &refused);

    VideoBuffer buffer(true, QByteArray(), nullptr, {}, &board);
    buffer.setVideoFrameSize(320, 180);
    decodeAll(buffer, std::vector<AccessUnit>(units.begin(), units.begin() + 5), &refused);
    buffer.releaseDecoder();
    const std::vector<QImage> again =
        decodeAll(buffer, std::vector<AccessUnit>(units.begin() + 10, units.end()), &refused);
    for (int i = 0; i < 10; ++i) {
        ASSERT_FALSE(again[std::size_t(i)].isNull()) << "frame " << 10 + i;
        EXPECT_EQ(again[std::size_t(i)].size(), QSize(320, 180));
        EXPECT_TRUE(again[std::size_t(i)] == reference[std::size_t(10 + i)]) << "frame " << 10 + i;
    }
}

// Cutting groups: a frame that comes late is refused with the rest of its
// group, whatever the lag of those after it; the next key frame is decoded
// however late, and so are the frames that keep up. Every frame decoded is
// shown, as the picture a decode at that level without cuts gives for it:
// also where the key frame after a cut is a clean random access picture
// (the H.265 streams), at which the decoder starts anew.
TEST(VideoBufferCut, LeavesOutTheRestOfAGroupFromALateFrame) {
    for (const Codec codec : {Codec::H264, Codec::H265}) {
        SCOPED_TRACE(codec == Codec::H265 ? "H.265" : "H.264");
        const std::vector<AccessUnit> units = cameraStream(codec);
        ASSERT_EQ(int(units.size()), kFrames);
        ASSERT_TRUE(units[0].key && units[10].key);
        // The lag of each frame, and whether it is decoded.
        const qint64 late = DecodeGovernor::Rules().cutMs;
        const struct {
            qint64 lagMs;
            bool admitted;
        } frames[kFrames] = {
            {0, true},
            {20, true},
            {late - 1, true},
            {0, true},
            {late, false},  // the group ends
            {0, false},
            {0, false},
            {0, false},
            {0, false},
            {late * 3, false},
            // a late key frame starts the next group
            {late, true},
            {10, true},
            {0, true},
            {late + 1, false},
            {0, false},
            {0, false},
            {0, false},
            {0, false},
            {0, false},
            {0, false},
        };

        DecodeLevelBoard board;
        qint64 uncutNow = 0;
        VideoBuffer uncut(
            codec == Codec::H265, QByteArray(), nullptr, [&uncutNow] { return uncutNow; }, &board);
        stepDownTo(uncut, uncutNow, Level::CutGroups);
        int refused = 0;
        const std::vector<QImage> reference = decodeAll(uncut, units, &refused);
        board.remove(&uncut);

        MessageCapture log;
        qint64 now = 0;
        VideoBuffer buffer(
            codec == Codec::H265, QByteArray(), nullptr, [&now] { return now; }, &board);
        stepDownTo(buffer, now, Level::CutGroups);
        for (int i = 0; i < kFrames; ++i) {
            const AccessUnit& unit = units[std::size_t(i)];
            ASSERT_EQ(buffer.admitFrame(unit.key, frames[i].lagMs), frames[i].admitted) << "frame " << i;
            ASSERT_EQ(int(buffer.decodeLevel()), int(Level::CutGroups)) << "frame " << i;
            if (!frames[i].admitted) continue;
            std::unique_ptr<EncodedFrame> frame(EncodedFrame::create(unit.bytes.constData(), unit.bytes.size()));
            const QImage picture = buffer.decodeFrame(frame.get());
            ASSERT_FALSE(picture.isNull()) << "frame " << i;
            EXPECT_TRUE(picture == reference[std::size_t(i)]) << "frame " << i;
        }
        EXPECT_EQ(log.count(QStringLiteral("Error while decoding frame")), 0)
            << log.messages().join(QLatin1Char('\n')).toStdString();
    }
}

// The preferred stream keeps full level while another lags, and the others
// go one level below it once it lags itself.
TEST(VideoBufferBoard, PreferredStreamKeepsItsOwnLevel) {
    qint64 now = 0;
    const auto clock = [&now] { return now; };
    DecodeLevelBoard board(clock);
    VideoBuffer preferred(false, QByteArray(), nullptr, clock, &board);
    VideoBuffer lagging(false, QByteArray(), nullptr, clock, &board);
    VideoBuffer other(false, QByteArray(), nullptr, clock, &board);
    preferred.setPreferred(true);

    stepDownTo(lagging, now, Level::HalfPictures);
    EXPECT_TRUE(preferred.admitFrame(false, 0));
    EXPECT_EQ(int(preferred.decodeLevel()), int(Level::Full));
    EXPECT_TRUE(other.admitFrame(false, 0));
    EXPECT_EQ(int(other.decodeLevel()), int(Level::HalfPictures));

    board.remove(&lagging);
    stepDownTo(preferred, now, Level::NoLoopFilter);
    EXPECT_TRUE(other.admitFrame(false, 0));
    EXPECT_EQ(int(other.decodeLevel()), int(Level::HalfPictures));

    preferred.setPreferred(false);
    EXPECT_TRUE(preferred.admitFrame(false, 0));
    EXPECT_TRUE(other.admitFrame(false, 0));
    EXPECT_EQ(int(other.decodeLevel()), int(Level::NoLoopFilter)) << "an ordinary stream pushes to its own level";
}

// Cutting groups, a stream that keeps up decodes no more of a group than a
// little over the lowest share another stream decoded of its last group
// before falling late, so that the processor it leaves goes to the one
// that falls behind.
TEST(VideoBufferCut, NoStreamTakesFarMoreOfItsGroupsThanTheOneThatGetsLeast) {
    qint64 now = 0;
    const auto clock = [&now] { return now; };
    DecodeLevelBoard board(clock);
    VideoBuffer slow(false, QByteArray(), nullptr, clock, &board);
    VideoBuffer fast(false, QByteArray(), nullptr, clock, &board);
    constexpr int kGroup = 50;
    const qint64 late = DecodeGovernor::Rules().cutMs;
    // A group from its key frame (or from its frame from on), its frames late
    // from lateFrom on; the frames admitted. The clock stands still: nobody
    // climbs.
    const auto group = [&](VideoBuffer& buffer, int lateFrom, int from = 0) {
        int admitted = 0;
        for (int i = from; i < kGroup; ++i) admitted += buffer.admitFrame(i == 0, i >= lateFrom ? late : 0) ? 1 : 0;
        return admitted;
    };
    for (VideoBuffer* b : {&slow, &fast}) {
        stepDownTo(*b, now, Level::CutGroups);
        EXPECT_EQ(group(*b, kGroup), kGroup) << "a stream that keeps up decodes its whole group";
    }
    EXPECT_EQ(group(slow, 10), 10);
    slow.admitFrame(true, 0);  // its next group: a fifth of the last one decoded
    EXPECT_DOUBLE_EQ(board.lowestGroupShare(&fast), 0.2);

    const int fair = int(std::ceil(0.2 * VideoBuffer::kFairShareFactor * kGroup + VideoBuffer::kFairShareFrames));
    EXPECT_EQ(group(fast, kGroup), fair);
    EXPECT_EQ(int(fast.decodeLevel()), int(Level::CutGroups));
    EXPECT_DOUBLE_EQ(board.lowestGroupShare(&slow), 1.0) << "whole groups report no share";
    fast.admitFrame(true, 0);
    EXPECT_DOUBLE_EQ(board.lowestGroupShare(&slow), 1.0)
        << "a group held to its share says nothing of what the processor gave it";
    // The slow one, decoding less than that, is held back by nobody.
    EXPECT_EQ(group(slow, 20, 1), 19);
}

// A group that began behind tells nothing of the processor: the camera's
// group sent at once to a new viewer, or a group whose key frame came late,
// falls late from the backlog. Its share, a few frames, would hold every
// other stream to a few frames a group for as long as it stands.
TEST(VideoBufferCut, AGroupThatBeganBehindReportsNoShare) {
    constexpr int kGroup = 50;
    const qint64 late = DecodeGovernor::Rules().cutMs;
    const qint64 behind = DecodeGovernor::Rules().behindMs;
    struct Case {
        const char* name;
        int groupsBefore;  // whole groups on time before the one measured
        qint64 keyLag;     // the measured group's key frame
        double share;      // what the others are held to after it
    };
    const Case cases[] = {
        {"the stream's first group", 0, 0, 1.0},
        {"a group whose key frame came late", 1, late, 1.0},
        {"a group whose key frame came behind", 1, behind, 1.0},
        {"a group whose key frame came a little late", 1, behind - 1, 0.02},
        {"a group that began on time", 1, 0, 0.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = 0;
        const auto clock = [&now] { return now; };
        DecodeLevelBoard board(clock);
        VideoBuffer stream(false, QByteArray(), nullptr, clock, &board);
        stepDownTo(stream, now, Level::CutGroups);
        for (int g = 0; g < c.groupsBefore; ++g)
            for (int i = 0; i < kGroup; ++i) stream.admitFrame(i == 0, 0);
        // Late from its second frame on: its key frame alone decoded.
        for (int i = 0; i < kGroup; ++i) stream.admitFrame(i == 0, i == 0 ? c.keyLag : late);
        stream.admitFrame(true, 0);
        EXPECT_DOUBLE_EQ(board.lowestGroupShare(nullptr), c.share);
    }
}
