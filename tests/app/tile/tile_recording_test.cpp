// Clips recorded by a tile: the record button starts and stops them, the red
// dot and the running length show meanwhile, the clip ends with the play,
// the stream or the page, and a folder or disk that cannot take it stops it
// with a message on the tile.
#include "app/tile/tile_recording.h"
#include "app/tile/camera_tile.h"
#include "app/tile/camera_tile_view.h"
#include "camera/media/clip_input.h"
#include "fake_tile_camera.h"
#include "lib/camera/media/support/media_fixtures.h"
#include "support/temp_work_dir.h"
#include "support/wait_for.h"
#include "utils/app_info_store.h"
#include "utils/client_utility.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>
#include <functional>
#include <memory>

namespace {

constexpr qint64 kFrameUs = 40000;

const std::vector<media_test::AccessUnit>& units() {
    static const std::vector<media_test::AccessUnit> u = media_test::loadStream(media_test::Codec::H264, 320, 240, 50);
    return u;
}

// What the session would post while playing: n frames from `first` on.
void feed(ClipInput& input, int first, int n) {
    for (int i = first; i < first + n; ++i) {
        const media_test::AccessUnit& u = units()[std::size_t(i % 50)];
        input.postVideo(u.bytes.constData(), u.bytes.size(), u.key, false, i * kFrameUs);
    }
}

double videoSeconds(const QString& file) {
    QProcess p;
    p.start("ffprobe",
            {"-v", "error", "-select_streams", "v", "-show_entries", "stream=duration", "-of", "csv=p=0", file});
    p.waitForFinished();
    return p.readAllStandardOutput().trimmed().toDouble();
}

class TileRecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(units().size(), 50u);
        AppInfoStore::instance().load(work_.path(), work_.path());
        camera_ = std::make_unique<FakeTileCamera>();
        window_ = std::make_unique<QWidget>();
        window_->resize(800, 500);
        auto* layout = new QVBoxLayout(window_.get());
        tile_ = new CameraTile(camera_.get(), window_.get());
        layout->addWidget(tile_);
        tile_->setSnapshotDirectory(desktop());
        QObject::connect(tile_, &CameraTile::clipSaved, [this](const QString& p) { saved_ << p; });
        window_->show();
        tile_->ui()->playButton()->click();
        emit camera_->played(PlayStatus::Playing);
    }

    QString desktop() const { return work_.file(QStringLiteral("home/Desktop")); }
    QPushButton* button() const { return tile_->ui()->recordButton(); }
    QString lengthShown() const { return tile_->ui()->recordingLengthLabel()->text(); }
    QString notice() const { return tile_->ui()->isNoticeVisible() ? tile_->ui()->noticeLabel()->text() : QString(); }

    // Started by the button, with the session posting into the recorder.
    void startRecording() {
        button()->click();
        ASSERT_TRUE(tile_->isRecording());
        ASSERT_TRUE(camera_->clip);
        feed(*camera_->clip, 0, 50);
        ASSERT_TRUE(waitFor([this] { return lengthShown() == "00:01"; }, 10000)) << qPrintable(lengthShown());
    }

    void expectStopped() {
        EXPECT_FALSE(tile_->isRecording());
        EXPECT_FALSE(tile_->ui()->isRecordingShown());
        EXPECT_FALSE(camera_->clip) << "the session still posts into the recorder";
        EXPECT_TRUE(button()->toolTip() == CameraTileView::tr("Record a clip"));
    }

    TempWorkDir work_;
    std::unique_ptr<FakeTileCamera> camera_;
    std::unique_ptr<QWidget> window_;
    QPointer<CameraTile> tile_;
    QStringList saved_;
};

}  // namespace

TEST_F(TileRecordingTest, TheButtonStartsAndStopsAClipBesideTheScreenshots) {
    const QDateTime when = QDateTime::currentDateTime();
    EXPECT_FALSE(tile_->ui()->isRecordingShown());
    startRecording();
    EXPECT_TRUE(tile_->ui()->isRecordingShown());
    EXPECT_EQ(button()->toolTip(), CameraTileView::tr("Stop recording"));
    EXPECT_TRUE(camera_->clip->isOpen());
    const std::shared_ptr<ClipInput> input = camera_->clip;

    button()->click();
    expectStopped();
    EXPECT_FALSE(input->isOpen());
    ASSERT_TRUE(waitFor([this] { return saved_.size() == 1; }, 10000));
    // Named like a screenshot of that minute, with its own extension.
    EXPECT_EQ(QFileInfo(saved_[0]).fileName(), ClientUtility::snapshotFileName("Front door", when, 1, "mp4"));
    EXPECT_EQ(QFileInfo(saved_[0]).absolutePath(), QFileInfo(desktop()).absoluteFilePath());
    EXPECT_NEAR(videoSeconds(saved_[0]), 2.0, 0.05);
    EXPECT_TRUE(notice().contains(QDir::toNativeSeparators(saved_[0]))) << qPrintable(notice());
    EXPECT_FALSE(tile_->ui()->noticeLabel()->property("problem").toBool()) << "news, not a problem";

    // The next clip of the same minute takes the next copy name.
    startRecording();
    tile_->toggleRecording();
    ASSERT_TRUE(waitFor([this] { return saved_.size() == 2; }, 10000));
    EXPECT_EQ(QFileInfo(saved_[1]).fileName(), ClientUtility::snapshotFileName("Front door", when, 2, "mp4"));
    EXPECT_TRUE(QFile::exists(saved_[0]));
}

