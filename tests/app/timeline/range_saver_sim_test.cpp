// The range saver over a real camera session against the simulator's
// memory card: the recording runs over exactly the frames of the range,
// even when something else played just before; progress reaches the end;
// a cancel or a camera that goes away leaves no file.
#include "app/timeline/range_saver.h"
#include "app/timeline/range_sink.h"
#include "app/timeline/recorder_range_sink.h"
#include "camera/drivers/tutk_timings.h"
#include "camera/media/clip_input.h"
#include "camera/session/camera_session.h"
#include "camera/session/meta_types.h"
#include "platform/p2p_platform.h"
#include "support/scoped_timings.h"
#include "support/sim_client_setup.h"
#include "support/sim_process.h"
#include "support/temp_work_dir.h"
#include "support/wait_for.h"
#include "utils/client_config.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace {

// The simulated camera's id; SetUp opens the session for it, and TearDown and the CameraGone case
// send their faults to the same id.
const char* const kFrontDoorDid = "1045823301";

// Notes the capture time of every frame that arrives while it records, as a
// recording would take them; writes a few bytes so that a left-over file
// would show.
class ProbeSink : public RangeSink {
public:
    // Set by start and cleared by stop; frame stores times only while it is true, so frames from
    // before the recording or after its stop never reach frames.
    bool running = false;
    // One entry per arriving frame, in arrival order, so a second repeats once for each of its
    // frames; the tests compare the set of seconds, the order and the count.
    std::vector<quint32> frames;
    // DontCloseHandle leaves the descriptor with its caller; a failed open returns false before
    // running is set, so later frames are ignored.
    bool start(int fd, const QString&) override {
        QFile f;
        if (!f.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) return false;
        f.write("recording");
        running = true;
        return true;
    }
    // The running check makes repeated stops emit finished only once, and the zero-delay timer
    // delivers finished from the event loop after stop has returned rather than from inside it.
    void stop() override {
        if (!running) return;
        running = false;
        QTimer::singleShot(0, this, [this] { emit finished(0); });
    }
    void frame(quint32 t) {
        if (running) frames.push_back(t);
    }
};

// A video's length as ffprobe reads the file; -1 when it cannot.
double probedSeconds(const QString& file) {
    // ffprobe must be on the PATH; it is asked for the container duration alone, printed as a bare
    // number because csv=p=0 drops the field name.
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
             QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), file});
    // A probe that cannot start, runs past 30 s or exits non-zero gives -1, which the EXPECT_NEAR
    // against 4.0 then reports as a mismatch.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return -1;
    bool ok = false;
    // The ok flag turns output that is not a number, such as empty output, into -1 as well.
    const double s = p.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? s : -1;
}

}  // namespace

class RangeSaverSimTest : public ::testing::Test {
protected:
    // One simulator process and client connection serve every test of the suite; a failed
    // ASSERT_TRUE here only returns from this function, so the connect timeout below is then never
    // stored.
    static void SetUpTestSuite() {
        registerCameraMetaTypes();
        workDir_ = new TempWorkDir();
        suiteTimings_ = std::make_unique<ScopedTimings>(ScopedTimings::Config::Reset);
        sim_ = new SimProcess();
        const QString failure = connectClientToSim(*sim_);
        ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
        TutkTimings::connectTimeoutMs().store(5000);
    }

    static void TearDownTestSuite() {
        platform::deinitP2PLibraries();
        delete sim_;
        sim_ = nullptr;
        delete workDir_;
        workDir_ = nullptr;
        suiteTimings_.reset();
    }

    // Each test gets a fresh session, saver and probe sink; every connection uses context_ as its
    // context, so all of them end when the fixture's context_ is destroyed.
    void SetUp() override {
        VyotCameraStat stat;
        stat.did = QLatin1String(kFrontDoorDid);
        stat.model = QStringLiteral("corvani.camera.v3");
        stat.fwVersion = QStringLiteral("3.4.2_0088");
        stat.name = QStringLiteral("Front door");
        stat.isOnline = true;
        client_ = new CameraSession(stat);
        // playLiveWithRecordings waits for records_, which only the timeLineReady handler below
        // fills, once play has started.
        client_->setStartTimelineAfterPlay(true);
        QObject::connect(client_, &CameraSession::timeLineReady, &context_,
                         [this](const QVector<RecordFileHeader>& r) { records_ = r; });
        // Camera failures reach the saver only through this hook; the CameraGone case depends on
        // it for Failure::CameraFailed.
        QObject::connect(client_, &CameraSession::failed, &context_, [this](int e) {
            if (saver_) saver_->onCameraFailed(e);
        });
        sink_ = new ProbeSink;
        saver_ = new RangeSaver(sink_);
        // Play requests pass straight to the session as start, offset and end.
        QObject::connect(saver_, &RangeSaver::playRequested, &context_,
                         [this](int s, int o, int e) { client_->setPlayTime(s, o, e); });
        // What a tile does on its frame timer.
        QObject::connect(&pump_, &QTimer::timeout, &context_, [this] {
            FrameInfo info;
            int speed = 0;
            // Drains at most 16 frames per tick and stops at the first null frame; once
            // useRecorder has nulled sink_, frames reach only the saver.
            for (int i = 0; i < 16; ++i) {
                if (client_->getCurrentFrame(&info, false, &speed).isNull()) break;
                lastShown_ = info.timestamp;
                if (sink_) sink_->frame(info.timestamp);
                saver_->onFrame(info.timestamp);
            }
        });
        // A 20 ms tick gives up to 50 × 16 frames a second of drain capacity.
        pump_.start(20);
    }

