// Screenshots of a tile: the flash is a child of the window and nothing of
// the tile is touched after it is gone, the file never replaces another one,
// and a folder that cannot be made or written to is told on the tile.
#include "app/tile/tile_screenshot.h"
#include "app/tile/camera_tile.h"
#include "app/tile/camera_tile_view.h"
#include "controls/photo_snapshot.h"
#include "controls/screen_flash.h"
#include "fake_tile_camera.h"
#include "support/temp_work_dir.h"
#include "support/wait_for.h"
#include "utils/app_info_store.h"
#include "utils/client_utility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A small solid-colour frame; the tests tell which frame a saved screenshot caught by comparing
// its pixel (0,0) with the colour given here.
QImage picture(QRgb colour) {
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Only regular files ending in .png are listed, sorted by name, so a folder named like a PNG is
// not counted; the tests count them to see that a save landed and load the first.
QStringList pngs(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
}

class TileScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppInfoStore::instance().load(work_.path(), work_.path());
        // The tile is a child of the window, so resetting window_ also destroys the tile; the
        // deletion test depends on this, and the QPointer tile_ then reads null.
        camera_ = std::make_unique<FakeTileCamera>();
        // The tile lies in a window, as in the program.
        window_ = std::make_unique<QWidget>();
        window_->resize(800, 500);
        auto* layout = new QVBoxLayout(window_.get());
        tile_ = new CameraTile(camera_.get(), window_.get());
        layout->addWidget(tile_);
        // A 30 ms flash keeps each click short; tests that need the flash on screen longer set
        // their own duration.
        tile_->setFlashDuration(30);
        tile_->setSnapshotDirectory(desktop());
        window_->show();
        // Playing, with a picture on the surface.
        tile_->ui()->playButton()->click();
        emit camera_->played(PlayStatus::Playing);
        // One red frame is queued and pulled, so the surface holds a picture before any click; the
        // tests expect qRgb(200, 40, 40) in the first saved file.
        camera_->frames.enqueue(picture(qRgb(200, 40, 40)));
        tile_->pullFrame();
    }

    void TearDown() override {
        // Let the screenshots still running finish before their folders go.
        waitFor([this] { return !window_ || !window_->findChild<ScreenFlash*>(); }, 5000);
        spinFor(60);
    }

    QString desktop() const { return work_.file(QStringLiteral("home/Desktop")); }
    void click() { tile_->findChild<QPushButton*>(QStringLiteral("QPushButtonScreenshot"))->click(); }

    TempWorkDir work_;
    std::unique_ptr<FakeTileCamera> camera_;
    std::unique_ptr<QWidget> window_;
    QPointer<CameraTile> tile_;
};

}  // namespace

// The flash used to wait in a local event loop inside the click: a tile
// deleted meanwhile (list refresh, logout, closing) was then used after free.
TEST_F(TileScreenshotTest, TheTileOrItsWindowGoingDuringTheFlashLeavesTheFileSavedAndNothingTouched) {
    // The first pass deletes only the tile and the second the whole window; when the tile is gone,
    // SetUp builds a fresh camera, window and tile before the pass goes on.
    for (bool wholeWindow : {false, true}) {
        SCOPED_TRACE(wholeWindow ? "window deleted" : "tile deleted");
        if (!tile_) SetUp();
        // Clearing the desktop leaves exactly one PNG from this pass to find; the save has to make
        // the folder again.
        QDir(desktop()).removeRecursively();
        // The flash lasts 200 ms and the deletion fires after 20 ms, so the tile or window goes
        // while the flash is still up and after click() has returned.
        tile_->setFlashDuration(200);
        QTimer::singleShot(20, [this, wholeWindow] {
            if (wholeWindow)
                window_.reset();
            else
                delete tile_.data();
        });
        click();
        ASSERT_TRUE(waitFor([this] { return !tile_; }, 5000));
        ASSERT_TRUE(waitFor([this] { return pngs(desktop()).size() == 1; }, 5000));
        QImage saved;
        ASSERT_TRUE(saved.load(QDir(desktop()).filePath(pngs(desktop()).first())));
        EXPECT_EQ(saved.pixel(0, 0), qRgb(200, 40, 40));
        // Only the tile pass leaves a window; its flash must still go, and no PhotoSnapshot popup
        // may appear for a tile that no longer exists.
        if (window_) {
            EXPECT_TRUE(waitFor([this] { return !window_->findChild<ScreenFlash*>(); }, 5000));
            EXPECT_FALSE(window_->findChild<PhotoSnapshot*>());
        }
    }
}

