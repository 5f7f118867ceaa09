// A person's way through the real program: it is started, signed in through
// its sign-in page, watched in the grid, and every feature of the camera page
// is used through the mouse and the keyboard on an X display, against the
// simulator; then it quits, and a second start signs in from the cached
// account. Each step is checked on screen (screenshots compared by region)
// and, where the peer sees it, in the simulator's records. The screenshots of
// every step are kept in <build>/journey-artefacts.
#include "journey/program_run.h"
#include "journey/screen_look.h"
#include "journey/x_driver.h"
#include "lib/camera/media/support/pulse_server.h"
#include "lib/controls/xvfb_display.h"
#include "private_keyring.h"
#include "support/sim_process.h"
#include "support/wait_for.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVector>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The window's fixed parts (pixels): title bar and its line, the left bar
// at its narrowest (it widens to its room names, up to kLeftBarMost), bottom
// bar, and a tile's top bar.
constexpr int kTitleBar = 48 + 1;
constexpr int kLeftBar = 120;
constexpr int kLeftBarMost = 200;
constexpr int kBottomBar = 30;
constexpr int kTileTopBar = 32;

constexpr int kStepMs = 30000;      // the longest any step may take
constexpr int kBarSettledMs = 500;  // longer than a tile's bar takes to slide in
constexpr int kSampleRate = 8000;

// One camera of the demo account as the simulator's catalogue has it, in the
// order of the account's list (the order of the tiles).
struct Camera {
    QString did;
    QString name;
    bool playable = false;  // online, awake, no pin code
    bool pin = false;
    bool motor = false;
};