    void TearDown() override {
        // The pump stops first so that no tick reaches the saver after it is deleted.
        pump_.stop();
        delete saver_;
        saver_ = nullptr;
        bool gone = false;
        QObject context;
        QObject::connect(client_, &CameraSession::destroyed, &context, [&gone]() { gone = true; });
        // The session is deleted only after its destroyed signal has been seen; the local context
        // ends the connection when TearDown returns.
        client_->destroy();
        EXPECT_TRUE(waitFor([&] { return gone; }));
        delete client_;
        // Clears any fault a test left so the next test's session connects normally.
        sim_->control("POST", QStringLiteral("camera"),
                      {{QStringLiteral("did"), QLatin1String(kFrontDoorDid)},
                       {QStringLiteral("fault"), QStringLiteral("clear")}});
    }

    // Plays live until frames arrive and the memory card's list is known;
    // returns the start of a recording long enough for the ranges here.
    int playLiveWithRecordings() {
        client_->play(VideoQuality::SD, false, QString());
        if (!waitFor([&] { return lastShown_ != 0 && !records_.isEmpty(); }, 60000)) return 0;
        // The first entry with a non-zero start and at least 20 s covers every offset used here,
        // up to +15; 0 means no such entry, which each test asserts against.
        for (const RecordFileHeader& r : records_)
            if (r.start != 0 && r.length >= 20) return int(r.start);
        return 0;
    }

    // A saver that records into MP4 files through the clip recorder.
    void useRecorder() {
        // The old saver takes its play-request connection with it, so the new saver's is made
        // again below.
        delete saver_;
        sink_ = nullptr;
        // The session's own stream feeds the recording, as in a tile.
        saver_ = new RangeSaver(new RecorderRangeSink([this](std::shared_ptr<ClipInput> in) {
            input_ = in;
            client_->setClipInput(in);
        }));
        QObject::connect(saver_, &RangeSaver::playRequested, &context_,
                         [this](int s, int o, int e) { client_->setPlayTime(s, o, e); });
    }

    // Counts every regular file in the directory, so a left-over .part file would also show in the
    // comparisons below.
    QStringList files() const { return QDir(dir()).entryList(QDir::Files); }
    QString dir() const { return desktop_.path(); }

    static inline std::unique_ptr<ScopedTimings> suiteTimings_;
    static inline TempWorkDir* workDir_ = nullptr;
    static inline SimProcess* sim_ = nullptr;
    QTemporaryDir desktop_;
    QObject context_;
    CameraSession* client_ = nullptr;
    ProbeSink* sink_ = nullptr;
    RangeSaver* saver_ = nullptr;
    QTimer pump_;
    QVector<RecordFileHeader> records_;
    quint32 lastShown_ = 0;
    std::shared_ptr<ClipInput> input_;
};

TEST_F(RangeSaverSimTest, RecordsExactlyTheRangeAfterLiveVideo) {
    const int recording = playLiveWithRecordings();
    ASSERT_NE(recording, 0);
    // The save must begin while live video, over 1000 s newer than the recording, is what has been
    // showing.
    ASSERT_GT(lastShown_, quint32(recording + 1000)) << "live video plays before the save";
    QSignalSpy progress(saver_, &RangeSaver::progressChanged);
    QSignalSpy saved(saver_, &RangeSaver::saved);
    // The range is end-exclusive: recording+5 to +8 covers the three seconds +5, +6 and +7, as the
    // expected set shows.
    const int start = recording + 5;
    const int end = recording + 8;
    ASSERT_TRUE(saver_->start(records_, start, end, dir(), QStringLiteral("Front door")));
    ASSERT_TRUE(waitFor([&] { return !saved.isEmpty(); }, 60000)) << int(saver_->stage());

    // Only frames of the range were recorded, none of the live video that
    // was still on its way, and every second of the range is there.
    ASSERT_FALSE(sink_->frames.empty());
    // Exactly these three seconds, so no live frame and no frame from the end second was recorded.
    const std::set<quint32> seconds(sink_->frames.begin(), sink_->frames.end());
    EXPECT_EQ(seconds, (std::set<quint32>{quint32(start), quint32(start + 1), quint32(start + 2)}));
    EXPECT_TRUE(std::is_sorted(sink_->frames.begin(), sink_->frames.end()));
    // Three seconds at no fewer than 10 frames each gives at least 30 frames.
    EXPECT_GE(sink_->frames.size(), 3u * 10) << "about 15 frames a second";

    std::vector<int> percents;
    for (const QList<QVariant>& p : progress) percents.push_back(p.at(0).toInt());
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
    // Only the final file remains in the directory, so no .part file is left over.
    EXPECT_EQ(files(), QStringList{QFileInfo(saved.at(0).at(0).toString()).fileName()});
}

