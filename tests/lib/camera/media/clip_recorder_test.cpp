// The clip recorder against ffprobe and ffmpeg's own decoder: real H.264 and
// H.265 streams and sound go in, and the file that comes out must name its
// streams, last as long as what was sent, decode from the first to the last
// frame with rising timestamps, and stay playable when the recording program
// is killed or its disk fills up.

#include "camera/media/clip_recorder.h"
#include "camera/media/audio_device.h"
#include "camera/media/audio_frame.h"
#include "camera/media/clip_input.h"
#include "camera/media/clip_tap.h"
#include "camera/media/clip_writer.h"
#include "camera/media/frame_info.h"
#include "camera/media/frame_sink.h"
#include "camera/media/sound_sink.h"
#include "camera/media/video_buffer.h"
#include "lib/camera/media/support/media_fixtures.h"
#include "support/temp_work_dir.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QtMath>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>

using namespace media_test;

// Readable failures for the tools' output.
void PrintTo(const QString& text, std::ostream* os);
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// What the writer takes from a clip input, seen from the tests.
struct ClipInputProbe {
    static void open(ClipInput& input) { input.open(-1, QString(), 8000); }
    // The video items queued, in order, each as its first two bytes and
    // whether it carries the drop mark; the input is shut down.
    static std::vector<std::pair<QByteArray, bool>> takeVideo(ClipInput& input) {
        input.shutdown();
        std::vector<std::pair<QByteArray, bool>> taken;
        ClipInput::Item item;
        while (input.take(item))
            if (item.kind == ClipInput::Item::Kind::Video) taken.emplace_back(item.bytes.left(2), item.afterDrop);
        return taken;
    }
};