QList<Camera> accountCameras() {
    QFile f(qEnvironmentVariable("ULO_SOURCE_DIR") + QStringLiteral("/tools/sim/catalogue.json"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QJsonObject catalogue = QJsonDocument::fromJson(f.readAll()).object();
    const QString account = catalogue.value(QLatin1String("accounts"))
                                .toArray()
                                .at(0)
                                .toObject()
                                .value(QLatin1String("user_id"))
                                .toString();
    QHash<QString, QJsonObject> models;
    for (const QJsonValue& m : catalogue.value(QLatin1String("models")).toArray())
        models.insert(m.toObject().value(QLatin1String("model")).toString(), m.toObject());
    QList<Camera> out;
    for (const QJsonValue& v : catalogue.value(QLatin1String("cameras")).toArray()) {
        const QJsonObject c = v.toObject();
        const QString model = c.value(QLatin1String("model")).toString();
        // The client drops cameras whose model it has no profile for.
        if (c.value(QLatin1String("account")).toString() != account || !models.contains(model)) continue;
        Camera cam;
        cam.did = c.value(QLatin1String("did")).toString();
        cam.name = c.value(QLatin1String("name")).toString();
        cam.pin = !c.value(QLatin1String("pin_code")).toString().isEmpty();
        cam.playable = c.value(QLatin1String("online")).toBool(true) &&
                       !c.value(QLatin1String("asleep")).toBool(false) && !cam.pin;
        cam.motor = models.value(model).value(QLatin1String("ptz_direction")).toInt(0) != 0;
        out.append(cam);
    }
    return out;
}

QString pinOf(const QString& did) {
    QFile f(qEnvironmentVariable("ULO_SOURCE_DIR") + QStringLiteral("/tools/sim/catalogue.json"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).object().value(QLatin1String("cameras")).toArray())
        if (v.toObject().value(QLatin1String("did")).toString() == did)
            return v.toObject().value(QLatin1String("pin_code")).toString();
    return {};
}

class Journey : public ::testing::Test {
protected:
    void SetUp() override {
        ULO_REQUIRE_DISPLAY();
        if (!XDriver::available()) GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
        ASSERT_TRUE(home_.isValid());
        artefacts_ = qEnvironmentVariable("ULO_BINARY_DIR") + QStringLiteral("/journey-artefacts");
        QDir(artefacts_).removeRecursively();
        QDir().mkpath(artefacts_ + QStringLiteral("/docs"));
        QDir().mkpath(home_.filePath(QStringLiteral("Desktop")));

        keyring_ = std::make_unique<PrivateKeyring>();
        ASSERT_TRUE(keyring_->isReady()) << qPrintable(keyring_->error());
        QString error;
        ASSERT_TRUE(pulse_.start(&error)) << qPrintable(error);
        sim_ = std::make_unique<SimProcess>();
        ASSERT_TRUE(sim_->isReady()) << qPrintable(sim_->error());
        cameras_ = accountCameras();
        ASSERT_GE(cameras_.size(), 5) << "the simulator's catalogue";
        timer_.start();
    }

    void TearDown() override {
        // A failure leaves the last screen behind for whoever reads the report.
        if (HasFailure() && run_ && run_->isRunning()) shot(QStringLiteral("failure"));
        run_.reset();
    }

    // ---- the program --------------------------------------------------------

    // A start of the program in the same working and home directories, as a
    // person starts it again on the same computer.
    void startProgram() {
        run_ =
            std::make_unique<ProgramRun>(home_.filePath(QStringLiteral("work")), home_.path(), sim_->deploymentPath());
        QDir().mkpath(home_.filePath(QStringLiteral("work")));
        // English until the person chooses otherwise.
        QFile config(home_.filePath(QStringLiteral("work/config.dll")));
        if (!config.exists()) {
            ASSERT_TRUE(config.open(QIODevice::WriteOnly));
            config.write(R"({"machineCode": "sg", "language": 1})");
            config.close();
        }
        ASSERT_TRUE(run_->start()) << qPrintable(ProgramRun::executable());
        ASSERT_TRUE(x_.attach(run_->pid(), kStepMs)) << qPrintable(x_.lastError() + run_->outputTail());
    }

    // Keeps the screen of a step as <NN>-<name>.png.
    void shot(const QString& name) {
        x_.refreshGeometry();
        x_.grab().save(QStringLiteral("%1/%2-%3.png").arg(artefacts_).arg(++shots_, 2, 10, QLatin1Char('0')).arg(name));
    }
    // A small copy for the documentation.
    void docShot(const QString& name, const QImage& image) {
        const QImage small = image.width() > 800 ? image.scaledToWidth(800, Qt::SmoothTransformation) : image;
        small.save(QStringLiteral("%1/docs/%2.png").arg(artefacts_, name));
    }

    bool waitUntil(const std::function<bool(const QImage&)>& fn, int ms = kStepMs) { return x_.waitUntil(fn, ms); }

    // ---- where things are ---------------------------------------------------

    QRect gridArea() const {
        const QSize s = x_.size();
        return QRect(leftBar_, kTitleBar, s.width() - leftBar_, s.height() - kTitleBar - kBottomBar);
    }
    // The left bar's width as it shows: its right edge is a line of its own
    // colour between the bar and the grid, below the room buttons.
    static int leftBarWidth(const QImage& screen) {
        const int y = screen.height() - kBottomBar - 8;
        for (int x = kLeftBar - 4; x <= kLeftBarMost + 4 && x < screen.width(); ++x)
            if (look::near(screen.pixel(x, y), 0xFF2E3440, 6) && look::near(screen.pixel(x - 2, y), 0xFF1C2027, 6) &&
                look::near(screen.pixel(x + 2, y), 0xFF14171C, 6))
                return x + 1;
        return -1;
    }
    QRect titleBar() const { return QRect(0, 0, x_.size().width(), kTitleBar - 1); }
    // The user's picture, on the right of the title bar (the application's
    // own, on the left, is blue as well).
    QRect userPicture(const QImage& screen) const {
        const int half = x_.size().width() / 2;
        return look::colourBox(screen, QRect(half, 0, half, kTitleBar - 1), 0xFF3A7BD5, 20, 20);
    }
    QRect leftBar() const { return QRect(0, kTitleBar, leftBar_ - 1, x_.size().height() - kTitleBar - kBottomBar); }
    QList<QRect> tiles(const QImage& screen) const { return cameraTiles(screen, gridArea()); }
    // The cameras' tiles; the places left over on a page show the
    // application's picture on black, without a top bar.
    static QList<QRect> cameraTiles(const QImage& screen, const QRect& area) {
        QList<QRect> out;
        for (const QRect& t : look::tiles(screen, area)) {
            const QRect top(t.left(), t.top(), t.width(), kTileTopBar);
            if (look::colourCount(screen, top, 0xFF000000, 2) < top.width() * top.height() * 9 / 10) out.append(t);
        }
        return out;
    }
    // The picture part of a tile, between its top bar and the bottom bar's place.
    static QRect videoOf(const QRect& tile) {
        return QRect(tile.left() + 8, tile.top() + kTileTopBar + 4, tile.width() - 16, tile.height() / 2 - kTileTopBar);
    }
    static QRect lowerPartOf(const QRect& tile) { return QRect(tile.left(), tile.bottom() - 120, tile.width(), 121); }
    // The blue button of an overlay (play, wake up) inside a tile.
    static QRect accentButton(const QImage& screen, const QRect& area) {
        const QRect box = look::colourBox(screen, area, look::kAccent, 6, 1200);
        return box.width() >= 50 && box.height() >= 20 ? box : QRect();
    }

    // The middle of the window, where the client's questions show.
    QRect middle() const {
        return QRect(x_.size().width() / 4, x_.size().height() / 4, x_.size().width() / 2, x_.size().height() / 2);
    }
    // A question (the client's message box): a blue OK button that was not
    // there before. The frame around the box depends on a compositor (black
    // corners without one); nothing here looks at it.
    bool questionShows(const QImage& screen, const QImage& before) const {
        for (const QRect& box : newAccentShapes(screen, before, middle()))
            if (box.width() >= 60 && box.width() <= 250 && box.height() >= 20 && box.height() <= 60) return true;
        return false;
    }
    // The boxes of the shapes of solid blue that were not there before inside
    // area, of a button's size or more. Solid: blue a few pixels away on
    // every side, which a button is and the thin ring around the chosen tile
    // (that may move meanwhile) is not. One shape each: a tile's Play button
    // may come up meanwhile too.
    static QList<QRect> newAccentShapes(const QImage& screen, const QImage& before, const QRect& area) {
        const QRect r = area.intersected(screen.rect());
        const auto accent = [](const QImage& s, int x, int y) {
            return s.valid(x, y) && look::near(s.pixel(x, y), look::kAccent, 4);
        };
        QVector<char> solid(r.width() * r.height(), 0);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                solid[(y - r.top()) * r.width() + x - r.left()] =
                    accent(screen, x, y) && !accent(before, x, y) && accent(screen, x - 4, y) &&
                    accent(screen, x + 4, y) && accent(screen, x, y - 4) && accent(screen, x, y + 4);
        QList<QRect> shapes;
        QVector<QPoint> stack;
        for (int i = 0; i < solid.size(); ++i) {
            if (solid[i] != 1) continue;
            QRect box;
            int count = 0;
            solid[i] = 2;
            stack = {QPoint(i % r.width(), i / r.width())};
            while (!stack.isEmpty()) {
                const QPoint p = stack.takeLast();
                box |= QRect(p + r.topLeft(), QSize(1, 1));
                ++count;
                for (const QPoint& d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint n = p + d;
                    if (n.x() < 0 || n.y() < 0 || n.x() >= r.width() || n.y() >= r.height()) continue;
                    char& seen = solid[n.y() * r.width() + n.x()];
                    if (seen != 1) continue;
                    seen = 2;
                    stack.append(n);
                }
            }
            if (count > 1000) shapes.append(box);
        }
        return shapes;
    }

    // Whether the chosen tile's ring (three pixels of blue in the gap around
    // it) frames the tile: all three lines of blue along each of its four
    // edges, at the grid's edges as well.
    static bool framed(const QImage& screen, const QRect& tile) {
        const QRect strips[] = {QRect(tile.left(), tile.top() - 6, tile.width(), 8),
                                QRect(tile.left(), tile.bottom() - 1, tile.width(), 8),
                                QRect(tile.left() - 6, tile.top(), 8, tile.height()),
                                QRect(tile.right() - 1, tile.top(), 8, tile.height())};
        for (const QRect& strip : strips)
            if (look::colourCount(screen, strip, look::kAccent, 8) < qMax(strip.width(), strip.height()) * 27 / 10)
                return false;
        return true;
    }
    // Where the health figures of a tile show: the top left of its picture.
    static QRect healthCorner(const QRect& tile) {
        return QRect(tile.left() + 8, tile.top() + kTileTopBar + 8, qMin(140, tile.width() - 16), 40);
    }
    // The health figures: a dark panel with light text over the picture.
    static bool healthShows(const QImage& screen, const QRect& tile) {
        const QRect corner = healthCorner(tile);
        int dark = 0;
        for (int y = corner.top(); y <= corner.bottom(); ++y)
            for (int x = corner.left(); x <= corner.right(); ++x) dark += qGray(screen.pixel(x, y)) < 70;
        return dark > corner.width() * corner.height() * 3 / 4 &&
               look::colourCount(screen, corner, 0xFFE6E9EF, 40) > 60;
    }
    // The stalled mark: a red band at the top of the figures.
    static bool stalledShows(const QImage& screen, const QRect& tile) {
        return look::colourCount(screen, healthCorner(tile), look::kAuthError, 24) > 400;
    }

    // The checked button of the date line: blue, lighter under the pointer.
    static QRect chosenDate(const QImage& screen, const QRect& row) {
        const QRect box = look::colourBox(screen, row, look::kAccent, 8, 200);
        return box.isEmpty() ? look::colourBox(screen, row, look::kAccentHover, 8, 200) : box;
    }

    // The tile of the camera at index i of the list on the current page.
    QRect tileOf(int index, const QImage& screen) const {
        const QList<QRect> t = tiles(screen);
        const int perPage = grid_ * grid_;
        const int place = index % perPage;
        return place < t.size() ? t.at(place) : QRect();
    }
    int indexOf(const std::function<bool(const Camera&)>& fn) const {
        for (int i = 0; i < cameras_.size(); ++i)
            if (fn(cameras_.at(i))) return i;
        return -1;
    }

    // Whether the picture in the region changes within a couple of seconds.
    bool plays(const QRect& video) {
        const QImage first = x_.grab();
        if (look::colourCount(first, video, 0xFF1C2027, 2) > video.width() * video.height() / 2) return false;
        return waitFor([&] { return look::changed(first, x_.grab(), video) > 0.0005; }, 3000);
    }
    bool waitPlaying(const QRect& video, int ms = kStepMs) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            if (plays(video)) return true;
        return false;
    }

    // ---- the simulator ------------------------------------------------------

    QJsonObject cameraState(const QString& did) {
        QJsonObject reply;
        sim_->control("POST", QStringLiteral("camera"), {{QStringLiteral("did"), did}}, &reply);
        return reply;
    }
    QJsonArray statsEvents() {
        QJsonObject reply;
        sim_->control("GET", QStringLiteral("stats"), {}, &reply);
        return reply.value(QLatin1String("events")).toArray();
    }
    int statsCount(const QString& key) {
        int n = 0;
        for (const QJsonValue& e : statsEvents())
            if (e.toObject().value(QLatin1String("key")).toString() == key) ++n;
        return n;
    }

    // ---- steps shared by the runs -------------------------------------------

    // The guide's bubbles (blue, with a title and a text) over a cover; no
    // page shows through. What the cover looks like depends on a compositor
    // (black under Xvfb without one); the test does not look at it.
    bool guideShows(const QImage& screen) const {
        return !signInPageShows(screen) && userPicture(screen).isEmpty() &&
               look::colourCount(screen, QRect(QPoint(0, 0), x_.size()), look::kAccent, 4) > 5000;
    }
    // The sign-in page: its dark background over most of the window, and the
    // big blue sign-in button in the middle (the guide's bubbles over the
    // empty window are as blue and as wide, but taller, and stand aside).
    bool signInPageShows(const QImage& screen) const {
        const QRect content(0, kTitleBar, x_.size().width(), x_.size().height() - kTitleBar);
        const QRect button = look::colourBox(screen, content, look::kAccent, 4, 4000);
        return look::colourCount(screen, content, 0xFF14171C, 2) > content.width() * content.height() * 2 / 5 &&
               button.width() >= 150 && button.height() < 80 &&
               qAbs(button.center().x() - content.center().x()) < content.width() / 10;
    }

    void dismissGuide();
    void signInThroughThePage(const QString& account, const QString& password);
    void waitForCameraPage();
    void chooseGrid(int n);
    void confirmAndQuit();
    void openUserMenu();

    QTemporaryDir home_;
    QString artefacts_;
    std::unique_ptr<PrivateKeyring> keyring_;
    media_test::PulseServer pulse_;
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<ProgramRun> run_;
    XDriver x_;
    QList<Camera> cameras_;
    int grid_ = 1;
    int leftBar_ = kLeftBar;
    int shots_ = 0;
    QElapsedTimer timer_;
};

void Journey::signInThroughThePage(const QString& account, const QString& password) {
    // The first start of a version shows the guide over the window first.
    ASSERT_TRUE(waitUntil([&](const QImage& s) { return signInPageShows(s) || guideShows(s); }, 60000))
        << "neither the sign-in page nor the guide shows";
    dismissGuide();
    if (HasFatalFailure()) return;
    // The page's sign-in button is the big blue one in the middle.
    QRect button;
    ASSERT_TRUE(waitUntil([&](const QImage& s) {
        if (!signInPageShows(s)) return false;
        button = look::colourBox(s, QRect(QPoint(0, kTitleBar), x_.size()), look::kAccent, 4, 4000);
        return button.width() >= 150;
    })) << "the sign-in page does not show";
    const QImage empty = x_.grab();
    docShot(QStringLiteral("sign-in"), empty);
    shot(QStringLiteral("sign-in-page"));
    // A click beside the form, then the keyboard: Tab reaches the account field.
    x_.click(QPoint(button.left() / 2, button.center().y()));
    x_.key(QStringLiteral("Tab"));
    x_.type(account);
    x_.key(QStringLiteral("Tab"));
    x_.type(password);
    const QRect fields(button.left(), button.top() - 160, button.width(), 150);
    ASSERT_TRUE(waitUntil([&](const QImage& s) { return look::changed(empty, s, fields) > 0.01; }))
        << "nothing typed shows in the form";
    shot(QStringLiteral("sign-in-typed"));
    x_.key(QStringLiteral("Return"));
}

void Journey::dismissGuide() {
    if (!guideShows(x_.grab())) return;
    shot(QStringLiteral("guide"));
    // A click takes the topmost bubble away, one after the other.
    for (int bubbles = 0; bubbles < 10; ++bubbles) {
        const QImage s = x_.grab();
        if (!guideShows(s)) return;
        const QRect all = look::colourBox(s, QRect(QPoint(0, 0), x_.size()), look::kAccent, 4, 1000);
        const int before = look::colourCount(s, all, look::kAccent, 4);
        x_.click(all.topLeft() + QPoint(12, 12));
        ASSERT_TRUE(waitUntil([&](const QImage& now) {
            return look::colourCount(now, all, look::kAccent, 4) < before - 1000 || !guideShows(now);
        })) << "a click does not take a guide bubble away";
    }
    FAIL() << "the guide does not end";
}

void Journey::waitForCameraPage() {
    // The user's picture shows in the title bar with the camera page only.
    ASSERT_TRUE(waitUntil(
        [&](const QImage& s) {
            if (userPicture(s).isEmpty()) return false;
            const int bar = leftBarWidth(s);
            if (bar > 0) leftBar_ = bar;
            return bar > 0 && !tiles(s).isEmpty();
        },
        60000))
        << "the camera page does not show" << qPrintable(run_->outputTail());
    std::printf("journey: the left bar is %d pixels wide\n", leftBar_);
    grid_ = 1;
    // The grid a person chose before comes back; count what shows.
    const QList<QRect> t = tiles(x_.grab());
    grid_ = t.size() > 4 ? 3 : t.size() > 1 ? 2 : 1;
}

void Journey::chooseGrid(int n) {
    const QImage before = x_.grab();
    // The view-mode selector: the lighter box left of the user's picture.
    const QRect user = userPicture(before);
    ASSERT_FALSE(user.isEmpty()) << "no user picture in the title bar";
    const QRect selector =
        look::colourBox(before, QRect(user.left() - 200, 4, 190, kTitleBar - 10), 0xFF252A33, 2, 200);
    ASSERT_FALSE(selector.isEmpty()) << "no view-mode selector";
    x_.click(selector.center());
    // Its list drops below it: one 32-pixel row per grid shape (1, 4 and 9
    // cameras first), then "Save layout as…". It is read once two
    // screenshots agree: one taken while it is being drawn shows only part
    // of it.
    QRect list;
    ASSERT_TRUE(waitUntil([&](const QImage& s) {
        const QRect seen = look::colourBox(
            s, QRect(selector.left() - 40, selector.bottom() + 2, selector.width() + 80, 360), 0xFF252A33, 2, 2000);
        const bool settled = seen.height() >= 60 && seen == list;
        list = seen;
        return settled;
    })) << "the view-mode list does not open";
    const int row = n == 1 ? 0 : n == 2 ? 1 : 2;
    const int kRows = 8, kRowHeight = 32;
    // The rows sit under the list's top edge (its arrow, or a thin border):
    // two thirds of what the list has beyond its rows.
    const int firstRow = list.top() + (list.height() - kRows * kRowHeight) * 2 / 3;
    x_.click(QPoint(list.center().x(), firstRow + row * kRowHeight + kRowHeight / 2));
    const int expected = qMin(n * n, cameras_.size());
    ASSERT_TRUE(waitUntil([&](const QImage& s) { return tiles(s).size() == expected; }))
        << "the grid does not show " << expected << " tiles";
    grid_ = n;
}

void Journey::openUserMenu() {
    const QRect user = userPicture(x_.grab());
    ASSERT_FALSE(user.isEmpty()) << "no user picture in the title bar";
    x_.click(user.center());
    ASSERT_TRUE(waitUntil([&](const QImage& s) {
        return look::colourCount(s, QRect(user.left() - 20, user.bottom() + 2, 240, 150), 0xFF252A33, 2) > 3000;
    })) << "the user menu does not open";
}

void Journey::confirmAndQuit() {
    const QImage before = x_.grab();
    const QPoint close = look::findPicture(before, titleBar(), look::resourcePicture(QStringLiteral("title_close")));
    ASSERT_NE(close, QPoint(-1, -1)) << "no close button";
    x_.click(close);
    ASSERT_TRUE(waitUntil([&](const QImage& s) { return questionShows(s, before); })) << "no question before closing";
    shot(QStringLiteral("quit-question"));
    x_.key(QStringLiteral("Return"));
    ASSERT_TRUE(run_->waitForExit(60000)) << "the program does not end";
    EXPECT_FALSE(run_->crashed()) << qPrintable(run_->outputTail());
    EXPECT_EQ(run_->exitCode(), 0) << qPrintable(run_->outputTail());
}

// ctest names the test after the suite: "journey.*".
using journey = Journey;

}  // namespace

