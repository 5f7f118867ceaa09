// Clips recorded by a tile: the record button starts and stops them, the red
// dot and the running length show meanwhile, the clip ends with the play,
// the stream or the page, and a folder or disk that cannot take it stops it
// with a message on the tile.
#include "app/tile/tile_recording.h"
#include "app/tile/revovova_widget.h"
#include "app/tile/revovova_widget_ui.h"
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
        tile_ = new ReVovovaWidget(camera_.get(), window_.get());
        layout->addWidget(tile_);
        tile_->setSnapshotDirectory(desktop());
        QObject::connect(tile_, &ReVovovaWidget::clipSaved, [this](const QString& p) { saved_ << p; });
        window_->show();
        tile_->ui()->playButton()->click();
        emit camera_->played(Playing);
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
        EXPECT_TRUE(button()->toolTip() == ReVovovaWidgetUI::tr("Record a clip"));
    }

    TempWorkDir work_;
    std::unique_ptr<FakeTileCamera> camera_;
    std::unique_ptr<QWidget> window_;
    QPointer<ReVovovaWidget> tile_;
    QStringList saved_;
};

}  // namespace

TEST_F(TileRecordingTest, TheButtonStartsAndStopsAClipBesideTheScreenshots) {
    const QDateTime when = QDateTime::currentDateTime();
    EXPECT_FALSE(tile_->ui()->isRecordingShown());
    startRecording();
    EXPECT_TRUE(tile_->ui()->isRecordingShown());
    EXPECT_EQ(button()->toolTip(), ReVovovaWidgetUI::tr("Stop recording"));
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
        std::function<void(ReVovovaWidget*, FakeTileCamera*)> end;
    } cases[] = {
        {"stop button",
         [](ReVovovaWidget* t, FakeTileCamera*) { t->findChild<QPushButton*>("stop_play_btn_")->click(); }},
        {"play stopped", [](ReVovovaWidget*, FakeTileCamera* c) { emit c->playStopped(); }},
        {"stream failed", [](ReVovovaWidget*, FakeTileCamera* c) { emit c->failed(-20015); }},
        {"left the page", [](ReVovovaWidget* t, FakeTileCamera*) { t->hide(); }},
        {"camera asleep", [](ReVovovaWidget*, FakeTileCamera* c) { emit c->powerStateChanged(false); }},
        {"camera offline", [](ReVovovaWidget*, FakeTileCamera* c) { emit c->onlineStateChanged(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tile_->show();
        emit camera_->played(Playing);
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
    EXPECT_EQ(notice(), ReVovovaWidget::tr("Recording not started: no file can be written in %1")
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
    EXPECT_EQ(notice(), ReVovovaWidget::tr("Recording stopped: the disk is full"));
    EXPECT_TRUE(tile_->ui()->noticeLabel()->property("problem").toBool());
    ASSERT_TRUE(waitFor([this] { return saved_.size() == 1; }, 10000));
    // The part written before stays and plays.
    EXPECT_GT(videoSeconds(saved_[0]), 0.0);
}