TEST_F(RangeSaverSimTest, CancelOrACameraThatGoesLeavesNoFile) {
    enum Ending { Cancel, CameraGone };
    // Both endings share one fixture and session; the CameraGone branch stops play and clears
    // lastShown_ and records_ so that a later playLiveWithRecordings waits for fresh frames and a
    // fresh list.
    for (const Ending ending : {Cancel, CameraGone}) {
        const int recording = playLiveWithRecordings();
        ASSERT_NE(recording, 0);
        QSignalSpy failed(saver_, &RangeSaver::failed);
        QSignalSpy cancelled(saver_, &RangeSaver::cancelled);
        // A 13 s range; 15 percent is reached after about 2 of its seconds, and the .part file
        // existing then makes the empty directory at the end prove its removal.
        ASSERT_TRUE(saver_->start(records_, recording + 2, recording + 15, dir(), QStringLiteral("Front door")));
        ASSERT_TRUE(waitFor([&] { return saver_->percent() >= 15; }, 60000)) << "recording under way";
        ASSERT_TRUE(QFile::exists(saver_->partPath()));
        if (ending == Cancel) {
            saver_->cancel();
            ASSERT_TRUE(waitFor([&] { return !cancelled.isEmpty(); }, 10000));
        } else {
            ASSERT_EQ(sim_->control("POST", QStringLiteral("camera"),
                                    {{QStringLiteral("did"), QLatin1String(kFrontDoorDid)},
                                     {QStringLiteral("fault"), QStringLiteral("close_sessions")},
                                     {QStringLiteral("on"), true}}),
                      200);
            ASSERT_TRUE(waitFor([&] { return !failed.isEmpty(); }, 30000));
            // The failed signal's first argument is the Failure value.
            EXPECT_EQ(failed.at(0).at(0).value<RangeSaver::Failure>(), RangeSaver::Failure::CameraFailed);
            sim_->control("POST", QStringLiteral("camera"),
                          {{QStringLiteral("did"), QLatin1String(kFrontDoorDid)},
                           {QStringLiteral("fault"), QStringLiteral("clear")}});
            client_->stopPlay();
            ASSERT_TRUE(waitFor([&] { return client_->status() == ConnectStatus::Disconnected; }, 10000));
            lastShown_ = 0;
            records_.clear();
        }
        // Checked after each ending, naming the ending and listing any files left behind.
        EXPECT_TRUE(files().isEmpty()) << ending << ": " << qPrintable(files().join(QLatin1Char(' ')));
    }
}

// Through the clip recorder: an MP4 as long as the range, or none at all.
TEST_F(RangeSaverSimTest, TheRecorderWritesTheRangeOrNothing) {
    useRecorder();
    const int recording = playLiveWithRecordings();
    ASSERT_NE(recording, 0);
    {
        QSignalSpy saved(saver_, &RangeSaver::saved);
        ASSERT_TRUE(saver_->start(records_, recording + 4, recording + 8, dir(), QStringLiteral("Front door")));
        ASSERT_TRUE(waitFor([&] { return !saved.isEmpty(); }, 60000)) << int(saver_->stage());
        EXPECT_EQ(saver_->percent(), 100);
        const QString path = saved.at(0).at(0).toString();
        EXPECT_TRUE(path.endsWith(QStringLiteral(".mp4")));
        // recording+4 to +8, end-exclusive, gives four seconds, allowed half a second either way
        // in the probed length.
        EXPECT_NEAR(probedSeconds(path), 4.0, 0.5) << "four seconds of range";
        EXPECT_EQ(files(), QStringList{QFileInfo(path).fileName()});
        // input_ must be empty again once the recording is closed.
        EXPECT_FALSE(input_) << "the stream lets go of the recording once it is closed";
    }
    {
        QSignalSpy cancelled(saver_, &RangeSaver::cancelled);
        // A second, 13 s save under another camera name, cancelled once 20 percent is reached.
        ASSERT_TRUE(saver_->start(records_, recording + 2, recording + 15, dir(), QStringLiteral("Back")));
        ASSERT_TRUE(waitFor([&] { return saver_->percent() >= 20; }, 60000));
        saver_->cancel();
        ASSERT_TRUE(waitFor([&] { return !cancelled.isEmpty(); }, 10000));
        // Only the first save's MP4 remains; the cancelled save left neither a final file nor a
        // .part file.
        EXPECT_EQ(files().size(), 1) << "only the first save's file: " << qPrintable(files().join(QLatin1Char(' ')));
    }
}
