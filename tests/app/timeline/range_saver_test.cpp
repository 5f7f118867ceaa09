// The range saver's stages with a fake recording and hand-driven timers:
// what it asks the camera for, when it records, its progress, and that an
// unfinished save leaves no file behind.
#include "app/timeline/range_saver.h"
#include "app/timeline/range_sink.h"
#include "support/manual_ui_timer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <tuple>
#include <vector>

namespace {

// Writes a few bytes when started, like a recording that has begun its file.
class FakeSink : public RangeSink {
public:
    bool refuse = false;
    bool stopped = false;
    QString path;
    bool start(int fd, const QString& p) override {
        if (refuse) return false;
        path = p;
        QFile f;
        if (!f.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) return false;
        f.write("partial");
        return true;
    }
    void stop() override { stopped = true; }
    // What the recorder does once its file is closed.
    void close(int code = 0) { emit finished(code); }
};

// Two recordings of 30 s with a 20 s gap: [1000, 1030) and [1050, 1080).
QVector<RecordFileHeader> records() {
    RecordFileHeader a;
    a.start = 1000;
    a.length = 30;
    RecordFileHeader b;
    b.start = 1050;
    b.length = 30;
    return {a, b};
}

struct Fixture {
    QTemporaryDir dir;
    FakeSink* sink = new FakeSink;
    ManualUiTimer* quiet = new ManualUiTimer;
    ManualUiTimer* stall = new ManualUiTimer;
    RangeSaver saver{sink, quiet, stall};
    QSignalSpy plays{&saver, &RangeSaver::playRequested};
    QSignalSpy progress{&saver, &RangeSaver::progressChanged};
    QSignalSpy saved{&saver, &RangeSaver::saved};
    QSignalSpy failed{&saver, &RangeSaver::failed};
    QSignalSpy cancelled{&saver, &RangeSaver::cancelled};

    void frames(int from, int to, int perSecond = 3) {
        for (int t = from; t < to; ++t)
            for (int i = 0; i < perSecond; ++i) saver.onFrame(quint32(t));
    }
    void advance(int ms) {
        quiet->advance(ms);
        stall->advance(ms);
    }
    // Runs the first second until the recording has started.
    void prime(int start) {
        frames(start, start + 1);
        advance(RangeSaver::kQuietMs);
    }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files); }
    std::tuple<int, int, int> play(int i) const {
        return {plays.at(i).at(0).toInt(), plays.at(i).at(1).toInt(), plays.at(i).at(2).toInt()};
    }
};

}  // namespace

TEST(RangeSaver, RecordsOnlyAfterTheFirstSecondDrainedThenSaves) {
    Fixture f;
    ASSERT_TRUE(f.saver.start(records(), 1010, 1020, f.dir.path(), QStringLiteral("Front door")));
    ASSERT_EQ(f.plays.size(), 1);
    EXPECT_EQ(f.play(0), std::make_tuple(1000, 10, 1011)) << "the first second alone";

    // Frames of what played before (live) do not start the recording, nor
    // does the quiet before the camera switched.
    f.frames(5000, 5002);
    f.advance(RangeSaver::kQuietMs * 2);
    EXPECT_EQ(f.saver.stage(), RangeSaver::Stage::Priming);
    EXPECT_TRUE(f.sink->path.isEmpty());

    f.frames(1010, 1011);
    f.advance(RangeSaver::kQuietMs - 1);
    EXPECT_TRUE(f.sink->path.isEmpty()) << "the stream is not quiet yet";
    f.advance(1);
    ASSERT_EQ(f.saver.stage(), RangeSaver::Stage::Recording);
    EXPECT_EQ(f.sink->path, f.saver.partPath());
    ASSERT_EQ(f.plays.size(), 2);
    EXPECT_EQ(f.play(1), std::make_tuple(1000, 10, 1020)) << "then the whole range";

    f.frames(1010, 1020);
    std::vector<int> seen;
    for (const QList<QVariant>& p : f.progress) seen.push_back(p.at(0).toInt());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "progress only rises";
    EXPECT_EQ(f.saver.percent(), 100);
    EXPECT_FALSE(f.sink->stopped) << "the last second is still arriving";
    f.advance(RangeSaver::kQuietMs);
    ASSERT_TRUE(f.sink->stopped);
    EXPECT_TRUE(f.saved.isEmpty()) << "saved only once the file is closed";
    f.sink->close(0);

    ASSERT_EQ(f.saved.size(), 1);
    const QString path = f.saved.at(0).at(0).toString();
    EXPECT_EQ(f.saver.stage(), RangeSaver::Stage::Saved);
    EXPECT_EQ(f.files(), QStringList{QFileInfo(path).fileName()});
    EXPECT_TRUE(path.endsWith(QStringLiteral(".mp4")));
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("Front door ")));
}