namespace {

constexpr qint64 kFrameUs = 40000;  // the test streams run at 25 frames per second
constexpr int kRate = 8000;
constexpr qint64 kBaseUs = 1700000000LL * 1000000;

// A new file for a clip, opened as the program opens one: never through a
// link, never over an existing file.
int newFile(const QString& path) {
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// How many of this process's descriptors lead to target (a canonical
// path, the file there now or removed since).
int descriptorsOn(const QString& target) {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return -1;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const QString link = QFile::symLinkTarget(QString("/proc/self/fd/") + e->d_name);
        if (link == target || link == target + " (deleted)") ++count;
    }
    ::closedir(dir);
    return count;
}

QString tool(const QString& program, const QStringList& args, int* exitCode = nullptr, QString* errors = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (errors) *errors = QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString probe(const QString& file, const QStringList& args) {
    return tool("ffprobe", QStringList{"-v", "error"} + args + QStringList{"-of", "csv=p=0", file});
}

double durationOf(const QString& file, const char* stream) {
    return probe(file, {"-select_streams", stream, "-show_entries", "stream=duration"}).toDouble();
}

int decodedFrames(const QString& file) {
    return probe(file, {"-count_frames", "-select_streams", "v", "-show_entries", "stream=nb_read_frames"}).toInt();
}

std::vector<double> videoPacketTimes(const QString& file) {
    std::vector<double> times;
    for (const QString& line :
         probe(file, {"-select_streams", "v", "-show_entries", "packet=pts_time"}).split('\n', Qt::SkipEmptyParts))
        times.push_back(line.toDouble());
    return times;
}

// ffmpeg decodes the whole file, every stream, and finds nothing wrong.
void expectDecodesCleanly(const QString& file) {
    int exitCode = -1;
    QString errors;
    tool("ffmpeg", {"-v", "error", "-i", file, "-f", "null", "-"}, &exitCode, &errors);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(errors.isEmpty()) << qPrintable(errors);
}

// 40 ms of a 440 Hz tone, starting at sample `first`.
QByteArray tone(qint64 first) {
    QByteArray pcm(int(kRate * kFrameUs / 1000000) * 2, Qt::Uninitialized);
    auto* s = reinterpret_cast<int16_t*>(pcm.data());
    for (int i = 0; i < pcm.size() / 2; ++i) s[i] = int16_t(8000 * qSin(2 * M_PI * 440 * double(first + i) / kRate));
    return pcm;
}

// How the camera stamps its frames: to the microsecond, in whole seconds
// (many frames share a time), or to the microsecond with the clock set anew
// at the 26th frame: an hour ahead (the picture telling first, or the
// sound), an hour back, standing still from there on, or from 1970 (a clock
// not set yet) to now, the sound telling first.
enum class Clock { Fine, WholeSeconds, JumpsAhead, JumpsAheadSoundFirst, JumpsBack, StandsStill, SetFrom1970 };

constexpr int kJumpAt = 25;

struct Case {
    const char* name;
    Codec codec;
    int firstSent;  // units before this one are not sent: a recording that starts inside a group
    bool sound;
    Clock clock;
    qint64 paceUs;    // between two frames
    int frames = 50;  // sent, the test stream over and over
};

// Posts units [from, to) (the stream repeated) with their sound; capture
// times continue from `index0`.
void postUnits(ClipInput& input, const std::vector<AccessUnit>& units, int from, int to, bool h265, bool sound,
               Clock clock, qint64 index0 = 0, qint64 paceUs = kFrameUs) {
    constexpr qint64 kHourUs = 3600LL * 1000000;
    for (int i = from; i < to; ++i) {
        const qint64 n = index0 + i;
        qint64 timeUs = kBaseUs + n * paceUs;
        if (clock == Clock::WholeSeconds) timeUs -= timeUs % 1000000;
        if (clock == Clock::SetFrom1970 && i < kJumpAt) timeUs -= kBaseUs;
        if (i >= kJumpAt) {
            if (clock == Clock::JumpsAhead || clock == Clock::JumpsAheadSoundFirst) timeUs += kHourUs;
            if (clock == Clock::JumpsBack) timeUs -= kHourUs;
            if (clock == Clock::StandsStill) timeUs = kBaseUs + (index0 + kJumpAt) * paceUs;
        }
        const AccessUnit& u = units[std::size_t(i) % units.size()];
        const QByteArray pcm = sound ? tone(n * kRate * paceUs / 1000000) : QByteArray();
        const bool soundFirst = clock == Clock::JumpsAheadSoundFirst || clock == Clock::SetFrom1970;
        if (sound && soundFirst) input.postAudio(pcm, kRate, timeUs);
        input.postVideo(u.bytes.constData(), u.bytes.size(), u.key, h265, timeUs);
        if (sound && !soundFirst) input.postAudio(pcm, kRate, timeUs);
    }
}

class ClipRecorderStreams : public ::testing::TestWithParam<Case> {};

TEST_P(ClipRecorderStreams, FileHoldsWhatWasSent) {
    const Case c = GetParam();
    const bool h265 = c.codec == Codec::H265;
    const std::vector<AccessUnit> units = loadStream(c.codec, 320, 240, 50);
    ASSERT_EQ(units.size(), 50u);
    TempWorkDir dir;
    const QString file = dir.file("clip.mp4");

    ClipRecorder recorder;
    QSignalSpy finished(&recorder, &ClipRecorder::finished);
    QSignalSpy failed(&recorder, &ClipRecorder::failed);
    ASSERT_TRUE(recorder.start(newFile(file), file, kRate));
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_FALSE(recorder.start(newFile(dir.file("other.mp4")), dir.file("other.mp4"), kRate));
    postUnits(*recorder.input(), units, c.firstSent, c.frames, h265, c.sound, c.clock, 0, c.paceUs);
    recorder.stop();
    EXPECT_FALSE(recorder.isRecording());
    ASSERT_TRUE(waitFor([&] { return finished.size() == 1; }));
    EXPECT_EQ(failed.size(), 0);
    EXPECT_EQ(finished[0][0].toString(), file);
    EXPECT_EQ(finished[0][2].toInt(), int(ClipError::None));

    // The video starts at the first key frame sent (one every 10 frames).
    int first = c.firstSent;
    while (!units[std::size_t(first)].key) ++first;
    const int recorded = c.frames - first;
    const double seconds = recorded * c.paceUs / 1e6;

    EXPECT_EQ(probe(file, {"-show_entries", "stream=codec_type,codec_name,width,height"}),
              QString("%1,video,320,240\naac,audio").arg(h265 ? "hevc" : "h264"));
    EXPECT_EQ(probe(file, {"-select_streams", "a", "-show_entries", "stream=sample_rate,channels"}),
              QString("%1,1").arg(kRate));
    EXPECT_EQ(decodedFrames(file), recorded);
    expectDecodesCleanly(file);
    EXPECT_NEAR(finished[0][1].toLongLong(), seconds * 1000, 2);
    EXPECT_NEAR(durationOf(file, "v"), seconds, 0.05);
    EXPECT_NEAR(durationOf(file, "a"), durationOf(file, "v"), 0.2);

    const std::vector<double> times = videoPacketTimes(file);
    ASSERT_EQ(int(times.size()), recorded);
    EXPECT_DOUBLE_EQ(times.front(), 0.0);
    // Evenly paced, however the camera stamped them.
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR(times[i] - times[i - 1], c.paceUs / 1e6, 0.002) << "packet " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ClipRecorderStreams,
    ::testing::Values(
        Case{"H264", Codec::H264, 0, true, Clock::Fine, kFrameUs},
        Case{"H265", Codec::H265, 0, true, Clock::Fine, kFrameUs},
        Case{"H264StartsInsideGroup", Codec::H264, 3, true, Clock::Fine, kFrameUs},
        Case{"H265NoSound", Codec::H265, 0, false, Clock::Fine, kFrameUs},
        Case{"H264WholeSeconds", Codec::H264, 0, true, Clock::WholeSeconds, kFrameUs},
        Case{"H264WholeSecondsFifteenPerSecond", Codec::H264, 0, true, Clock::WholeSeconds, 66667},
        // The first key frame (the 11th) comes late in its second.
        Case{"H265WholeSecondsStartsInsideASecond", Codec::H265, 3, true, Clock::WholeSeconds, 66667},
        Case{"H264ClockJumpsAhead", Codec::H264, 0, true, Clock::JumpsAhead, kFrameUs},
        Case{"H264ClockJumpsAheadSoundFirst", Codec::H264, 0, true, Clock::JumpsAheadSoundFirst, kFrameUs},
        Case{"H265ClockSetFrom1970", Codec::H265, 0, true, Clock::SetFrom1970, kFrameUs},
        // Stopped 0.6 s into a second: its frames go out at the pace before.
        Case{"H264WholeSecondsStoppedInsideASecond", Codec::H264, 0, true, Clock::WholeSeconds, kFrameUs, 65},
        // More frames after the jump than a capture time holds.
        Case{"H264ClockJumpsBack", Codec::H264, 0, true, Clock::JumpsBack, kFrameUs, 200},
        // 20 s on one capture time, at 15 frames a second.
        Case{"H264ClockStandsStill", Codec::H264, 0, true, Clock::StandsStill, 66667, 325},
        Case{"H265ClockStandsStillNoSound", Codec::H265, 0, false, Clock::StandsStill, kFrameUs, 525}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Streams whose frame header does not tell key frames: the NAL unit headers
// do, whatever comes before the picture (parameter sets, SEI, delimiters).
TEST(ClipInput, KeyFramesAreReadFromTheNalUnits) {
    for (Codec codec : {Codec::H264, Codec::H265}) {
        const std::vector<AccessUnit> units = loadStream(codec, 320, 240, 25);
        ASSERT_EQ(units.size(), 25u);
        for (std::size_t i = 0; i < units.size(); ++i) {
            const QByteArray& b = units[i].bytes;
            EXPECT_EQ(ClipInput::isKeyFrame(b.constData(), b.size(), codec == Codec::H265), units[i].key)
                << (codec == Codec::H265 ? "H.265" : "H.264") << " unit " << i;
        }
    }
    // A start code with nothing after it, and no start code at all.
    EXPECT_FALSE(ClipInput::isKeyFrame("\0\0\1", 3, false));
    EXPECT_FALSE(ClipInput::isKeyFrame("\x65\x88", 2, false));
}

// A writer that falls behind loses frames past the queue's bound: the frame
// after the loss carries the mark, so that the picture goes on at the first
// key frame after it, not at one queued before (whose followers would then
// be written without the frame they refer to).
TEST(ClipInput, AFrameDroppedPastTheBoundMarksTheFrameAfterIt) {
    ClipInput input;
    ClipInputProbe::open(input);
    const auto video = [&](const QByteArray& bytes, bool key) {
        input.postVideo(bytes.constData(), bytes.size(), key, false, 0);
    };
    const QByteArray big(22 << 20, 'x');  // three of them do not fit
    video("K1", true);
    video("P1" + big, false);
    video("P2" + big, false);
    video("P3" + big, false);  // dropped
    input.postAudio(QByteArray(640, '\0'), 8000, 0);
    video("P4", false);
    video("K2", true);
    video("P5", false);
    const std::vector<std::pair<QByteArray, bool>> expected{{"K1", false}, {"P1", false}, {"P2", false},
                                                            {"P4", true},  {"K2", false}, {"P5", false}};
    EXPECT_EQ(ClipInputProbe::takeVideo(input), expected);
}

double meanVolumeDb(const QString& file) {
    QString errors;
    tool("ffmpeg", {"-i", file, "-map", "0:a", "-af", "volumedetect", "-f", "null", "-"}, nullptr, &errors);
    const int at = errors.indexOf("mean_volume: ");
    return at < 0 ? -1000 : errors.mid(at + 13).section(' ', 0, 0).toDouble();
}

// What a session's stream hands a recording, through its tap: every plain
// frame the frame sink takes, also while the tile is hidden (nothing is
// decoded then), and the sound its decoder makes for the speaker (the
// ThroughTek decoder deciphers it first; the NESK one gets it plain).
// Records 2 s of units through a session's tap: frames through a frame
// sink (hidden from the 16th to the 35th), a tone through a sound sink.
void recordThroughTap(const std::vector<AccessUnit>& units, bool nesk) {
    TempWorkDir dir;
    const QString file = dir.file("tap.mp4");
    ClipRecorder recorder;
    QSignalSpy finished(&recorder, &ClipRecorder::finished);
    auto tap = std::make_shared<ClipTap>();
    VideoBuffer buffer(false, QByteArray());
    buffer.setClipTap(tap);
    FrameSink sink;
    sink.attach(&buffer);
    const QByteArray key = randomBytes(32);
    SoundFormat format;
    format.sampleRate = kRate;
    SoundSink sound(QStringLiteral("camera-1"), format, key, tap, AudioDevice::Output::None);
    ASSERT_TRUE(sound.start());

    ASSERT_TRUE(recorder.start(newFile(file), file, kRate));
    tap->setInput(recorder.input());
    FrameInfo info;
    for (int i = 0; i < 50; ++i) {
        buffer.setShowVideo(i < 15 || i >= 35);
        // The cameras stamp whole seconds, the sound as the picture.
        const quint32 second = 1700000000 + quint32(i * kFrameUs / 1000000);
        ReceivedVideoFrame f;
        f.data = reinterpret_cast<const uint8_t*>(units[std::size_t(i)].bytes.constData());
        f.size = units[std::size_t(i)].bytes.size();
        f.keyFrame = units[std::size_t(i)].key;
        f.timestamp = second;
        sink.video(f);
        while (!buffer.takeFrame(info).isNull()) {
        }
        const QByteArray pcm = tone(i * kRate * kFrameUs / 1000000);
        if (nesk)
            sound.post(AudioFrame(pcm, AudioFrame::kCodecPcm, second));
        else
            sound.post(AudioFrame(encryptWhole(pcm, key, randomBytes(8)), AudioFrame::kCodecPcm, second,
                                  AudioFrame::Cipher::Audio));
        // The sound comes with its picture, as it does from a camera.
        ASSERT_TRUE(waitFor([&] { return sound.queuedFrames() == 0; }, 5000));
    }
    recorder.stop();
    ASSERT_TRUE(waitFor([&] { return finished.size() == 1; }));
    tap->setInput(nullptr);
    sound.stop();

    EXPECT_EQ(decodedFrames(file), 50);
    EXPECT_NEAR(durationOf(file, "v"), 2.0, 0.05);
    expectDecodesCleanly(file);
    // The tone, not the silence that stands in for missing sound.
    EXPECT_GT(meanVolumeDb(file), -30.0);
}

TEST(ClipTap, TheClipGetsEveryFrameShownOrHiddenAndTheDecodedSound) {
    const std::vector<AccessUnit> units = loadStream(Codec::H264, 320, 240, 50);
    ASSERT_EQ(units.size(), 50u);
    for (bool nesk : {false, true}) {
        SCOPED_TRACE(nesk ? "NESK" : "ThroughTek");
        recordThroughTap(units, nesk);
    }
}

// The camera changes its picture size (another quality chosen) during a
// recording: the frames after the change carry their own parameter sets and
// the whole clip still decodes.
TEST(ClipRecorder, APictureSizeChangeDuringTheClipStillDecodes) {
    for (Codec codec : {Codec::H264, Codec::H265}) {
        SCOPED_TRACE(codec == Codec::H265 ? "H.265" : "H.264");
        const std::vector<AccessUnit> hd = loadStream(codec, 640, 360, 20);
        const std::vector<AccessUnit> sd = loadStream(codec, 320, 240, 20);
        ASSERT_EQ(hd.size(), 20u);
        ASSERT_EQ(sd.size(), 20u);
        TempWorkDir dir;
        const QString file = dir.file("sizes.mp4");
        ClipRecorder recorder;
        QSignalSpy finished(&recorder, &ClipRecorder::finished);
        ASSERT_TRUE(recorder.start(newFile(file), file, kRate));
        const bool h265 = codec == Codec::H265;
        postUnits(*recorder.input(), hd, 0, 20, h265, true, Clock::Fine, 0);
        postUnits(*recorder.input(), sd, 0, 20, h265, true, Clock::Fine, 20);
        recorder.stop();
        ASSERT_TRUE(waitFor([&] { return finished.size() == 1; }));
        EXPECT_EQ(finished[0][2].toInt(), int(ClipError::None));
        EXPECT_EQ(decodedFrames(file), 40);
        EXPECT_NEAR(durationOf(file, "v"), 1.6, 0.05);
        expectDecodesCleanly(file);
    }
}

// Counts the log lines that contain a text, from any thread.
class LogCounter {
public:
    explicit LogCounter(const char* text) {
        text_ = text;
        count_ = 0;
        previous_ = qInstallMessageHandler(&LogCounter::handle);
    }
    ~LogCounter() { qInstallMessageHandler(previous_); }
    int count() const { return count_; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message.contains(QLatin1String(text_))) ++count_;
        previous_(type, context, message);
    }
    static inline const char* text_ = nullptr;
    static inline std::atomic<int> count_{0};
    static inline QtMessageHandler previous_ = nullptr;
};

// The camera switches from H.264 to H.265 during a clip: the clip ends
// whole before the switch, with its own code and one log line.
TEST(ClipRecorder, ACodecChangeEndsTheClipWhole) {
    const std::vector<AccessUnit> h264 = loadStream(Codec::H264, 320, 240, 20);
    const std::vector<AccessUnit> h265 = loadStream(Codec::H265, 320, 240, 20);
    ASSERT_EQ(h264.size(), 20u);
    ASSERT_EQ(h265.size(), 20u);
    TempWorkDir dir;
    const QString file = dir.file("codec.mp4");
    LogCounter said("changed its codec");
    ClipRecorder recorder;
    QSignalSpy failed(&recorder, &ClipRecorder::failed);
    QSignalSpy finished(&recorder, &ClipRecorder::finished);
    ASSERT_TRUE(recorder.start(newFile(file), file, kRate));
    postUnits(*recorder.input(), h264, 0, 20, false, true, Clock::Fine, 0);
    postUnits(*recorder.input(), h265, 0, 20, true, true, Clock::Fine, 20);
    ASSERT_TRUE(waitFor([&] { return finished.size() == 1; }));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0][0].toInt(), int(ClipError::CodecChanged));
    EXPECT_EQ(finished[0][2].toInt(), int(ClipError::CodecChanged));
    EXPECT_NEAR(finished[0][1].toLongLong(), 800, 2);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(said.count(), 1);
    EXPECT_EQ(probe(file, {"-show_entries", "stream=codec_type,codec_name"}), "h264,video\naac,audio");
    EXPECT_EQ(decodedFrames(file), 20);
    EXPECT_NEAR(durationOf(file, "v"), 0.8, 0.05);
    EXPECT_NEAR(durationOf(file, "a"), 0.8, 0.2);
    expectDecodesCleanly(file);
    recorder.stop();  // nothing runs any more: no second word
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.size(), 1);
}