TEST_F(TileRecordingTest, TheClipEndsWithThePlayTheStreamOrThePage) {
    const struct {
        const char* name;
        std::function<void(CameraTile*, FakeTileCamera*)> end;
    } cases[] = {
        {"stop button", [](CameraTile* t, FakeTileCamera*) { t->findChild<QPushButton*>("stop_play_btn_")->click(); }},
        {"play stopped", [](CameraTile*, FakeTileCamera* c) { emit c->playStopped(); }},
        {"stream failed", [](CameraTile*, FakeTileCamera* c) { emit c->failed(-20015); }},
        {"left the page", [](CameraTile* t, FakeTileCamera*) { t->hide(); }},
        {"camera asleep", [](CameraTile*, FakeTileCamera* c) { emit c->powerStateChanged(false); }},
        {"camera offline", [](CameraTile*, FakeTileCamera* c) { emit c->onlineStateChanged(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tile_->show();
        emit camera_->played(PlayStatus::Playing);
        saved_.clear();
        startRecording();
        c.end(tile_, camera_.get());
        expectStopped();
        ASSERT_TRUE(waitFor([this] { return saved_.size() == 1; }, 10000));
        EXPECT_NEAR(videoSeconds(saved_[0]), 2.0, 0.05);
    }
}

TEST_F(TileRecordingTest, AFolderOrDiskThatCannotTakeTheClipStopsItWithAMessage) {
    // A folder that cannot be made: a file stands in its place.
    QDir().mkpath(work_.path());
    QFile blocker(work_.file("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    tile_->setSnapshotDirectory(work_.file("blocked/clips"));
    button()->click();
    expectStopped();
    EXPECT_EQ(notice(), CameraTile::tr("Recording not started: no file can be written in %1")
                            .arg(QDir::toNativeSeparators(work_.file("blocked/clips"))));

    // A disk that fills up: this process may write no more than 100 KiB to
    // a file (the write fails instead of the process being ended).
    tile_->setSnapshotDirectory(desktop());
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 100 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    button()->click();
    ASSERT_TRUE(camera_->clip);
    const std::shared_ptr<ClipInput> input = camera_->clip;
    for (int pass = 0; pass < 20 && tile_->isRecording(); ++pass) {
        feed(*input, pass * 50, 50);
        waitFor([this] { return !tile_->isRecording(); }, 2000);
    }
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    expectStopped();
    EXPECT_EQ(notice(), CameraTile::tr("Recording stopped: the disk is full"));
    EXPECT_TRUE(tile_->ui()->noticeLabel()->property("problem").toBool());
    ASSERT_TRUE(waitFor([this] { return saved_.size() == 1; }, 10000));
    // The part written before stays and plays.
    EXPECT_GT(videoSeconds(saved_[0]), 0.0);
}

// Links planted at the names a clip takes stay as they are and the file they
// lead to is never written, a link leading nowhere included: the clip takes
// the next free name.
TEST_F(TileRecordingTest, PlantedLinksAtTheClipsNamesStayUntouched) {
    const QDateTime when = QDateTime::currentDateTime();
    QDir().mkpath(desktop());
    const QString victim = work_.file(QStringLiteral("victim"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    const QString nowhere = work_.file(QStringLiteral("nowhere"));
    auto name = [&](int copy) {
        return QDir(desktop()).filePath(ClientUtility::snapshotFileName("Front door", when, copy, "mp4"));
    };
    const std::pair<QString, QString> links[] = {{name(1), nowhere}, {name(2), victim}};
    for (const auto& l : links) ASSERT_TRUE(QFile::link(l.second, l.first));
    startRecording();
    EXPECT_EQ(tile_->recording()->path(), name(3));
    button()->click();
    ASSERT_TRUE(waitFor([this] { return saved_.size() == 1; }, 10000));
    EXPECT_EQ(saved_[0], name(3));
    EXPECT_NEAR(videoSeconds(saved_[0]), 2.0, 0.05);
    for (const auto& l : links) EXPECT_EQ(QFileInfo(l.first).symLinkTarget(), l.second);
    EXPECT_EQ(ClientUtility::readFileBytes(victim), QByteArray("precious"));
}

// A clip's name is reserved as an empty file. One that never got a picture
// goes when the clip ends, and one a program that was ended left behind goes
// at the next clip in that folder; nothing else does.
TEST_F(TileRecordingTest, AnEmptyReservedClipDoesNotStay) {
    QDir().mkpath(desktop());
    const QDir dir(desktop());
    auto make = [&](const QString& file, const QByteArray& bytes) {
        QFile out(dir.filePath(file));
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
    };
    const QString empty = QStringLiteral("Front door 2026.01.01 10.00.mp4");
    const QString emptyCopy = QStringLiteral("Porch 2026.01.01 10.00 (2).mp4");
    const QString clip = QStringLiteral("Front door 2026.01.01 10.01.mp4");
    const QString other = QStringLiteral("holiday.mp4");
    const QString link = QStringLiteral("Front door 2026.01.01 10.02.mp4");
    ASSERT_TRUE(make(empty, ""));
    ASSERT_TRUE(make(emptyCopy, ""));
    ASSERT_TRUE(make(clip, "a clip"));
    ASSERT_TRUE(make(other, ""));
    ASSERT_TRUE(make(QStringLiteral("victim"), ""));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("victim")), dir.filePath(link)));

    button()->click();
    ASSERT_TRUE(tile_->isRecording());
    const QString reserved = tile_->recording()->path();
    EXPECT_FALSE(dir.exists(empty));
    EXPECT_FALSE(dir.exists(emptyCopy));
    EXPECT_TRUE(dir.exists(clip));
    EXPECT_TRUE(dir.exists(other));
    EXPECT_TRUE(QFileInfo(dir.filePath(link)).isSymLink());
    EXPECT_TRUE(dir.exists(QStringLiteral("victim")));
    EXPECT_TRUE(QFile::exists(reserved)) << "the clip under way keeps its name";

    // Ended before any picture came: nothing is left under the name.
    button()->click();
    ASSERT_TRUE(waitFor([this] { return saved_.size() == 1; }, 10000));
    EXPECT_TRUE(saved_[0].isEmpty());
    EXPECT_FALSE(QFile::exists(reserved));
}

// The clip's recorder may fail as it closes, after the user stopped it; by
// then a range save may already have handed the camera its own input, which
// the clip must leave in place.
TEST_F(TileRecordingTest, AClipFailingAsItClosesLeavesTheNextRecordersInputAlone) {
    startRecording();
    const QString path = tile_->recording()->path();
    spinFor(300);  // what the writer had to write so far is written
    // The file may grow no more: closing it fails.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = before;
    none.rlim_cur = rlim_t(QFileInfo(path).size());
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    int closeCode = -1;
    QObject::connect(tile_->recording(), &TileRecording::finished,
                     [&](const QString&, qint64, int code) { closeCode = code; });
    tile_->toggleRecording();
    // What a range save does once it records.
    const auto rangeInput = std::make_shared<ClipInput>();
    camera_->setClipInput(rangeInput);
    const bool closed = waitFor([this] { return saved_.size() == 1; }, 10000);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(closed);
    ASSERT_EQ(closeCode, ClipError::DiskFull) << "the close did not fail";
    EXPECT_EQ(camera_->clip, rangeInput);
}

// A camera that switches between H.264 and H.265 while a clip records: the
// clip ends whole at the switch and the tile says why, once.
TEST_F(TileRecordingTest, ACodecChangeEndsTheClipWithItsOwnMessage) {
    startRecording();
    const std::shared_ptr<ClipInput> input = camera_->clip;
    feed(*input, 0, 50);
    const media_test::AccessUnit& key = units()[0];
    ASSERT_TRUE(key.key);
    // The same bytes said to be H.265: what the writer goes by is the flag.
    input->postVideo(key.bytes.constData(), key.bytes.size(), true, true, 50 * kFrameUs);
    ASSERT_TRUE(waitFor([this] { return !tile_->isRecording(); }, 10000));
    expectStopped();
    EXPECT_EQ(notice(),
              CameraTile::tr("Recording stopped: the camera changed its video format; the clip so far is kept"));
    ASSERT_TRUE(waitFor([this] { return saved_.size() == 1; }, 10000));
    EXPECT_GT(videoSeconds(saved_[0]), 1.5);
}
