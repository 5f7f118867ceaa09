// The first-run guide on a real X display with a window manager that places
// windows (openbox), with and without a compositing manager (xcompmgr): its
// bubbles stand over the parts of the window they name wherever the window
// is, when it moves and when its size changes, and the window shows around
// them as it is, nowhere dark or black.
#include "app/startup.h"
#include "app/window/guide_widget.h"
#include "app/window/guide_window.h"
#include "lib/controls/xvfb_display.h"
#include "support/temp_work_dir.h"
#include "utils/app_info_store.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

namespace {

const QColor kBubble(47, 128, 237);  // the built-in guide's bubbles
const QColor kPanel(0x30, 0x8C, 0x50);
const QColor kTitle(0x60, 0x30, 0x80);

bool near(const QColor& a, const QColor& b, int tolerance = 6) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QTest::qWait(20);
    return done();
}

// A program the test started on its display; ended with the test.
class Helper {
public:
    explicit Helper(const QString& program, const QStringList& args = {}) {
        process_.setProgram(program);
        process_.setArguments(args);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~Helper() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    bool start() {
        process_.start();
        return process_.waitForStarted(5000);
    }

private:
    QProcess process_;
};

// The value of a property of the root window, as xprop prints it.
QString rootProperty(const char* name) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QLatin1String(name)});
    xprop.waitForFinished(5000);
    return QString::fromUtf8(xprop.readAllStandardOutput());
}

// A main window as the guide meets it: a title bar holding the separator the
// menu bubble points at, and a page below, each in a colour of its own.
class MainLike : public QWidget {
public:
    MainLike() {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* bar = new QFrame(this);
        bar->setFixedHeight(48);
        bar->setStyleSheet(QStringLiteral("background:%1;").arg(kTitle.name()));
        auto* row = new QHBoxLayout(bar);
        row->addStretch();
        auto* line = new QFrame(bar);
        line->setObjectName(QStringLiteral("vert_line"));
        line->setFixedSize(1, 24);
        row->addWidget(line);
        row->addSpacing(120);
        // The sign-in page is the embedded browser's.
        auto* page = new QWebEngineView(this);
        page->setHtml(QStringLiteral("<html><body style=\"margin:0;background:%1\"></body></html>").arg(kPanel.name()));
        column->addWidget(bar);
        column->addWidget(page, 1);
    }
};