TEST_F(TileScreenshotTest, TheFlashIsAChildOverTheWholeWindowThatFadesAndGoes) {
    tile_->setFlashDuration(300);
    QString saved;
    QObject::connect(tile_, &CameraTile::screenshotSaved, [&saved](const QString& p) { saved = p; });
    click();
    // The click returns at once; the flash runs on.
    auto* flash = window_->findChild<ScreenFlash*>();
    ASSERT_TRUE(flash);
    EXPECT_FALSE(flash->isWindow());
    EXPECT_TRUE(flash->isVisible());
    EXPECT_EQ(flash->geometry(), window_->rect());
    // Nothing is reported yet: the file is saved only once the flash has run.
    EXPECT_TRUE(saved.isEmpty());
    const QImage shown = window_->grab().toImage();
    // White over the tile's black, at 0.9 to begin with.
    EXPECT_GT(qGray(shown.pixel(shown.width() / 2, shown.height() / 2)), 180);
    ASSERT_TRUE(waitFor([&] { return !saved.isEmpty(); }, 5000));
    EXPECT_TRUE(waitFor([this] { return !window_->findChild<ScreenFlash*>(); }, 5000));
    auto* popup = window_->findChild<PhotoSnapshot*>();
    ASSERT_TRUE(popup);
    // It knows the file, so that it can offer to open the folder holding it.
    EXPECT_EQ(popup->filePath(), saved);
}

TEST_F(TileScreenshotTest, TwoScreenshotsInOneMinuteMakeTwoFiles) {
    QStringList saved;
    QObject::connect(tile_, &CameraTile::screenshotSaved, [&saved](const QString& p) { saved << p; });
    click();
    ASSERT_TRUE(waitFor([&] { return saved.size() == 1; }, 5000));
    // The second frame is green, so the pixel checks show each file holds the frame that was
    // current at its own click, even though both names come from the same minute.
    camera_->frames.enqueue(picture(qRgb(40, 200, 40)));
    tile_->pullFrame();
    click();
    ASSERT_TRUE(waitFor([&] { return saved.size() == 2; }, 5000));
    ASSERT_FALSE(saved[0].isEmpty());
    ASSERT_FALSE(saved[1].isEmpty());
    EXPECT_NE(saved[0], saved[1]);
    QImage first, second;
    ASSERT_TRUE(first.load(saved[0]));
    ASSERT_TRUE(second.load(saved[1]));
    EXPECT_EQ(first.pixel(0, 0), qRgb(200, 40, 40));
    EXPECT_EQ(second.pixel(0, 0), qRgb(40, 200, 40));
}