// Over a gap the camera skips from one recording to the next: progress
// counts recorded seconds, and a frame past the end closes at once.
TEST(RangeSaver, ProgressCountsRecordedSecondsAcrossAGap) {
    Fixture f;
    ASSERT_TRUE(f.saver.start(records(), 1020, 1060, f.dir.path(), QStringLiteral("cam")));
    EXPECT_EQ(f.saver.recordedSeconds(), 20);
    f.prime(1020);
    f.frames(1020, 1030);
    EXPECT_EQ(f.saver.percent(), 50) << "the gap is not waited for";
    f.frames(1050, 1055);
    EXPECT_EQ(f.saver.percent(), 75);
    f.saver.onFrame(1061);
    EXPECT_TRUE(f.sink->stopped) << "a frame beyond the end closes the file";
}

TEST(RangeSaver, UnfinishedSavesLeaveNoFile) {
    enum Ending {
        CancelPriming,
        CancelRecording,
        DiskFull,
        CameraGone,
        StreamStalls,
        CannotCreate,
        ClosedBadly,
        NoPicture
    };
    struct Case {
        Ending ending;
        bool cancelled;
        RangeSaver::Failure failure;
        int code;
        const char* what;
    } cases[] = {
        {CancelPriming, true, RangeSaver::Failure::None, 0, "cancel before recording"},
        {CancelRecording, true, RangeSaver::Failure::None, 0, "cancel while recording"},
        {DiskFull, false, RangeSaver::Failure::Recorder, 2, "the recording fails (disk full)"},
        {CameraGone, false, RangeSaver::Failure::CameraFailed, -90, "the camera goes away"},
        {StreamStalls, false, RangeSaver::Failure::StreamStopped, 0, "the frames stop coming"},
        {CannotCreate, false, RangeSaver::Failure::CannotWrite, 0, "the file cannot be created"},
        {ClosedBadly, false, RangeSaver::Failure::Recorder, 3, "the file is not closed properly"},
        {NoPicture, false, RangeSaver::Failure::NoPicture, 0, "no picture came"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.sink->refuse = c.ending == CannotCreate;
        ASSERT_TRUE(f.saver.start(records(), 1000, 1010, f.dir.path(), QStringLiteral("cam")));
        if (c.ending != CancelPriming) f.prime(1000);
        if (c.ending != CancelPriming && c.ending != CannotCreate) {
            ASSERT_EQ(f.saver.stage(), RangeSaver::Stage::Recording) << c.what;
            f.frames(1000, 1004);
            ASSERT_TRUE(QFile::exists(f.saver.partPath())) << c.what;
        }
        switch (c.ending) {
            case CancelPriming:
            case CancelRecording: f.saver.cancel(); break;
            case DiskFull: emit f.sink->failed(2); break;
            case CameraGone: f.saver.onCameraFailed(-90); break;
            case StreamStalls: f.advance(RangeSaver::kStallMs); break;
            case CannotCreate: break;
            case ClosedBadly:
            case NoPicture:
                f.frames(1004, 1010);
                f.advance(RangeSaver::kQuietMs);
                break;
        }
        // A running recording closes its file first; only then may it go.
        if (f.sink->stopped) {
            EXPECT_TRUE(f.cancelled.isEmpty() && f.failed.isEmpty()) << c.what << ": reported before the file closed";
            f.sink->close(c.ending == ClosedBadly ? 3 : c.ending == NoPicture ? RangeSink::kNothingRecorded : c.code);
        }
        EXPECT_TRUE(f.files().isEmpty()) << c.what << ": " << qPrintable(f.files().join(QLatin1Char(' ')));
        EXPECT_TRUE(f.saved.isEmpty()) << c.what;
        if (c.cancelled) {
            EXPECT_EQ(f.cancelled.size(), 1) << c.what;
            EXPECT_EQ(f.saver.stage(), RangeSaver::Stage::Cancelled) << c.what;
        } else {
            ASSERT_EQ(f.failed.size(), 1) << c.what;
            EXPECT_EQ(f.failed.at(0).at(0).value<RangeSaver::Failure>(), c.failure) << c.what;
            EXPECT_EQ(f.failed.at(0).at(1).toInt(), c.code) << c.what;
            EXPECT_EQ(f.saver.stage(), RangeSaver::Stage::Failed) << c.what;
        }
    }
}

TEST(RangeSaver, ASecondSaveOfTheSameRangeTakesTheNextName) {
    Fixture f;
    QFile taken(QDir(f.dir.path())
                    .filePath(RangeSaver::fileName(QStringLiteral("cam"), QDateTime::fromSecsSinceEpoch(1000), 1)));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("an earlier save");
    taken.close();
    ASSERT_TRUE(f.saver.start(records(), 1000, 1002, f.dir.path(), QStringLiteral("cam")));
    f.prime(1000);
    f.frames(1000, 1002);
    f.advance(RangeSaver::kQuietMs);
    f.sink->close(0);
    ASSERT_EQ(f.saved.size(), 1);
    EXPECT_TRUE(f.saved.at(0).at(0).toString().endsWith(QStringLiteral(" (2).mp4")));
    EXPECT_EQ(f.files().size(), 2) << "the earlier file stays";
}

TEST(RangeSaver, ARangeWithoutRecordingIsRefused) {
    Fixture f;
    EXPECT_FALSE(f.saver.start(records(), 1030, 1050, f.dir.path(), QStringLiteral("cam")));
    EXPECT_TRUE(f.plays.isEmpty());
    EXPECT_EQ(f.saver.stage(), RangeSaver::Stage::Idle);
}

// Nothing standing under a name the save may use is replaced or written
// through, a link leading nowhere included, even when it is planted while the
// save records; the save takes the next free name instead. A camera name
// with "%1" in it keeps it.
TEST(RangeSaver, PlantedLinksAtItsNamesStayUntouched) {
    Fixture f;
    const QString camera = QStringLiteral("Cam %1");
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1000);
    const QDir dir(f.dir.path());
    auto name = [&](int copy) { return dir.filePath(RangeSaver::fileName(camera, when, copy)); };
    const QString victim = dir.filePath(QStringLiteral("victim"));
    {
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::WriteOnly));
        v.write("precious");
    }
    const QString nowhere = dir.filePath(QStringLiteral("nowhere"));
    // Before the start: copy 1 taken by a dangling link, copy 2's temporary
    // name by a link to the victim, copy 3's by a dangling one.
    std::vector<std::pair<QString, QString>> links = {
        {name(1), nowhere}, {name(2) + QStringLiteral(".part"), victim}, {name(3) + QStringLiteral(".part"), nowhere}};
    for (const auto& l : links) ASSERT_TRUE(QFile::link(l.second, l.first));
    ASSERT_TRUE(f.saver.start(records(), 1000, 1002, f.dir.path(), camera));
    EXPECT_EQ(f.saver.path(), name(4));
    f.prime(1000);
    ASSERT_EQ(f.saver.stage(), RangeSaver::Stage::Recording);
    EXPECT_EQ(f.sink->path, name(4) + QStringLiteral(".part"));
    // While it records: its final name and the next one become links.
    for (const auto& l : {std::make_pair(name(4), victim), std::make_pair(name(5), nowhere)}) {
        ASSERT_TRUE(QFile::link(l.second, l.first));
        links.push_back(l);
    }
    f.frames(1000, 1002);
    f.advance(RangeSaver::kQuietMs);
    f.sink->close(0);
    ASSERT_EQ(f.saved.size(), 1);
    EXPECT_EQ(f.saved.at(0).at(0).toString(), name(6));
    EXPECT_TRUE(QFileInfo(name(6)).fileName().startsWith(QStringLiteral("Cam %1 "))) << qPrintable(name(6));
    EXPECT_TRUE(QFileInfo(name(6)).fileName().endsWith(QStringLiteral(" (6).mp4"))) << qPrintable(name(6));
    QFile saved(name(6));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("partial"));
    for (const auto& l : links) {
        EXPECT_EQ(QFileInfo(l.first).symLinkTarget(), QFileInfo(l.second).absoluteFilePath()) << qPrintable(l.first);
    }
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("precious"));
    EXPECT_FALSE(QFile::exists(name(4) + QStringLiteral(".part")));
}