TEST_F(journey, PersonSignsInWatchesEveryFeatureQuitsAndComesBack) {
    const int watch = indexOf([](const Camera& c) { return c.motor && c.playable; });
    const int pinCamera = indexOf([](const Camera& c) { return c.pin; });
    ASSERT_GE(watch, 0) << "a motorised camera";
    ASSERT_GE(pinCamera, 0) << "a camera with a pin code";
    const Camera& cam = cameras_.at(watch);

    // ---- start, sign-in page, account typed ---------------------------------
    startProgram();
    shot(QStringLiteral("start"));
    QJsonObject demo;
    {
        QFile simJson(sim_->stateDir() + QStringLiteral("/sim.json"));
        ASSERT_TRUE(simJson.open(QIODevice::ReadOnly));
        demo = QJsonDocument::fromJson(simJson.readAll()).object();
    }
    signInThroughThePage(demo.value(QLatin1String("demo_account")).toString(),
                         demo.value(QLatin1String("demo_password")).toString());
    if (HasFatalFailure()) return;

    // ---- camera page ---------------------------------------------------------
    waitForCameraPage();
    if (HasFatalFailure()) return;
    EXPECT_EQ(sim_->requestCount(QStringLiteral("account.vevodu.test"), QStringLiteral("/pass/serviceLoginAuth")), 1);
    shot(QStringLiteral("camera-page"));

    // ---- the keys act on the grid at once, with no click into it first -------
    x_.key(QStringLiteral("9"));
    ASSERT_TRUE(waitUntil([&](const QImage& s) { return tiles(s).size() == qMin(9, cameras_.size()); }))
        << "the key 9 right after the sign-in does not show nine cameras";
    grid_ = 3;
    shot(QStringLiteral("keys-after-sign-in"));

    // ---- 2x2: every camera of the first page that offers Play plays ---------
    chooseGrid(2);
    if (HasFatalFailure()) return;
    shot(QStringLiteral("grid-2x2"));
    int playsStarted = 0;
    {
        const QImage s = x_.grab();
        const QList<QRect> t = tiles(s);
        for (int i = 0; i < t.size(); ++i) {
            const QRect play = accentButton(s, t.at(i));
            if (play.isEmpty()) continue;
            x_.click(play.center());
        }
        for (int i = 0; i < t.size() && i < cameras_.size(); ++i) {
            if (!cameras_.at(i).playable) continue;
            EXPECT_TRUE(waitPlaying(videoOf(t.at(i)))) << qPrintable(cameras_.at(i).name) << " does not play";
            ++playsStarted;
        }
        ASSERT_GE(playsStarted, 1);
        x_.move(QPoint(kLeftBar / 2, x_.size().height() - 5));
        spinFor(0);
        const QImage grid = x_.grab();
        docShot(QStringLiteral("grid-playing"), grid);
        shot(QStringLiteral("grid-playing"));
    }

    // ---- 3x3 --------------------------------------------------------------------
    chooseGrid(3);
    if (HasFatalFailure()) return;
    shot(QStringLiteral("grid-3x3"));

    // ---- a room, then all rooms -----------------------------------------------
    {
        // The left bar's buttons, top to bottom: all rooms, default room,
        // shared, then the account's rooms. Their pictures sit in one column.
        const QImage s = x_.grab();
        QList<int> rows;
        const QRect column(16, kTitleBar + 4, 24, leftBar().height() - 8);
        for (int y = column.top(); y <= column.bottom(); ++y) {
            bool ink = false;
            for (int x = column.left(); x <= column.right() && !ink; ++x) ink = qGray(s.pixel(x, y)) > 90;
            if (ink && (rows.isEmpty() || y - rows.last() > 20)) rows.append(y);
        }
        ASSERT_GE(rows.size(), 4) << "the room buttons";
        const int before = tiles(s).size();
        x_.click(QPoint(kLeftBar / 2, rows.at(3) + 6));
        ASSERT_TRUE(waitUntil([&](const QImage& now) {
            const int n = tiles(now).size();
            return n >= 1 && n < before;
        })) << "choosing a room keeps every camera";
        shot(QStringLiteral("room"));
        x_.click(QPoint(kLeftBar / 2, rows.at(0) + 6));
        ASSERT_TRUE(waitUntil([&](const QImage& now) { return tiles(now).size() == before; }))
            << "all rooms do not come back";
        shot(QStringLiteral("all-rooms"));
    }

    // ---- page two by the wheel (2x2 has more than one page) ------------------
    chooseGrid(2);
    if (HasFatalFailure()) return;
    const int page = watch / 4;
    ASSERT_GE(page, 1) << "the watched camera is on page two or later";
    {
        const QImage first = x_.grab();
        const QRect titles(gridArea().left(), gridArea().top(), gridArea().width(), kTileTopBar);
        for (int p = 0; p < page; ++p) {
            const QImage before = x_.grab();
            x_.wheel(gridArea().center(), -1);
            ASSERT_TRUE(waitUntil([&](const QImage& s) { return look::changed(before, s, titles) > 0.02; }))
                << "the wheel does not turn the page";
        }
        EXPECT_GT(look::changed(first, x_.grab(), titles), 0.02);
        shot(QStringLiteral("page-two"));
    }
    QRect tile = tileOf(watch, x_.grab());
    ASSERT_FALSE(tile.isEmpty());
    {
        const QRect play = accentButton(x_.grab(), tile);
        ASSERT_FALSE(play.isEmpty()) << qPrintable(cam.name) << " offers no Play";
        x_.click(play.center());
        ASSERT_TRUE(waitPlaying(videoOf(tile))) << qPrintable(cam.name) << " does not play";
        ++playsStarted;
    }

    // ---- full screen and back ---------------------------------------------------
    {
        const QSize windowSize = x_.size();
        x_.doubleClick(videoOf(tile).center());
        ASSERT_TRUE(waitUntil([&](const QImage& s) {
            // The title bar and the left bar give way to the picture.
            x_.refreshGeometry();
            return cameraTiles(s, QRect(QPoint(0, 0), x_.size())).size() == 1 &&
                   look::findPicture(s, QRect(0, 0, s.width(), kTitleBar),
                                     look::resourcePicture(QStringLiteral("title_close"))) == QPoint(-1, -1);
        })) << "no full screen";
        x_.refreshGeometry();
        const QRect full = cameraTiles(x_.grab(), QRect(QPoint(0, 0), x_.size())).value(0);
        EXPECT_TRUE(waitPlaying(videoOf(full))) << "the full screen picture does not play";
        shot(QStringLiteral("full-screen"));
        docShot(QStringLiteral("full-screen"), x_.grab());
        x_.doubleClick(videoOf(full).center());
        ASSERT_TRUE(waitUntil([&](const QImage& s) {
            x_.refreshGeometry();
            return x_.size() == windowSize && tiles(s).size() == qMin(4, cameras_.size() - page * 4);
        })) << "full screen is not left";
        tile = tileOf(watch, x_.grab());
        EXPECT_TRUE(waitPlaying(videoOf(tile)));
        shot(QStringLiteral("full-screen-left"));
    }

    // The bottom bar slides in under the pointer.
    auto showBar = [&](const char* picture) {
        // Found at the same place for longer than the bar takes to slide
        // (a loaded machine can hold the slide still between two
        // screenshots): the bar has stopped.
        QPoint at(-1, -1);
        QElapsedTimer since;
        QStringList seenAt;
        x_.move(QPoint(tile.center().x(), tile.top() + kTileTopBar + 20));
        const bool found = waitUntil([&](const QImage& s) {
            const QPoint seen = look::findPicture(s, lowerPartOf(tile), look::resourcePicture(QLatin1String(picture)));
            if (seen != at) since.start();
            const bool settled = seen != QPoint(-1, -1) && seen == at && since.elapsed() >= kBarSettledMs;
            at = seen;
            seenAt << QStringLiteral("%1,%2").arg(seen.x()).arg(seen.y());
            return settled;
        });
        if (!found) shot(QStringLiteral("no-%1").arg(QLatin1String(picture)));
        EXPECT_TRUE(found) << "no " << picture << " in the bar (seen at " << qPrintable(seenAt.join(QLatin1Char(' ')))
                           << "); the program's last lines:\n"
                           << qPrintable(run_->outputTail());
        return at;
    };

    // ---- sound on: the tone reaches the sound server ------------------------
    {
        media_test::MonitorRecorder recorder(kSampleRate);
        QString error;
        ASSERT_TRUE(recorder.start(&error)) << qPrintable(error);
        const QPoint soundOn = showBar("sound_off");
        ASSERT_NE(soundOn, QPoint(-1, -1));
        x_.click(soundOn);
        EXPECT_TRUE(waitUntil([&](const QImage& s) {
            return look::findPicture(s, lowerPartOf(tile), look::resourcePicture(QStringLiteral("sound_on"))) !=
                   QPoint(-1, -1);
        })) << "the sound button does not turn";
        media_test::ToneReport tone;
        EXPECT_TRUE(waitFor(
            [&] {
                tone = media_test::analyseTone(recorder.samples(), kSampleRate, 300);
                return tone.found && tone.activeSeconds > 1.0;
            },
            kStepMs))
            << "no sound reaches the sound server";
        EXPECT_NEAR(tone.frequency, 440, 40);
        EXPECT_GT(tone.rms, 300);
        shot(QStringLiteral("sound-on"));
        // Quiet again for the rest of the way.
        x_.click(showBar("sound_on"));
        EXPECT_NE(showBar("sound_off"), QPoint(-1, -1));
    }

    // ---- motor left: the camera is asked to turn -----------------------------
    {
        // The round panel comes with the bar, on the right of the picture;
        // its knob in the middle is solid, the left button 22 pixels beside it.
        const QPoint left = [&] {
            QPoint at(-1, -1);
            x_.move(QPoint(tile.center().x(), tile.top() + kTileTopBar + 20));
            const QRect area(tile.center().x(), tile.top() + kTileTopBar, tile.width() / 2,
                             tile.height() - kTileTopBar - 130);
            waitUntil([&](const QImage& s) {
                const QRect knob = look::colourBox(s, area, 0xFF252A33, 2, 150);
                if (knob.width() < 14 || knob.width() > 22 || qAbs(knob.width() - knob.height()) > 2) return false;
                at = knob.center() - QPoint(22, 0);
                return true;
            });
            return at;
        }();
        ASSERT_NE(left, QPoint(-1, -1)) << "no motor panel on " << qPrintable(cam.name);
        shot(QStringLiteral("motor-panel"));
        x_.click(left);
        QJsonObject motor;
        EXPECT_TRUE(waitFor(
            [&] {
                sim_->control("GET", QStringLiteral("motor"), {{QStringLiteral("did"), cam.did}}, &motor);
                return !motor.value(QLatin1String("directions")).toArray().isEmpty();
            },
            kStepMs))
            << "the camera got no motor command";
        EXPECT_EQ(motor.value(QLatin1String("directions")).toArray().first().toInt(), 1) << "left";
        EXPECT_LT(motor.value(QLatin1String("pan")).toInt(), 50);
    }

    // ---- the timeline: a recording, playback, then Live ---------------------
    {
        showBar("screenshot");
        QRect live;
        ASSERT_TRUE(waitUntil([&](const QImage& s) {
            const QRect seen =
                look::colourBox(s, QRect(tile.left(), tile.bottom() - 130, tile.width(), 100), look::kAccent, 8, 200);
            const bool settled = !seen.isEmpty() && seen.width() < 100 && seen == live;
            live = seen;
            return settled;
        })) << "no Live button in the date line (the recordings do not show)";
        docShot(QStringLiteral("tile-timeline"), x_.grab(tile.adjusted(-2, -2, 2, 2)));
        shot(QStringLiteral("timeline"));
        // The day before Live: playback from its first recording.
        x_.click(QPoint(live.left() - 24, live.center().y()));
        QRect chosen;
        EXPECT_TRUE(waitUntil([&](const QImage& s) {
            chosen = chosenDate(s, QRect(tile.left(), live.top() - 4, tile.width(), live.height() + 8));
            return !chosen.isEmpty() && chosen.right() < live.left();
        })) << "the day is not chosen";
        EXPECT_TRUE(waitPlaying(videoOf(tile))) << "the recording does not play";
        shot(QStringLiteral("playback"));
        x_.move(QPoint(tile.center().x(), tile.top() + kTileTopBar + 20));
        x_.click(live.center());
        EXPECT_TRUE(waitUntil([&](const QImage& s) {
            const QRect now = chosenDate(s, QRect(tile.left(), live.top() - 4, tile.width(), live.height() + 8));
            return !now.isEmpty() && qAbs(now.center().x() - live.center().x()) < 8;
        })) << "Live is not chosen again";
        EXPECT_TRUE(waitPlaying(videoOf(tile)));
        shot(QStringLiteral("live-again"));
    }

    // ---- digital zoom in and out ---------------------------------------------
    {
        // The picture grows around the pointer: the enlarged earlier picture
        // matches what shows, and zooming out brings the plain one back.
        const QRect video = videoOf(tile);
        const QPoint at = video.center();
        x_.move(at);
        const QImage plain = x_.grab();
        x_.wheel(at, 3, QStringLiteral("ctrl"));
        look::Enlargement in;
        EXPECT_TRUE(waitUntil([&](const QImage& s) {
            in = look::enlargement(plain, s, video, at);
            return in.scale >= 1.5 && in.error < in.unchangedError * 0.75;
        })) << "the picture is not enlarged: scale "
            << in.scale << ", off by " << in.error << " against " << in.unchangedError;
        shot(QStringLiteral("zoomed-in"));
        x_.wheel(at, -3, QStringLiteral("ctrl"));
        look::Enlargement out;
        EXPECT_TRUE(waitUntil([&](const QImage& s) {
            out = look::enlargement(plain, s, video, at);
            return out.scale < 1.15;
        })) << "the picture does not come back to its size: scale "
            << out.scale;
        shot(QStringLiteral("zoomed-out"));
        std::printf("journey: zoomed in %.1fx (off by %.1f, %.1f unzoomed), back to %.1fx\n", in.scale, in.error,
                    in.unchangedError, out.scale);
    }

    // ---- sleep, then wake -----------------------------------------------------
    {
        const QPoint sleep = showBar("sleep");
        ASSERT_NE(sleep, QPoint(-1, -1));
        x_.click(sleep);
        EXPECT_TRUE(waitFor([&] { return cameraState(cam.did).value(QLatin1String("asleep")).toBool(); }, kStepMs))
            << "the camera is not asleep";
        QRect wake;
        ASSERT_TRUE(waitUntil([&](const QImage& s) {
            wake = accentButton(s, tile);
            return !wake.isEmpty();
        })) << "no wake-up button";
        shot(QStringLiteral("asleep"));
        x_.click(wake.center());
        EXPECT_TRUE(waitFor([&] { return !cameraState(cam.did).value(QLatin1String("asleep")).toBool(); }, kStepMs))
            << "the camera does not wake";
        EXPECT_TRUE(waitPlaying(videoOf(tile))) << "it does not play after waking";
        shot(QStringLiteral("awake"));
    }

    // ---- screenshot: a PNG of the camera's picture on the desktop ------------
    const QDir desktop(home_.filePath(QStringLiteral("Desktop")));
    {
        const QPoint button = showBar("screenshot");
        ASSERT_NE(button, QPoint(-1, -1));
        const QRgb onScreen = look::meanColour(x_.grab(), videoOf(tile));
        x_.click(button);
        QStringList files;
        ASSERT_TRUE(waitFor(
            [&] {
                files = desktop.entryList({QStringLiteral("*.png")}, QDir::Files);
                // Complete: a PNG ends with its IEND chunk.
                if (files.isEmpty()) return false;
                QFile f(desktop.filePath(files.first()));
                return f.open(QIODevice::ReadOnly) && f.readAll().endsWith(QByteArray("IEND\xAE\x42\x60\x82", 8));
            },
            kStepMs))
            << "no screenshot on the desktop";
        QFile png(desktop.filePath(files.first()));
        ASSERT_TRUE(png.open(QIODevice::ReadOnly));
        EXPECT_TRUE(png.read(8).startsWith("\x89PNG\r\n\x1a\n"));
        const QImage picture(png.fileName(), "PNG");
        EXPECT_GE(picture.width(), 320);
        EXPECT_NEAR(double(picture.width()) / picture.height(), 16.0 / 9.0, 0.1);
        const QRgb saved = look::meanColour(picture, picture.rect());
        EXPECT_TRUE(look::near(saved, onScreen, 48))
            << "the saved picture is not the camera's: " << qPrintable(QString::number(saved, 16)) << " vs "
            << qPrintable(QString::number(onScreen, 16));
        EXPECT_GT(look::detail(picture, picture.rect()), 1.0) << "a blank picture";
        picture.save(artefacts_ + QStringLiteral("/screenshot-file.png"));
        shot(QStringLiteral("screenshot"));
        // The white flash over the window ends before anything else is done:
        // a click meanwhile may be lost to it (it is drawn without fading
        // where there is no compositor).
        EXPECT_TRUE(waitUntil([&](const QImage& s) {
            return look::colourCount(s, s.rect(), 0xFFFFFFFF, 8) < s.width() * s.height() / 5;
        })) << "the flash stays";
    }

    // ---- the keyboard: pages, the grid, the chosen tile ----------------------
    {
        const QRect titles(gridArea().left(), gridArea().top(), gridArea().width(), kTileTopBar);
        // The same cameras as before: their names (the left of the top bars;
        // the right shows the running time) are unchanged.
        const auto samePage = [&](const QImage& before, const QImage& now) {
            const QList<QRect> t = tiles(now);
            if (t.size() != tiles(before).size()) return false;
            for (const QRect& r : t)
                if (look::changed(before, now, QRect(r.left(), r.top(), r.width() / 3, kTileTopBar)) > 0.01)
                    return false;
            return true;
        };
        // Clicking a tile chose it: the ring is around it.
        x_.move(QPoint(kLeftBar / 2, x_.size().height() - 5));
        ASSERT_TRUE(waitUntil([&](const QImage& s) { return framed(s, tile); })) << "no ring around the chosen tile";
        shot(QStringLiteral("keys-chosen"));
        // A page on and back: the first tile of the page shown is chosen.
        const bool last = (page + 1) * 4 >= cameras_.size();
        const QImage here = x_.grab();
        x_.key(last ? QStringLiteral("Prior") : QStringLiteral("Next"));
        ASSERT_TRUE(waitUntil([&](const QImage& s) {
            const QList<QRect> t = tiles(s);
            return look::changed(here, s, titles) > 0.02 && !t.isEmpty() && framed(s, t.first());
        })) << "the page key does not turn the page";
        shot(QStringLiteral("keys-page"));
        x_.key(last ? QStringLiteral("Next") : QStringLiteral("Prior"));
        ASSERT_TRUE(waitUntil([&](const QImage& s) {
            const QList<QRect> t = tiles(s);
            return samePage(here, s) && framed(s, t.first());
        })) << "the page key does not turn the page back";
        // The grid keys: nine, then four again, on the chosen tile's page.
        for (const int n : {3, 2}) {
            x_.key(QString::number(n * n));
            ASSERT_TRUE(waitUntil([&](const QImage& s) { return tiles(s).size() == qMin(n * n, cameras_.size()); }))
                << "the key " << n * n << " does not show " << n * n << " tiles";
            shot(QStringLiteral("keys-grid-%1").arg(n * n));
        }
        ASSERT_TRUE(waitUntil([&](const QImage& s) { return samePage(here, s); }))
            << "four a page again is not the page it was";
        // The arrows stay on the page; Tab goes on through the cameras.
        const QList<QRect> onPage = tiles(x_.grab());
        int chosen = 0;
        const auto choose = [&](const QString& key, int place) {
            x_.key(key);
            EXPECT_TRUE(waitUntil([&](const QImage& s) {
                return framed(s, onPage.at(place)) && !framed(s, onPage.at(chosen));
            })) << qPrintable(key)
                << " does not move the ring to place " << place;
            chosen = place;
        };
        const int place = watch % 4;
        for (int p = 0; p < place; ++p) choose(p % 2 ? QStringLiteral("Tab") : QStringLiteral("Right"), p + 1);
        if (place == 0) {
            choose(QStringLiteral("Down"), 2);
            choose(QStringLiteral("shift+Tab"), 1);
            choose(QStringLiteral("Left"), 0);
        }
        ASSERT_EQ(chosen, place);
        shot(QStringLiteral("keys-choice"));
        EXPECT_TRUE(waitPlaying(videoOf(tile))) << qPrintable(cam.name) << " does not play after the keys";
    }

    // ---- the keyboard: the chosen tile's own keys -----------------------------
    {
        // Enter: full screen; Escape: back.
        const QSize windowSize = x_.size();
        x_.key(QStringLiteral("Return"));
        ASSERT_TRUE(waitUntil([&](const QImage& s) {
            x_.refreshGeometry();
            return cameraTiles(s, QRect(QPoint(0, 0), x_.size())).size() == 1 &&
                   look::findPicture(s, QRect(0, 0, s.width(), kTitleBar),
                                     look::resourcePicture(QStringLiteral("title_close"))) == QPoint(-1, -1);
        })) << "Enter does not show the chosen tile in full screen";
        shot(QStringLiteral("keys-full-screen"));
        x_.key(QStringLiteral("Escape"));
        ASSERT_TRUE(waitUntil([&](const QImage& s) {
            x_.refreshGeometry();
            return x_.size() == windowSize && tiles(s).size() == qMin(4, cameras_.size() - page * 4) && framed(s, tile);
        })) << "Escape does not leave full screen";
        EXPECT_TRUE(waitPlaying(videoOf(tile)));

        // S: a second screenshot on the desktop.
        const QStringList before = desktop.entryList({QStringLiteral("*.png")}, QDir::Files);
        x_.key(QStringLiteral("s"));
        EXPECT_TRUE(waitFor(
            [&] {
                for (const QString& name : desktop.entryList({QStringLiteral("*.png")}, QDir::Files)) {
                    if (before.contains(name)) continue;
                    QFile f(desktop.filePath(name));
                    if (f.open(QIODevice::ReadOnly) && f.readAll().endsWith(QByteArray("IEND\xAE\x42\x60\x82", 8)))
                        return true;
                }
                return false;
            },
            kStepMs))
            << "S saves no screenshot";
        EXPECT_TRUE(waitUntil([&](const QImage& s) {
            return look::colourCount(s, s.rect(), 0xFFFFFFFF, 8) < s.width() * s.height() / 5;
        })) << "the flash stays";

        // M: the sound on, and off again, as the bar shows.
        x_.key(QStringLiteral("m"));
        EXPECT_NE(showBar("sound_on"), QPoint(-1, -1)) << "M does not turn the sound on; the program's last lines:\n"
                                                       << qPrintable(run_->outputTail());
        x_.key(QStringLiteral("m"));
        EXPECT_NE(showBar("sound_off"), QPoint(-1, -1)) << "M does not turn the sound off";

        // Ctrl+Right: the camera is asked to turn right.
        const auto directions = [&] {
            QJsonObject motor;
            sim_->control("GET", QStringLiteral("motor"), {{QStringLiteral("did"), cam.did}}, &motor);
            return motor.value(QLatin1String("directions")).toArray();
        };
        const int turns = directions().size();
        x_.key(QStringLiteral("ctrl+Right"));
        QJsonArray turned;
        EXPECT_TRUE(waitFor(
            [&] {
                turned = directions();
                return turned.size() > turns;
            },
            kStepMs))
            << "Ctrl+Right sends the camera no motor command";
        EXPECT_EQ(turned.isEmpty() ? 0 : turned.last().toInt(), 2) << "right";

        // + and -: the picture grows about its middle and comes back.
        x_.move(QPoint(kLeftBar / 2, x_.size().height() - 5));
        const QPoint centre(tile.center().x(), (tile.top() + kTileTopBar + tile.bottom()) / 2);
        const QRect around(centre.x() - tile.width() / 4, centre.y() - tile.height() / 6, tile.width() / 2,
                           tile.height() / 3);
        // Once the bar has gone: neither its buttons nor its date line (the
        // blue Live) show in two screenshots. The picture itself never keeps
        // still: part of it changes with every frame.
        const QRect barArea = lowerPartOf(tile).adjusted(4, 0, -4, -4);
        bool buttons = false, dates = false;
        const auto barShows = [&](const QImage& s) {
            buttons =
                look::findPicture(s, barArea, look::resourcePicture(QStringLiteral("screenshot"))) != QPoint(-1, -1);
            dates = !look::colourBox(s, barArea, look::kAccent, 8, 200).isEmpty();
            return buttons || dates;
        };
        QImage plain;
        bool goneBefore = false;
        ASSERT_TRUE(waitUntil([&](const QImage& s) {
            const bool gone = !barShows(s);
            const bool twice = gone && goneBefore;
            goneBefore = gone;
            plain = s;
            return twice;
        })) << "the bar does not go: its buttons "
            << (buttons ? "show" : "have gone") << ", its date line " << (dates ? "shows" : "has gone");
        x_.key(QStringLiteral("plus plus"));
        look::Enlargement in;
        EXPECT_TRUE(waitUntil([&](const QImage& s) {
            in = look::enlargement(plain, s, around, centre);
            return in.scale >= 1.3 && in.error < in.unchangedError * 0.75;
        })) << "+ does not enlarge the picture: scale "
            << in.scale << ", off by " << in.error << " against " << in.unchangedError;
        shot(QStringLiteral("keys-zoomed-in"));
        x_.key(QStringLiteral("minus minus"));
        look::Enlargement out;
        EXPECT_TRUE(waitUntil([&](const QImage& s) {
            out = look::enlargement(plain, s, around, centre);
            return out.scale < 1.15;
        })) << "- does not bring the picture back: scale "
            << out.scale;
        std::printf("journey: + zoomed in %.1fx (off by %.1f, %.1f unzoomed), - back to %.1fx\n", in.scale, in.error,
                    in.unchangedError, out.scale);

        // F1: the sheet of the keys over the middle of the window, its keys
        // drawn as caps; Escape closes it.
        constexpr QRgb kKeyCap = 0xFF252A33;
        const int caps = look::colourCount(x_.grab(), middle(), kKeyCap, 2);
        x_.key(QStringLiteral("F1"));
        ASSERT_TRUE(waitUntil([&](const QImage& s) {
            return look::colourCount(s, middle(), kKeyCap, 2) > caps + 3000;
        })) << "F1 does not show the keys";
        shot(QStringLiteral("keys-sheet"));
        docShot(QStringLiteral("shortcuts"), x_.grab());
        x_.key(QStringLiteral("Escape"));
        ASSERT_TRUE(waitUntil([&](const QImage& s) { return look::colourCount(s, middle(), kKeyCap, 2) < caps + 300; }))
            << "Escape does not close the sheet";
    }

    // ---- the health figures: on, a stalled camera marked, off ----------------
    {
        x_.move(QPoint(kLeftBar / 2, x_.size().height() - 5));
        ASSERT_TRUE(waitUntil([&](const QImage& s) { return !healthShows(s, tile); }))
            << "the health figures show before H";
        x_.key(QStringLiteral("h"));
        ASSERT_TRUE(waitUntil([&](const QImage& s) { return healthShows(s, tile) && !stalledShows(s, tile); }))
            << "H does not show the health figures";
        shot(QStringLiteral("health-on"));
        docShot(QStringLiteral("tile-health"), x_.grab(tile.adjusted(-2, -2, 2, 2)));
        const QJsonObject stop{{QStringLiteral("did"), cam.did},
                               {QStringLiteral("fault"), QStringLiteral("stop_frames")}};
        ASSERT_EQ(sim_->control("POST", QStringLiteral("camera"), stop), 200);
        EXPECT_TRUE(waitUntil([&](const QImage& s) { return stalledShows(s, tile); }))
            << "no stalled mark on the camera that sends no pictures";
        shot(QStringLiteral("health-stalled"));
        QJsonObject resume = stop;
        resume.insert(QStringLiteral("on"), false);
        ASSERT_EQ(sim_->control("POST", QStringLiteral("camera"), resume), 200);
        EXPECT_TRUE(waitUntil([&](const QImage& s) { return !stalledShows(s, tile) && healthShows(s, tile); }))
            << "the stalled mark stays when the pictures come again";
        x_.key(QStringLiteral("h"));
        EXPECT_TRUE(waitUntil([&](const QImage& s) { return !healthShows(s, tile); }))
            << "H again does not take the health figures away";
        shot(QStringLiteral("health-off"));
    }

    // ---- a clip: R records the chosen camera, R again ends it -----------------
    {
        // While it records, the tile's top bar shows a red dot and, right of
        // it in white, the running length.
        const QRect topBar(tile.left(), tile.top(), tile.width(), kTileTopBar);
        const auto dotOf = [&](const QImage& s) {
            const QRect dot = look::colourBox(s, topBar, look::kAuthError, 24, 40);
            return dot.width() <= 14 && dot.height() <= 14 ? dot : QRect();
        };
        const auto lengthOf = [&](const QRect& dot) {
            return QRect(dot.right() + 2, topBar.top(), 50, topBar.height());
        };
        x_.move(QPoint(kLeftBar / 2, x_.size().height() - 5));
        ASSERT_TRUE(dotOf(x_.grab()).isEmpty()) << "a red dot before recording";
        x_.key(QStringLiteral("r"));
        QRect dot;
        QImage first;
        ASSERT_TRUE(waitUntil([&](const QImage& s) {
            dot = dotOf(s);
            first = s;
            return !dot.isEmpty() && look::colourCount(s, lengthOf(dot), 0xFFFFFFFF, 12) > 20;
        })) << "R shows no red dot and length";
        QElapsedTimer recorded;
        recorded.start();
        shot(QStringLiteral("recording"));
        docShot(QStringLiteral("tile-recording"), x_.grab(tile.adjusted(-2, -2, 2, 2)));
        // Five seconds of it; the dot stays all along and the length runs.
        bool steady = true;
        double ran = 0;
        waitUntil([&](const QImage& s) {
            steady = steady && dotOf(s) == dot;
            ran = look::changed(first, s, lengthOf(dot));
            return !steady || recorded.elapsed() >= 5000;
        });
        EXPECT_TRUE(steady) << "the red dot does not stay while recording";
        EXPECT_GT(ran, 0.01) << "the length does not run";
        // Full screen and back, then the key of the grid that shows: the
        // grid is laid out again around the tile each time, and its clip
        // runs on through it.
        const QSize windowSize = x_.size();
        x_.key(QStringLiteral("Return"));
        ASSERT_TRUE(waitUntil([&](const QImage& s) {
            x_.refreshGeometry();
            return cameraTiles(s, QRect(QPoint(0, 0), x_.size())).size() == 1 &&
                   look::findPicture(s, QRect(0, 0, s.width(), kTitleBar),
                                     look::resourcePicture(QStringLiteral("title_close"))) == QPoint(-1, -1);
        })) << "Enter does not show the recording tile in full screen";
        shot(QStringLiteral("recording-full-screen"));
        spinFor(1500);
        x_.key(QStringLiteral("Escape"));
        ASSERT_TRUE(waitUntil([&](const QImage& s) {
            x_.refreshGeometry();
            return x_.size() == windowSize && tiles(s).size() == qMin(4, cameras_.size() - page * 4) && framed(s, tile);
        })) << "Escape does not leave full screen";
        EXPECT_TRUE(waitUntil([&](const QImage& s) { return dotOf(s) == dot; }))
            << "the red dot is gone after full screen";
        x_.key(QStringLiteral("4"));
        const QImage afterKey = x_.grab();
        spinFor(1500);
        EXPECT_EQ(tiles(afterKey).size(), qMin(4, cameras_.size() - page * 4));
        EXPECT_TRUE(waitUntil([&](const QImage& s) { return dotOf(s) == dot; }))
            << "the red dot is gone after the key 4";
        shot(QStringLiteral("recording-after-the-keys"));
        waitUntil([&](const QImage&) { return recorded.elapsed() >= 11000; });
        x_.key(QStringLiteral("r"));
        const double seconds = recorded.elapsed() / 1000.0;
        EXPECT_TRUE(waitUntil([&](const QImage& s) { return dotOf(s).isEmpty(); })) << "R again does not end the clip";
        shot(QStringLiteral("recorded"));
        // The clip beside the screenshots: ffprobe reads a video stream of
        // about the time recorded once the file is closed.
        QString clip;
        double duration = 0;
        QString probed;
        const bool read = waitFor(
            [&] {
                const QStringList clips = desktop.entryList({QStringLiteral("*.mp4")}, QDir::Files);
                if (clips.size() != 1) return false;
                clip = desktop.filePath(clips.first());
                QProcess probe;
                probe.start(QStringLiteral("ffprobe"),
                            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                             QStringLiteral("stream=codec_type:format=duration"), QStringLiteral("-of"),
                             QStringLiteral("json"), clip});
                if (!probe.waitForFinished(kStepMs) || probe.exitCode() != 0) return false;
                probed = QString::fromUtf8(probe.readAllStandardOutput());
                const QJsonObject info = QJsonDocument::fromJson(probed.toUtf8()).object();
                bool video = false;
                for (const QJsonValue& st : info.value(QLatin1String("streams")).toArray())
                    video =
                        video || st.toObject().value(QLatin1String("codec_type")).toString() == QLatin1String("video");
                duration = info.value(QLatin1String("format"))
                               .toObject()
                               .value(QLatin1String("duration"))
                               .toString()
                               .toDouble();
                return video && duration >= seconds - 1.5;
            },
            kStepMs);
        EXPECT_TRUE(read) << "no clip of a video stream of about " << seconds
                          << " s on the desktop: " << qPrintable(clip) << " " << qPrintable(probed);
        EXPECT_NEAR(duration, seconds, 1.5) << qPrintable(probed);
        if (!clip.isEmpty()) QFile::copy(clip, artefacts_ + QStringLiteral("/clip.mp4"));
        std::printf("journey: recorded %.1f s, the clip is %.1f s\n", seconds, duration);
    }

    // ---- pin camera: a wrong pin, then the right one --------------------------
    {
        for (int p = page; p > pinCamera / 4; --p) {
            const QImage before = x_.grab();
            x_.wheel(gridArea().center(), 1);
            ASSERT_TRUE(waitUntil([&](const QImage& s) {
                return look::changed(before, s, QRect(gridArea().topLeft(), QSize(gridArea().width(), kTileTopBar))) >
                       0.02;
            })) << "the wheel does not turn the page back";
        }
        const QRect pinTile = tileOf(pinCamera, x_.grab());
        ASSERT_FALSE(pinTile.isEmpty());
        // The four fields' borders.
        QRect fields;
        ASSERT_TRUE(waitUntil([&](const QImage& s) {
            fields = look::colourBox(s, pinTile.adjusted(8, kTileTopBar + 8, -8, -8), 0xFF2E3440, 3, 100);
            return fields.width() > 3 * fields.height() / 2;
        })) << "no pin panel";
        docShot(QStringLiteral("pin-panel"), x_.grab(pinTile.adjusted(-2, -2, 2, 2)));
        shot(QStringLiteral("pin-panel"));
        const QPoint first(fields.left() + fields.width() / 8, fields.center().y());
        // The simulator prints the demo's pin code; older catalogues only have it in the file.
        QString right = demo.value(QLatin1String("demo_pin_code")).toString();
        if (right.isEmpty()) right = pinOf(cameras_.at(pinCamera).did);
        ASSERT_EQ(right.size(), 4);
        // Digits that are grid keys as well: typed into the pin code, they
        // leave the grid as it is.
        const QString wrong = right == QLatin1String("1941") ? QStringLiteral("4919") : QStringLiteral("1941");
        x_.click(first);
        x_.type(wrong);
        EXPECT_TRUE(waitUntil([&](const QImage& s) {
            return look::colourCount(s, pinTile, look::kAuthError, 24) > 30;
        })) << "no word about the wrong pin";
        EXPECT_EQ(tiles(x_.grab()).size(), 4) << "the pin code's digits switch the grid";
        shot(QStringLiteral("pin-wrong"));
        EXPECT_TRUE(waitFor([&] { return statsCount(QStringLiteral("play_error_error")) >= 1; }, kStepMs));
        x_.click(first);
        x_.type(right);
        EXPECT_TRUE(waitPlaying(videoOf(pinTile))) << "the right pin does not play";
        EXPECT_EQ(tiles(x_.grab()).size(), 4) << "the pin code's digits switch the grid";
        ++playsStarted;
        shot(QStringLiteral("pin-right"));
    }

    // ---- language: Chinese, then English again -------------------------------
    {
        x_.move(QPoint(kLeftBar / 2, x_.size().height() - 5));
        const QImage english = x_.grab();
        openUserMenu();
        if (HasFatalFailure()) return;
        shot(QStringLiteral("user-menu"));
        x_.key(QStringLiteral("Down Down Right Return"));  // language > Chinese
        ASSERT_TRUE(waitUntil([&](const QImage& s) { return look::changed(english, s, leftBar()) > 0.005; }))
            << "the room names do not change language";
        shot(QStringLiteral("chinese"));
        openUserMenu();
        if (HasFatalFailure()) return;
        x_.key(QStringLiteral("Down Down Right Down Return"));  // language > English
        EXPECT_TRUE(waitUntil([&](const QImage& s) { return look::changed(english, s, leftBar()) < 0.001; }))
            << "English does not come back as it was";
        shot(QStringLiteral("english"));
    }

    // ---- the health figures on for the next start -----------------------------
    {
        x_.move(QPoint(kLeftBar / 2, x_.size().height() - 5));
        const QRect pinTile = tileOf(pinCamera, x_.grab());
        x_.key(QStringLiteral("h"));
        ASSERT_TRUE(waitUntil([&](const QImage& s) { return healthShows(s, pinTile); }))
            << "H does not show the health figures";
    }

    // ---- quit (the account stays cached) --------------------------------------
    confirmAndQuit();
    if (HasFatalFailure()) return;

    // ---- a second start signs in from the cached account ---------------------
    const int pageSignIns =
        sim_->requestCount(QStringLiteral("account.vevodu.test"), QStringLiteral("/pass/serviceLoginAuth"));
    startProgram();
    waitForCameraPage();
    if (HasFatalFailure()) return;
    EXPECT_EQ(sim_->requestCount(QStringLiteral("account.vevodu.test"), QStringLiteral("/pass/serviceLoginAuth")),
              pageSignIns)
        << "the second start went through the sign-in page";
    EXPECT_EQ(grid_, 2) << "the grid chosen before";
    shot(QStringLiteral("second-start"));

    // ---- the health figures stayed on: a camera played shows them -------------
    {
        const int first = indexOf([](const Camera& c) { return c.playable; });
        QRect t;
        QRect play;
        ASSERT_TRUE(waitUntil([&](const QImage& s) {
            t = tileOf(first, s);
            play = t.isEmpty() ? QRect() : accentButton(s, t);
            return !play.isEmpty();
        })) << "no Play after the second start";
        x_.click(play.center());
        ASSERT_TRUE(waitPlaying(videoOf(t))) << qPrintable(cameras_.at(first).name) << " does not play";
        ++playsStarted;
        x_.move(QPoint(kLeftBar / 2, x_.size().height() - 5));
        EXPECT_TRUE(waitUntil([&](const QImage& s) { return healthShows(s, t); }))
            << "the health figures are not on after the second start";
        shot(QStringLiteral("health-remembered"));
        x_.key(QStringLiteral("h"));
        EXPECT_TRUE(waitUntil([&](const QImage& s) { return !healthShows(s, t); }))
            << "H does not take the health figures away";
    }

    // ---- logout: back to the sign-in page -------------------------------------
    {
        openUserMenu();
        if (HasFatalFailure()) return;
        const QImage before = x_.grab();
        x_.key(QStringLiteral("Up Return"));  // the last entry: logout
        ASSERT_TRUE(waitUntil([&](const QImage& s) { return questionShows(s, before); }))
            << "no question before logging out";
        shot(QStringLiteral("logout-question"));
        x_.key(QStringLiteral("Return"));
        ASSERT_TRUE(waitUntil([&](const QImage& s) { return userPicture(s).isEmpty() && signInPageShows(s); }, 60000))
            << "the sign-in page does not come back";
        shot(QStringLiteral("signed-out"));
        EXPECT_TRUE(waitFor([&] { return statsCount(QStringLiteral("click_logout_btn")) == 1; }, kStepMs));
    }
    confirmAndQuit();
    if (HasFatalFailure()) return;

    // ---- after a logout the next start asks again -----------------------------
    startProgram();
    signInThroughThePage(demo.value(QLatin1String("demo_account")).toString(),
                         demo.value(QLatin1String("demo_password")).toString());
    if (HasFatalFailure()) return;
    waitForCameraPage();
    if (HasFatalFailure()) return;
    shot(QStringLiteral("signed-in-again"));
    confirmAndQuit();
    if (HasFatalFailure()) return;

    // ---- what the statistics service heard -----------------------------------
    const QJsonArray events = statsEvents();
    {
        QFile f(artefacts_ + QStringLiteral("/stats.json"));
        if (f.open(QIODevice::WriteOnly)) f.write(QJsonDocument(events).toJson());
    }
    QStringList keys;
    int playOk = 0;
    int wrongPin = 0;
    for (const QJsonValue& v : events) {
        const QJsonObject e = v.toObject();
        const QString key = e.value(QLatin1String("key")).toString();
        if (key.startsWith(QLatin1String("play_ok_"))) {
            ++playOk;
            continue;
        }
        if (key == QLatin1String("play_error_error") && e.value(QLatin1String("value")).toVariant().toInt() == -20009)
            ++wrongPin;
        keys.append(key);
    }
    EXPECT_GE(playOk, playsStarted);
    EXPECT_EQ(wrongPin, 1);
    // The person's own actions, in order: quit, logout, quit, quit.
    // Each quit's report arrives too: closing waits for it.
    QString actions;
    for (const QString& k : keys) {
        if (k == QLatin1String("click_quit_btn")) actions += QLatin1Char('q');
        if (k == QLatin1String("click_logout_btn")) actions += QLatin1Char('l');
    }
    EXPECT_EQ(actions, QStringLiteral("qlqq")) << "quit (q) and logout (l) reports in this order";
    for (const QString& k : keys)
        EXPECT_TRUE(k.startsWith(QLatin1String("click_")) || k == QLatin1String("play_error_error")) << qPrintable(k);
    std::printf("journey: %lld s\n", static_cast<long long>(timer_.elapsed() / 1000));
}