class GuideOnTheScreen : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ULO_REQUIRE_DISPLAY();
        // The engine's sandbox cannot start as root.
        if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            GTEST_SKIP() << "openbox is not installed (scripts/setup installs it)";
        if (GetParam() && QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty())
            GTEST_SKIP() << "xcompmgr is not installed";
        wm_ = std::make_unique<Helper>(QStringLiteral("openbox"), QStringList{QStringLiteral("--sm-disable")});
        ASSERT_TRUE(wm_->start());
        ASSERT_TRUE(waitFor([] { return rootProperty("_NET_SUPPORTING_WM_CHECK").contains("window id"); }))
            << "openbox does not manage the display";
        if (GetParam()) {
            compositor_ = std::make_unique<Helper>(QStringLiteral("xcompmgr"));
            ASSERT_TRUE(compositor_->start());
            ASSERT_TRUE(waitFor([] { return rootProperty("_NET_WM_CM_S0").size() > 0; }));
        }
    }
    void TearDown() override {
        compositor_.reset();
        wm_.reset();
    }

    // The display as it shows now.
    static QImage screen() {
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    }

    // The box of the bubbles' colour on the screen.
    static QRect bubbleBox(const QImage& s) {
        QRect box;
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x)
                if (near(s.pixelColor(x, y), kBubble, 3)) box |= QRect(x, y, 1, 1);
        return box;
    }

    // Every bubble inside the window, as Qt places them and as the display
    // shows them; the window's own colours around them.
    void expectBubblesOver(MainLike& window, GuideWindow* guide, const QString& shot) {
        const QRect frame(window.mapToGlobal(QPoint(0, 0)), window.size());
        const QList<GuideWidget*> bubbles = guide->findChildren<GuideWidget*>();
        ASSERT_EQ(bubbles.size(), 2);
        QRect all;
        for (GuideWidget* b : bubbles) {
            const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
            EXPECT_TRUE(frame.contains(r)) << qPrintable(shot);
            all |= r;
        }
        // The menu bubble points at the separator in the title bar.
        auto* line = window.findChild<QWidget*>(QStringLiteral("vert_line"));
        const QPoint lineAt = line->mapToGlobal(QPoint(0, 0));
        bool underLine = false;
        for (GuideWidget* b : bubbles) underLine |= b->mapToGlobal(QPoint(0, 0)) == lineAt + QPoint(-250, 40);
        EXPECT_TRUE(underLine) << qPrintable(shot);

        // Once the page has loaded: its colour in the corner no bubble covers.
        const QRect page(frame.left(), frame.top() + 48, frame.width(), frame.height() - 48);
        QImage s;
        ASSERT_TRUE(waitFor([&] {
            s = screen();
            return near(s.pixelColor(page.bottomRight() + QPoint(-4, -4)), kPanel) && all.intersects(bubbleBox(s)) &&
                   frame.contains(bubbleBox(s));
        })) << qPrintable(shot);
        // The screens, for whoever looks at the result.
        const QString artefacts = qEnvironmentVariable("ULO_BINARY_DIR", QDir::tempPath()) + "/guide-artefacts";
        QDir().mkpath(artefacts);
        s.save(QStringLiteral("%1/%2-%3.png")
                   .arg(artefacts, shot, GetParam() ? QStringLiteral("xcompmgr") : QStringLiteral("plain")));
        // Around the bubbles the window shows its own colours, in the page and
        // in the title bar alike.
        const QList<QPoint> samples = {page.topLeft() + QPoint(4, 4), page.bottomLeft() + QPoint(4, -4),
                                       page.bottomRight() + QPoint(-4, -4), page.center()};
        for (const QPoint& p : samples) {
            if (all.contains(p)) continue;
            EXPECT_TRUE(near(s.pixelColor(p), kPanel))
                << qPrintable(shot) << " at " << p.x() << "," << p.y() << ": " << qPrintable(s.pixelColor(p).name());
        }
        const QPoint title = frame.topLeft() + QPoint(4, 4);
        EXPECT_TRUE(near(s.pixelColor(title), kTitle))
            << qPrintable(shot) << ": " << qPrintable(s.pixelColor(title).name());
    }

    std::unique_ptr<Helper> wm_;
    std::unique_ptr<Helper> compositor_;
};

TEST_P(GuideOnTheScreen, BubblesStandOverTheWindowWhereverItIs) {
    TempWorkDir dir;
    AppInfoStore& settings = AppInfoStore::instance();
    settings.load(dir.path(), dir.file(QStringLiteral("data")));
    MainLike window;
    window.resize(900, 600);
    // Away from the screen's corner, as a program that centres its window.
    window.move(260, 210);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(startup::showGuideOnce(&window, dir.path(), settings, QStringLiteral("9.9.9")));
    QPointer<GuideWindow> guide;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* g = qobject_cast<GuideWindow*>(w)) guide = g;
    ASSERT_FALSE(guide.isNull());
    expectBubblesOver(window, guide, QStringLiteral("placed"));
    if (HasFatalFailure()) return;

    window.move(40, 300);
    ASSERT_TRUE(waitFor([&] { return window.mapToGlobal(QPoint(0, 0)).x() < 200; }));
    expectBubblesOver(window, guide, QStringLiteral("moved"));
    if (HasFatalFailure()) return;

    window.resize(700, 480);
    ASSERT_TRUE(waitFor([&] { return window.width() == 700; }));
    QTest::qWait(100);
    expectBubblesOver(window, guide, QStringLiteral("resized"));
    if (HasFatalFailure()) return;

    // Clicked away, the guide leaves the window as it was.
    for (int i = 0; i < 2 && guide; ++i) {
        QTest::mouseClick(guide, Qt::LeftButton, Qt::NoModifier, QPoint(5, 60));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(guide.isNull());
    ASSERT_TRUE(waitFor([&] { return bubbleBox(screen()).isEmpty(); }));
}

INSTANTIATE_TEST_SUITE_P(Compositor, GuideOnTheScreen, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Xcompmgr") : std::string("None");
                         });

}  // namespace
