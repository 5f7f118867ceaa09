// Pop-ups with and without a compositing manager: translucent with rounded,
// transparent corners where one blends them; otherwise no translucency and
// every pixel painted, so an X server without a compositor shows no black.
#include "app/window/face_menu.h"
#include "app/window/guide_widget.h"
#include "app/window/guide_window.h"
#include "app/window/view_mode_list_widget.h"
#include "controls/compositing.h"
#include "controls/m_message_box.h"
#include "controls/photo_snapshot.h"
#include "controls/ulo_tool_tip.h"
#include "support/temp_work_dir.h"
#include "window_test_support.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct Popup {
    const char* name;
    std::function<QWidget*()> make;  // a top-level pop-up, ready to paint
};

QImage picture(QWidget* widget) {
    widget->ensurePolished();
    if (auto* menu = qobject_cast<QMenu*>(widget)) menu->adjustSize();
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

QList<QPoint> corners(const QImage& image) {
    return {{0, 0}, {image.width() - 1, 0}, {0, image.height() - 1}, {image.width() - 1, image.height() - 1}};
}

class PopupCompositingTest : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() {
        // The program's style sheet, as the pop-ups meet it.
        QFile css(QStringLiteral(":/res/css/general.css"));
        ASSERT_TRUE(css.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(css.readAll()));
    }
    static void TearDownTestSuite() {
        qApp->setStyleSheet(QString());
        Compositing::forceForTest(Compositing::Answer::Detect);
    }
    void SetUp() override {
        Compositing::forceForTest(GetParam() ? Compositing::Answer::Translucent : Compositing::Answer::Opaque);
    }

    WindowTestEnv env_;
};

const Popup kPopups[] = {
    {"user menu", [] { return new FaceMenu(); }},
    {"user menu's language list", [] { return (new FaceMenu())->languageMenu(); }},
    {"layout menu", [] { return new ViewModeListWidget(); }},
    {"message box",
     [] {
         auto* box = new MMessageBox();
         box->findChild<QLabel*>(QStringLiteral("msg_body_"))->setText(QStringLiteral("Are you sure?"));
         box->adjustSize();
         return box;
     }},
    {"tool tip",
     [] {
         auto* tip = new ULOToolTip();
         tip->setTitle(QStringLiteral("Digital zoom"));
         tip->setContent(QStringLiteral("Hold Ctrl and turn the wheel"));
         return tip;
     }},
    {"snapshot pop-up without a window",
     [] {
         QPixmap shot(320, 180);
         shot.fill(Qt::darkCyan);
         return new PhotoSnapshot(shot, QStringLiteral("Saved to /home/user/Desktop/Door.png"), nullptr, nullptr);
     }},
};

}  // namespace

TEST_P(PopupCompositingTest, PopupsAreTranslucentOnlyWhereACompositorBlendsThem) {
    const bool compositor = GetParam();
    for (const Popup& popup : kPopups) {
        SCOPED_TRACE(popup.name);
        QWidget* widget = popup.make();
        std::unique_ptr<QWidget> owner(widget->parentWidget() ? widget->window() : widget);
        ASSERT_TRUE(widget->isWindow());
        EXPECT_EQ(widget->testAttribute(Qt::WA_TranslucentBackground), compositor);
        const QImage image = picture(widget);
        ASSERT_FALSE(image.isNull());
        saveShot(widget, QStringLiteral("popup %1 %2")
                             .arg(QLatin1String(popup.name),
                                  compositor ? QStringLiteral("translucent") : QStringLiteral("opaque")));
        for (const QPoint& at : corners(image)) {
            const QColor c = image.pixelColor(at);
            if (compositor) {
                // The old look: rounded (or shadowed) corners let the desktop through.
                if (at == QPoint(0, 0)) {
                    EXPECT_LT(c.alpha(), 255);
                }
            } else {
                // Painted to the last pixel, and in the panel's colours, not black.
                EXPECT_EQ(c.alpha(), 255) << at.x() << "," << at.y();
                EXPECT_GT(c.red() + c.green() + c.blue(), 3 * 0x18) << at.x() << "," << at.y();
            }
        }
    }
}

// The guide lies over the main window as its child and paints nothing: the
// window shows as it is, with or without a compositor (the program's style
// sheet paints nothing over it either). Its bubbles are small windows kept
// over the window, inside it whatever its size, with their rounded shape.
TEST_P(PopupCompositingTest, TheGuideShowsTheWindowAroundItsBubblesWithOrWithoutACompositor) {
    const bool compositor = GetParam();
    QWidget window;
    window.resize(640, 400);
    window.move(100, 50);
    auto* page = new QLabel(&window);
    page->setStyleSheet(QStringLiteral("background:#336699;"));
    page->setGeometry(window.rect());
    window.show();
    TempWorkDir dir;
    QFile manifest(dir.file(QStringLiteral("guides.json")));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write(R"({"version":1,"guides":[{"id":1,"x":300,"y":200,"width":200,"height":100,"title":"Zoom",)"
                   R"("content":"Hold Ctrl","background":"200,40,40","placement":0,"placementTarget":""}]})");
    manifest.close();
    // In the order the start-up uses.
    auto* guide = new GuideWindow(&window);
    guide->setCoveredWindow(&window);
    ASSERT_EQ(guide->loadManifest(manifest.fileName()), 1);
    EXPECT_FALSE(guide->isWindow());
    EXPECT_EQ(guide->geometry(), window.rect());
    const QImage shown = picture(&window);
    for (const QPoint& at : {QPoint(5, 5), QPoint(400, 290), QPoint(630, 390)})
        EXPECT_EQ(shown.pixelColor(at), QColor(0x33, 0x66, 0x99)) << at.x() << "," << at.y();

    ASSERT_EQ(guide->bubbles().size(), 1);
    GuideWidget* bubble = guide->bubbles().first();
    EXPECT_TRUE(bubble->isWindow());
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_EQ(bubble->geometry(), QRect(window.mapToGlobal(QPoint(300, 200)), QSize(200, 100)));
    const QImage face = picture(bubble);
    saveShot(bubble, QStringLiteral("popup guide bubble %1")
                         .arg(compositor ? QStringLiteral("translucent") : QStringLiteral("opaque")));
    EXPECT_EQ(face.pixelColor(100, 90), QColor(200, 40, 40));
    EXPECT_FALSE(bubble->mask().contains(QPoint(0, 0))) << "a rounded corner";
    EXPECT_TRUE(bubble->mask().contains(QPoint(100, 50)));

    // A smaller window: the guide still covers it, the bubble inside it.
    window.resize(450, 250);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(guide->geometry(), window.rect());
    EXPECT_TRUE(QRect(window.mapToGlobal(QPoint(0, 0)), window.size()).contains(bubble->geometry()))
        << bubble->geometry().x() << "," << bubble->geometry().y();
}

INSTANTIATE_TEST_SUITE_P(Compositor, PopupCompositingTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Present") : std::string("Absent");
                         });