// A file made by name: a folder that cannot be written, a link planted at
// the name (dangling or to another file) or an earlier file there. The
// recording ends at once with its own code; nothing is followed, truncated
// or left behind. An empty file reserved under the name is recorded into.
TEST(ClipRecorder, FileMadeByNameIsNeverTakenThroughALinkOrOverAFile) {
    const std::vector<AccessUnit> units = loadStream(Codec::H264, 320, 240, 10);
    TempWorkDir dir;
    QFile plain(dir.file("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("earlier");
    plain.close();
    ASSERT_TRUE(QFile::link(dir.file("plain"), dir.file("link.mp4")));
    ASSERT_TRUE(QFile::link(dir.file("nowhere"), dir.file("dangling.mp4")));
    QFile reserved(dir.file("reserved.mp4"));
    ASSERT_TRUE(reserved.open(QIODevice::WriteOnly));
    reserved.close();
    struct Row {
        const char* name;
        bool records;
    };
    for (const Row& row : {Row{"missing/clip.mp4", false}, Row{"plain/clip.mp4", false}, Row{"link.mp4", false},
                           Row{"dangling.mp4", false}, Row{"plain", false}, Row{"reserved.mp4", true}}) {
        SCOPED_TRACE(row.name);
        const QString file = dir.file(row.name);
        ClipRecorder recorder;
        QSignalSpy failed(&recorder, &ClipRecorder::failed);
        QSignalSpy finished(&recorder, &ClipRecorder::finished);
        ASSERT_TRUE(recorder.start(file, kRate));
        postUnits(*recorder.input(), units, 0, 10, false, true, Clock::Fine);
        if (row.records) recorder.stop();
        ASSERT_TRUE(waitFor([&] { return finished.size() == 1; }));
        if (row.records) {
            EXPECT_EQ(failed.size(), 0);
            EXPECT_EQ(decodedFrames(file), 10);
            continue;
        }
        ASSERT_EQ(failed.size(), 1);
        EXPECT_EQ(failed[0][0].toInt(), int(ClipError::CannotCreate));
        EXPECT_FALSE(recorder.isRecording());
        // Posts after the failure go nowhere, and a new recording may start.
        EXPECT_FALSE(recorder.input()->isOpen());
        EXPECT_TRUE(recorder.start(newFile(dir.file("clip.mp4")), dir.file("clip.mp4"), kRate));
        recorder.stop();
        ASSERT_TRUE(waitFor([&] { return finished.size() == 2; }));
        QFile::remove(dir.file("clip.mp4"));
    }
    EXPECT_FALSE(QFileInfo::exists(dir.file("missing/clip.mp4")));
    QFile earlier(dir.file("plain"));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier"));
    EXPECT_TRUE(QFileInfo(dir.file("link.mp4")).isSymLink());
    EXPECT_TRUE(QFileInfo(dir.file("dangling.mp4")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(dir.file("nowhere")));
}

// The clip goes through the descriptor it was started with: the file keeps
// its picture when renamed during the recording, and a link swapped in at
// its old name leads nowhere the recorder writes.
TEST(ClipRecorder, WritesThroughItsDescriptorNotItsName) {
    const std::vector<AccessUnit> units = loadStream(Codec::H264, 320, 240, 50);
    TempWorkDir dir;
    const QString file = dir.file("clip.mp4");
    const QString moved = dir.file("moved.mp4");
    const QString victim = dir.file("victim");
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("keep");
    v.close();
    ClipRecorder recorder;
    QSignalSpy finished(&recorder, &ClipRecorder::finished);
    ASSERT_TRUE(recorder.start(newFile(file), file, kRate));
    ASSERT_EQ(::rename(QFile::encodeName(file).constData(), QFile::encodeName(moved).constData()), 0);
    ASSERT_TRUE(QFile::link(victim, file));
    postUnits(*recorder.input(), units, 0, 50, false, true, Clock::Fine);
    recorder.stop();
    ASSERT_TRUE(waitFor([&] { return finished.size() == 1; }));
    EXPECT_EQ(finished[0][2].toInt(), int(ClipError::None));
    EXPECT_EQ(decodedFrames(moved), 50);
    expectDecodesCleanly(moved);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("keep"));
    EXPECT_TRUE(QFileInfo(file).isSymLink());
}

// The descriptor handed to the recorder is closed however the recording
// goes: refused, stopped, ended by a write error, nothing playable in it,
// or the recorder deleted while it runs.
TEST(ClipRecorder, ItsDescriptorIsClosedOnEveryPath) {
    const std::vector<AccessUnit> units = loadStream(Codec::H264, 320, 240, 10);
    enum class Way { Refused, Stopped, WriteFails, NoKeyFrame, Deleted };
    for (Way way : {Way::Refused, Way::Stopped, Way::WriteFails, Way::NoKeyFrame, Way::Deleted}) {
        SCOPED_TRACE(int(way));
        TempWorkDir dir;
        const QString file = dir.file("clip.mp4");
        int fd = newFile(file);
        ASSERT_GE(fd, 0);
        if (way == Way::WriteFails) {
            // Open for reading only: the first write fails.
            ::close(fd);
            fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        }
        const QString target = QFileInfo(file).canonicalFilePath();
        ASSERT_EQ(descriptorsOn(target), 1);
        {
            ClipRecorder recorder;
            QSignalSpy finished(&recorder, &ClipRecorder::finished);
            QSignalSpy failed(&recorder, &ClipRecorder::failed);
            if (way == Way::Refused) {
                const QString other = dir.file("other.mp4");
                ASSERT_TRUE(recorder.start(newFile(other), other, kRate));
                EXPECT_FALSE(recorder.start(fd, file, kRate));
                EXPECT_EQ(descriptorsOn(target), 0);
                recorder.stop();
                ASSERT_TRUE(waitFor([&] { return finished.size() == 1; }));
                continue;
            }
            ASSERT_TRUE(recorder.start(fd, file, kRate));
            postUnits(*recorder.input(), units, way == Way::NoKeyFrame ? 1 : 0, 10, false, true, Clock::Fine);
            if (way != Way::Deleted) {
                recorder.stop();
                ASSERT_TRUE(waitFor([&] { return finished.size() == 1; }));
                EXPECT_EQ(finished[0][2].toInt(),
                          int(way == Way::WriteFails ? ClipError::WriteFailed : ClipError::None));
                // Stopped by the user: no failure is told, whatever closing the file said.
                EXPECT_EQ(failed.size(), 0);
            }
        }
        EXPECT_TRUE(waitFor([&] { return descriptorsOn(target) == 0; }, 2000));
        if (way == Way::Stopped || way == Way::Deleted) {
            EXPECT_EQ(decodedFrames(file), 10);
        }
    }
}

// Nothing but frames before a key frame: no file is left.
TEST(ClipRecorder, NoKeyFrameLeavesNoFile) {
    const std::vector<AccessUnit> units = loadStream(Codec::H264, 320, 240, 10);
    TempWorkDir dir;
    const QString file = dir.file("clip.mp4");
    ClipRecorder recorder;
    QSignalSpy finished(&recorder, &ClipRecorder::finished);
    ASSERT_TRUE(recorder.start(newFile(file), file, kRate));
    postUnits(*recorder.input(), units, 1, 10, false, true, Clock::Fine);
    recorder.stop();
    ASSERT_TRUE(waitFor([&] { return finished.size() == 1; }));
    EXPECT_EQ(finished[0][1].toLongLong(), 0);
    EXPECT_EQ(finished[0][2].toInt(), int(ClipError::None));
    EXPECT_FALSE(QFileInfo::exists(file));
}

// The recording process of the two tests below, run as a child of the test
// program: it records the test stream over and over and says on its standard
// output how far the file has come and how the recording ended.
TEST(ClipRecorderChild, Records) {
    const QString file = qEnvironmentVariable("ULO_CLIP_CHILD_FILE");
    if (file.isEmpty()) GTEST_SKIP() << "runs only as the child of the kill and full-disk tests";
    const qint64 limit = qEnvironmentVariable("ULO_CLIP_CHILD_FSIZE").toLongLong();
    if (limit > 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of killing the process
        const rlimit r{rlim_t(limit), rlim_t(limit)};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &r), 0);
    }
    const std::vector<AccessUnit> units = loadStream(Codec::H264, 320, 240, 50);
    ASSERT_EQ(units.size(), 50u);
    ClipRecorder recorder;
    bool ended = false;
    QObject::connect(&recorder, &ClipRecorder::lengthChanged, [](qint64 ms) {
        std::printf("length %lld\n", static_cast<long long>(ms));
        std::fflush(stdout);
    });
    QObject::connect(&recorder, &ClipRecorder::failed, [](int code) {
        std::printf("failed %d\n", code);
        std::fflush(stdout);
    });
    QObject::connect(&recorder, &ClipRecorder::finished, [&](QString, qint64 ms, int code) {
        std::printf("finished %d %lld\n", code, static_cast<long long>(ms));
        std::fflush(stdout);
        ended = true;
    });
    ASSERT_TRUE(recorder.start(newFile(file), file, kRate));
    // A minute of stream, one pass of two seconds at a time; the parent
    // kills the process long before, or the disk limit ends the recording.
    for (int pass = 0; pass < 30 && !ended; ++pass) {
        postUnits(*recorder.input(), units, 0, 50, false, true, Clock::Fine, pass * 50);
        waitFor([&] { return ended || recorder.lengthMs() >= (pass + 1) * 2000 - 100; }, 5000);
    }
    recorder.stop();
    waitFor([&] { return ended; });
}