// A temporary file a program that was ended left behind goes at the next
// save in that folder; what is not such a file stays.
TEST(RangeSaver, TheNextSaveRemovesWhatAnEndedSaveLeft) {
    Fixture f;
    const QDir dir(f.dir.path());
    auto make = [&](const QString& file, const QByteArray& bytes) {
        QFile out(dir.filePath(file));
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
    };
    const QString left =
        RangeSaver::fileName(QStringLiteral("Porch"), QDateTime::fromSecsSinceEpoch(500), 3) + QStringLiteral(".part");
    ASSERT_TRUE(make(left, "half a recording"));
    ASSERT_TRUE(make(QStringLiteral("notes.mp4.part"), "someone else's"));
    ASSERT_TRUE(f.saver.start(records(), 1000, 1002, f.dir.path(), QStringLiteral("cam")));
    EXPECT_FALSE(dir.exists(left));
    EXPECT_TRUE(dir.exists(QStringLiteral("notes.mp4.part")));
    // The save under way keeps its own temporary file from a second save.
    Fixture second;
    const QString own = f.saver.partPath();
    ASSERT_TRUE(QFile::rename(own, second.dir.path() + QStringLiteral("/") + QFileInfo(own).fileName()));
    ASSERT_TRUE(second.saver.start(records(), 1000, 1002, second.dir.path(), QStringLiteral("cam")));
    EXPECT_TRUE(QFile::exists(second.dir.path() + QStringLiteral("/") + QFileInfo(own).fileName()));
}
