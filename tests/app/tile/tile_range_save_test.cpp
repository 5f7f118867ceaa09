// A range save of a tile that goes while the save records: the tile is
// deleted (a list refresh, logout) or its whole window is. The save ends
// while the tile's camera is still there: its input is taken back, its
// unfinished file removed and its dialog closed; nothing is touched after
// it is gone (in the address sanitizer tree too).
#include "app/tile/tile_range_save.h"
#include "app/tile/camera_tile.h"
#include "app/tile/camera_tile_view.h"
#include "app/timeline/range_save_dialog.h"
#include "app/timeline/range_saver.h"
#include "camera/media/clip_input.h"
#include "fake_tile_camera.h"
#include "lib/camera/media/support/media_fixtures.h"
#include "support/temp_work_dir.h"
#include "support/wait_for.h"
#include "utils/app_info_store.h"

#include <QDir>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The fake camera's pictures all carry this capture time.
constexpr quint32 kShownTime = 1700000000;

// What the camera held when it went: whether the stream still posted into a
// recorder, and whether the save's file and dialog were still there.
struct AtTheEnd {
    bool gone = false;
    bool clipHeld = false;
    bool partLeft = false;
    bool dialogOpen = false;
};

// A camera the tile owns, as the program's tiles own theirs.
class OwnedCamera : public FakeTileCamera {
public:
    AtTheEnd* end = nullptr;
    QString partPath;
    QPointer<RangeSaveDialog> dialog;
    ~OwnedCamera() override {
        end->gone = true;
        end->clipHeld = bool(clip);
        end->partLeft = QFile::exists(partPath);
        end->dialogOpen = bool(dialog);
    }
};

QImage picture() {
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(qRgb(20, 90, 200));
    return image;
}

class TileRangeSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(units().size(), 50u);
        AppInfoStore::instance().load(work_.path(), work_.path());
        window_ = std::make_unique<QWidget>();
        window_->resize(800, 500);
        auto* layout = new QVBoxLayout(window_.get());
        camera_ = new OwnedCamera;
        camera_->end = &end_;
        tile_ = new CameraTile(camera_, window_.get());
        camera_->setParent(tile_);
        layout->addWidget(tile_);
        tile_->setSnapshotDirectory(desktop());
        tile_->useRecorderForRangeSaves();
        window_->show();
        tile_->ui()->playButton()->click();
        emit camera_->played(PlayStatus::Playing);
        // The memory card holds a minute around the pictures' time.
        RecordFileHeader record;
        record.start = kShownTime - 30;
        record.length = 60;
        emit camera_->timeLineReady({record});
    }

    static const std::vector<media_test::AccessUnit>& units() {
        static const std::vector<media_test::AccessUnit> u =
            media_test::loadStream(media_test::Codec::H264, 320, 240, 50);
        return u;
    }

    QString desktop() const { return work_.file(QStringLiteral("home/Desktop")); }

    // Saves ten seconds from the pictures' time on, until the recording runs
    // with a second of video in it.
    void recordARange() {
        tile_->saveRange(int(kShownTime), int(kShownTime) + 10);
        TileRangeSave* save = tile_->rangeSave();
        ASSERT_TRUE(save);
        camera_->partPath = save->saver()->partPath();
        camera_->dialog = save->dialog();
        // The range's first second arrives; the recording starts once the
        // stream fell quiet after it.
        for (int i = 0; i < 3; ++i) {
            camera_->frames.enqueue(picture());
            tile_->pullFrame();
        }
        ASSERT_TRUE(waitFor([&] { return save->saver()->stage() == RangeSaver::Stage::Recording; }, 10000));
        ASSERT_TRUE(camera_->clip) << "the stream posts into the range's recorder";
        for (int i = 0; i < 25; ++i) {
            const media_test::AccessUnit& u = units()[std::size_t(i)];
            camera_->clip->postVideo(u.bytes.constData(), u.bytes.size(), u.key, false, i * 40000);
        }
        spinFor(200);
        ASSERT_TRUE(QFile::exists(camera_->partPath));
        ASSERT_TRUE(camera_->dialog && camera_->dialog->isVisible());
    }

    TempWorkDir work_;
    std::unique_ptr<QWidget> window_;
    OwnedCamera* camera_ = nullptr;
    QPointer<CameraTile> tile_;
    AtTheEnd end_;
};

}  // namespace

TEST_F(TileRangeSaveTest, ATileDeletedWhileItsRangeIsRecordedEndsTheSaveBeforeItsCameraGoes) {
    for (bool wholeWindow : {false, true}) {
        SCOPED_TRACE(wholeWindow ? "window deleted" : "tile deleted");
        if (!tile_) {
            end_ = AtTheEnd();
            SetUp();
        }
        recordARange();
        const QString part = camera_->partPath;
        if (wholeWindow)
            window_.reset();
        else
            delete tile_.data();
        EXPECT_FALSE(tile_);
        ASSERT_TRUE(end_.gone);
        EXPECT_FALSE(end_.clipHeld) << "the camera went while its stream still posted into the range's recorder";
        EXPECT_FALSE(end_.partLeft) << "the unfinished file was still there when the camera went";
        EXPECT_FALSE(end_.dialogOpen) << "the save's dialog was still open when the camera went";
        // Whatever was queued for the gone tile and its save runs now.
        spinFor(100);
        EXPECT_FALSE(QFile::exists(part));
        EXPECT_TRUE(QDir(desktop()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty())
            << qPrintable(QDir(desktop()).entryList(QDir::Files | QDir::Hidden | QDir::System).join(' '));
    }
}