class ClipChild {
public:
    ClipChild(const QString& file, qint64 fileSizeLimit) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ULO_CLIP_CHILD_FILE", file);
        env.insert("ULO_CLIP_CHILD_FSIZE", QString::number(fileSizeLimit));
        process_.setProcessEnvironment(env);
        process_.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ClipRecorderChild.Records"});
    }
    ~ClipChild() {
        process_.kill();
        process_.waitForFinished();
    }
    // Everything the child said so far.
    QString said() {
        out_ += QString::fromUtf8(process_.readAllStandardOutput());
        return out_;
    }
    // The longest length the child reported.
    qint64 length() {
        qint64 longest = 0;
        for (const QString& line : said().split('\n'))
            if (line.startsWith("length ")) longest = std::max(longest, line.mid(7).toLongLong());
        return longest;
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
    QString out_;
};

TEST(ClipRecorder, KilledRecordingStaysPlayable) {
    TempWorkDir dir;
    const QString file = dir.file("killed.mp4");
    ClipChild child(file, 0);
    ASSERT_TRUE(waitFor([&] { return child.length() >= 3000; }, 60000)) << qPrintable(child.said());
    ::kill(pid_t(child.process().processId()), SIGKILL);
    ASSERT_TRUE(child.process().waitForFinished());
    EXPECT_FALSE(child.said().contains("finished")) << "the recording was not cut off";

    EXPECT_EQ(probe(file, {"-show_entries", "stream=codec_type,codec_name"}), "h264,video\naac,audio");
    // At most the last fragment (a second) is lost.
    EXPECT_GE(durationOf(file, "v"), 2.0);
    EXPECT_GE(decodedFrames(file), 50);
    expectDecodesCleanly(file);
    const std::vector<double> times = videoPacketTimes(file);
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]) << "packet " << i;
}

TEST(ClipRecorder, FullDiskStopsTheRecordingWithItsCode) {
    TempWorkDir dir;
    const QString file = dir.file("full.mp4");
    ClipChild child(file, 300 * 1024);
    ASSERT_TRUE(child.process().waitForFinished(60000)) << qPrintable(child.said());
    EXPECT_EQ(child.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.process().exitCode(), 0) << qPrintable(child.said());
    const QString said = child.said();
    EXPECT_TRUE(said.contains(QString("failed %1\n").arg(ClipError::DiskFull))) << qPrintable(said);
    EXPECT_TRUE(said.contains(QString("finished %1 ").arg(ClipError::DiskFull))) << qPrintable(said);
    EXPECT_EQ(said.count("failed"), 1);

    // What was written before the disk filled up still plays.
    EXPECT_LE(QFileInfo(file).size(), 300 * 1024);
    EXPECT_EQ(probe(file, {"-show_entries", "stream=codec_type,codec_name"}), "h264,video\naac,audio");
    EXPECT_GE(decodedFrames(file), 10);
}

}  // namespace