TEST_F(TileScreenshotTest, AFolderThatCannotBeMadeOrWrittenToIsToldOnTheTileInBothLanguages) {
    QFile plain(work_.file(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    struct Case {
        const char* what;
        QString folder;
        const char* qm;
        QString expected;
    };
    // /proc takes no new files, whoever asks (tests may run as root).
    const QString under = QDir::toNativeSeparators(plain.fileName() + QStringLiteral("/Desktop"));
    const Case cases[] = {
        {"folder under a file", plain.fileName() + QStringLiteral("/Desktop"), ":/res/lang/vcam_en_AM.qm",
         QStringLiteral("Screenshot not saved: the folder %1 cannot be created").arg(under)},
        {"folder under a file, Chinese", plain.fileName() + QStringLiteral("/Desktop"), ":/res/lang/vcam_zh_CN.qm",
         QStringLiteral("截图未保存：无法创建文件夹 %1").arg(under)},
        {"read-only folder", QStringLiteral("/proc"), ":/res/lang/vcam_en_AM.qm",
         QStringLiteral("Screenshot not saved: no file can be written in /proc")},
        {"read-only folder, Chinese", QStringLiteral("/proc"), ":/res/lang/vcam_zh_CN.qm",
         QStringLiteral("截图未保存：无法在 /proc 中写入文件")},
    };
    // Each case installs its own translator and removes it afterwards, so only that language
    // renders the notice.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTranslator language;
        ASSERT_TRUE(language.load(QLatin1String(c.qm)));
        QCoreApplication::installTranslator(&language);
        tile_->setSnapshotDirectory(c.folder);
        bool done = false;
        // The placeholder is replaced only if screenshotSaved fires; an empty path afterwards
        // therefore shows that the failure was reported with an empty path, not left unreported.
        QString saved = QStringLiteral("not reported");
        auto connection = QObject::connect(tile_, &CameraTile::screenshotSaved, [&](const QString& p) {
            saved = p;
            done = true;
        });
        click();
        ASSERT_TRUE(waitFor([&] { return done; }, 5000));
        // The lambda holds references to done and saved, which are local to this pass;
        // disconnecting stops a later emission from writing to them after the pass ends.
        QObject::disconnect(connection);
        QCoreApplication::removeTranslator(&language);
        EXPECT_TRUE(saved.isEmpty());
        EXPECT_TRUE(tile_->ui()->isNoticeVisible());
        EXPECT_EQ(tile_->ui()->noticeLabel()->text(), c.expected);
        EXPECT_FALSE(window_->findChild<PhotoSnapshot*>());
    }
}

// TileScreenshot::save is called directly, with no tile. The fixed time 09:05:42 yields names with
// "2026.03.07 09.05", so the seconds are not part of the name.
TEST(TileScreenshotSave, NamesFoldersAndCopies) {
    TempWorkDir work;
    const QDateTime when(QDate(2026, 3, 7), QTime(9, 5, 42));
    const QImage image = picture(qRgb(1, 2, 3));
    struct Case {
        const char* what;
        QString folder;
        QStringList present;     // files there before
        QString expected;        // file name written
        QStringList links = {};  // links there before: to the victim, or ending in '@' leading nowhere
    };
    // Links planted at the names a screenshot takes stay as they are, and
    // the file they lead to is never written.
    const QString victim = work.file(QStringLiteral("victim"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    const QString missing = work.file(QStringLiteral("a/b/Desktop"));
    const QString existing = work.file(QStringLiteral("Desktop"));
    QDir().mkpath(existing);
    const Case cases[] = {
        {"missing folder is made", missing, {}, QStringLiteral("Door 2026.03.07 09.05.png")},
        {"first name taken",
         existing,
         {QStringLiteral("Door 2026.03.07 09.05.png")},
         QStringLiteral("Door 2026.03.07 09.05 (2).png")},
        {"two names taken",
         existing,
         {QStringLiteral("Door 2026.03.07 09.05.png"), QStringLiteral("Door 2026.03.07 09.05 (2).png")},
         QStringLiteral("Door 2026.03.07 09.05 (3).png")},
        {"a folder of that name",
         existing,
         {QStringLiteral("Door 2026.03.07 09.05.png/")},
         QStringLiteral("Door 2026.03.07 09.05 (2).png")},
        {"links at the first names",
         existing,
         {},
         QStringLiteral("Door 2026.03.07 09.05 (3).png"),
         {QStringLiteral("Door 2026.03.07 09.05.png@"), QStringLiteral("Door 2026.03.07 09.05 (2).png")}},
        {"a link leading nowhere at the first name",
         existing,
         {},
         QStringLiteral("Door 2026.03.07 09.05 (2).png"),
         {QStringLiteral("Door 2026.03.07 09.05.png@")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty existing folder; the missing folder, once made by the
        // first case, is not used again.
        QDir(existing).removeRecursively();
        QDir().mkpath(existing);
        for (const QString& name : c.present) {
            // A name ending in '/' makes a directory of that name instead of a file, and the save
            // must step past it to "(2)".
            if (name.endsWith(QLatin1Char('/'))) {
                QDir(c.folder).mkpath(name);
                continue;
            }
            QFile f(QDir(c.folder).filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("earlier");
        }
        // A name ending in '@' loses the '@' and links to work/nowhere, which is never created, so
        // the link dangles; any other link points at the victim. The lambda is called twice per
        // link and gives the same pair both times.
        auto linkOf = [&](QString name) {
            const bool nowhere = name.endsWith(QLatin1Char('@'));
            if (nowhere) name.chop(1);
            return std::make_pair(QDir(c.folder).filePath(name),
                                  nowhere ? work.file(QStringLiteral("nowhere")) : victim);
        };
        for (const QString& l : c.links) ASSERT_TRUE(QFile::link(linkOf(l).second, linkOf(l).first));
        const TileScreenshot::Saved saved = TileScreenshot::save(image, c.folder, QStringLiteral("Door"), when);
        EXPECT_EQ(saved.failure, TileScreenshot::Failure::None);
        // The expected copy number is the first name in the sequence held by no file, folder or
        // link, dangling links included.
        EXPECT_EQ(saved.path, QDir(c.folder).filePath(c.expected));
        QImage back;
        EXPECT_TRUE(back.load(saved.path, "PNG"));
        // Every earlier file still holds "earlier": a save never replaces an existing file.
        for (const QString& name : c.present) {
            if (name.endsWith(QLatin1Char('/'))) continue;
            EXPECT_EQ(ClientUtility::readFileBytes(QDir(c.folder).filePath(name)), QByteArray("earlier"));
        }
        // Each planted link keeps its target, and the victim keeps its content.
        for (const QString& l : c.links)
            EXPECT_EQ(QFileInfo(linkOf(l).first).symLinkTarget(), linkOf(l).second) << qPrintable(l);
        EXPECT_EQ(ClientUtility::readFileBytes(victim), QByteArray("precious"));
    }
}
