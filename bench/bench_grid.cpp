// Nine cameras in the program's own window, signed in to the simulator, on
// whatever display DISPLAY names (scripts/bench runs it on Xvfb). Prints one
// JSON object with what scripts/bench turns into ratios:
//
//   cpu_seconds / seconds   CPU time of this process while the 3x3 page plays
//   sent / painted          video frames the simulator sent to the nine
//                           cameras and pictures the tiles handed to their
//                           surfaces over the same time
//   age_p50_ms, age_p99_ms  from the frame's arrival off the network to its
//                           hand-over to the surface
//   stall_max_ms            the longest lateness of a 10 ms timer on the GUI
//                           thread
//   stall_run_ms,           in that tick: the GUI thread's time on a
//   stall_wait_ms           processor and waiting for one (schedstat)
//   longest_event_ms,       the longest event the GUI thread delivered:
//   longest_event           its type and receiver's class
//   stall_samples           what the GUI thread was doing whenever it was
//                           late (see StallSampler)
//   gui_cpu                 the GUI thread's share of a core
//   tile_sent, tile_painted the same two counts per camera of the page
//   rss_per_camera_mb       growth of the resident set from nine tiles idle
//                           to nine tiles playing, per camera
//   rss_end_mb              the resident set at the end of the nine's run
//   hidden_cpu_seconds      the same page switched away (another page shown)
//   back_ms                 from switching back to a new picture in all nine
//   start_ms                play request to the first picture handed over
//                           in a fresh tile, for each of the plays
//   start_nocache_ms        the same for a camera that starts a new viewer
//                           at its next key frame
//
//   ulo_bench_grid --catalogue FILE --state DIR --quality hd|auto
//                  [--seconds N] [--hidden-seconds N] [--plays N]

#include "app/tile/camera_tile.h"
#include "app/tile/camera_tile_view.h"
#include "app/tile/video_surface.h"
#include "app/window/camera_page.h"
#include "app/window/main_window.h"
#include "app/window/main_window_ui.h"
#include "camera/media/frame_stats.h"
#include "camera/session/abstract_camera_session.h"
#include "camera/session/camera_session.h"
#include "camera/session/meta_types.h"
#include "support/sim_client_setup.h"
#include "support/sim_process.h"
#include "support/temp_work_dir.h"
#include "support/wait_for.h"
#include "utils/allocator_tuning.h"
#include "utils/app_info_store.h"
#include "utils/client_config.h"
#include "utils/thread_priority.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPushButton>
#include <QTimer>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double rssMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Runs the event loop as the program does, for ms.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The GUI thread's time on a processor and waiting for one (ms), from the
// scheduler's own account of it.
struct SchedTimes {
    double runMs = 0;
    double waitMs = 0;
};

SchedTimes schedTimes(pid_t tid) {
    SchedTimes t;
    QFile f(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
    if (!f.open(QIODevice::ReadOnly)) return t;
    const QList<QByteArray> fields = f.readAll().split(' ');
    if (fields.size() >= 2) {
        t.runMs = fields[0].toDouble() / 1e6;
        t.waitMs = fields[1].toDouble() / 1e6;
    }
    return t;
}

// While the GUI thread is late (its 10 ms timer has not ticked for 20 ms),
// samples every 2 ms what it is doing: running or waiting to run ("R"), or
// asleep in which system call ("S 202" is a futex, a lock; "S 7" poll, the
// event loop or the display connection). The counts say where stalls go.
class StallSampler {
public:
    explicit StallSampler(pid_t tid) : tid_(tid) {}
    ~StallSampler() { stop(); }
    void beat() { lastBeatMs_.store(FrameStats::nowMs()); }
    void start() {
        beat();
        running_ = true;
        thread_ = std::thread([this] {
            while (running_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                if (FrameStats::nowMs() - lastBeatMs_.load() < 20) continue;
                QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid_));
                QFile call(QStringLiteral("/proc/self/task/%1/syscall").arg(tid_));
                if (!stat.open(QIODevice::ReadOnly)) continue;
                const QByteArray st = stat.readAll();
                const int close = st.lastIndexOf(')');
                const char state = close > 0 && close + 2 < st.size() ? st.at(close + 2) : '?';
                QByteArray what(1, state);
                if (state != 'R' && call.open(QIODevice::ReadOnly))
                    what += ' ' + call.readAll().split(' ').value(0).trimmed();
                std::lock_guard<std::mutex> lock(mutex_);
                ++counts_[what];
            }
        });
    }
    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    QString summary() const {
        QStringList parts;
        for (auto it = counts_.begin(); it != counts_.end(); ++it)
            parts << QStringLiteral("%1: %2").arg(QString::fromLatin1(it.key())).arg(it.value());
        return parts.join(QStringLiteral(", "));
    }

private:
    const pid_t tid_;
    std::atomic<qint64> lastBeatMs_{0};
    std::atomic<bool> running_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    QMap<QByteArray, int> counts_;
};

// The lateness of a timer on the GUI thread: anything that holds the thread
// shows up as a late tick. For the latest tick it also keeps what the
// scheduler says the thread did in that time: ran (work on the GUI thread)
// or waited for a processor (other threads and processes had them).
class StallMeter : public QObject {
public:
    static constexpr int kTickMs = 10;
    StallSampler* sampler = nullptr;
    StallMeter() : tid_(pid_t(syscall(SYS_gettid))) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kTickMs);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 late = clock_.restart() - kTickMs;
            if (sampler) sampler->beat();
            const SchedTimes now = schedTimes(tid_);
            if (late > worst_) {
                worst_ = late;
                worstRunMs_ = now.runMs - last_.runMs;
                worstWaitMs_ = now.waitMs - last_.waitMs;
            }
            last_ = now;
        });
    }
    void start() {
        worst_ = 0;
        last_ = schedTimes(tid_);
        clock_.start();
        timer_.start();
    }
    qint64 stop() {
        timer_.stop();
        return worst_;
    }
    // In the latest tick's interval: the GUI thread's time on a processor
    // and waiting for one.
    double worstRunMs() const { return worstRunMs_; }
    double worstWaitMs() const { return worstWaitMs_; }

private:
    const pid_t tid_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 worst_ = 0;
    SchedTimes last_;
    double worstRunMs_ = 0;
    double worstWaitMs_ = 0;
};

// Times every event the GUI thread delivers and keeps the longest one
// while counting: which receiver, which event.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (!counting_ || depth_ > 0) return QApplication::notify(receiver, event);
        ++depth_;
        QElapsedTimer t;
        t.start();
        const int type = int(event->type());
        const bool done = QApplication::notify(receiver, event);
        const qint64 ns = t.nsecsElapsed();
        --depth_;
        if (ns > longestNs_) {
            longestNs_ = ns;
            longest_ = QStringLiteral("%1 to %2").arg(type).arg(QLatin1String(receiver->metaObject()->className()));
        }
        return done;
    }
    void count(bool on) {
        counting_ = on;
        if (on) {
            longestNs_ = 0;
            longest_.clear();
        }
    }
    double longestMs() const { return longestNs_ / 1e6; }
    QString longest() const { return longest_; }

private:
    bool counting_ = false;
    int depth_ = 0;
    qint64 longestNs_ = 0;
    QString longest_;
};

// Video frames the simulator has sent to each of the cameras, in their order.
std::vector<qint64> framesSentEach(const SimProcess& sim, const QStringList& dids) {
    std::vector<qint64> sent(std::size_t(dids.size()), -1);
    QJsonObject reply;
    if (sim.control("GET", QStringLiteral("media"), {}, &reply) != 200) return sent;
    for (const QJsonValue& v : reply.value(QLatin1String("cameras")).toArray()) {
        const QJsonObject c = v.toObject();
        const int i = dids.indexOf(c.value(QLatin1String("did")).toString());
        if (i >= 0) sent[std::size_t(i)] = qint64(c.value(QLatin1String("video_frames_sent")).toDouble());
    }
    return sent;
}

qint64 framesSent(const SimProcess& sim, const QStringList& dids) {
    qint64 sum = 0;
    for (qint64 n : framesSentEach(sim, dids)) {
        if (n < 0) return -1;
        sum += n;
    }
    return sum;
}

double percentile(std::vector<qint32> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

QString arg(const QStringList& args, const QString& name, const QString& fallback = QString()) {
    const int i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
}

bool clickPlay(CameraTile* tile) {
    if (tile->tileState() == TileState::Playing) return true;
    QPushButton* play = tile->ui() ? tile->ui()->playButton() : nullptr;
    if (!play) return false;
    play->click();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    AllocatorTuning::tuneAllocator();  // as the program's main does: the figures are the program's
    TimedApplication app(argc, argv);
    ThreadPriority::preferShortTurns();  // as the program does
    const QStringList args = app.arguments();
    const QString catalogue = arg(args, QStringLiteral("--catalogue"));
    const QString state = arg(args, QStringLiteral("--state"));
    const bool auto_ = arg(args, QStringLiteral("--quality"), QStringLiteral("hd")) == QLatin1String("auto");
    const int seconds = arg(args, QStringLiteral("--seconds"), QStringLiteral("120")).toInt();
    const int hiddenSeconds = arg(args, QStringLiteral("--hidden-seconds"), QStringLiteral("0")).toInt();
    const int plays = arg(args, QStringLiteral("--plays"), QStringLiteral("0")).toInt();
    if (catalogue.isEmpty() || state.isEmpty() || seconds < 1) {
        std::fprintf(stderr,
                     "usage: ulo_bench_grid --catalogue FILE --state DIR --quality hd|auto [--seconds N] "
                     "[--hidden-seconds N] [--plays N]\n");
        return 2;
    }
    auto fail = [](const char* what) {
        std::fprintf(stderr, "ulo_bench_grid: %s\n", what);
        std::fflush(stderr);
        std::_Exit(1);  // leaves no half-torn window or session behind to wait for
    };

    registerCameraMetaTypes();
    TempWorkDir work;
    AppInfoStore::instance().load(work.path(), work.path());
    ClientConfig::instance().resetForTest();
    ClientConfig::instance().settings().language = 0;

    // The cameras of the catalogue: the playable ones fill the first page.
    QFile file(catalogue);
    if (!file.open(QIODevice::ReadOnly)) fail("cannot read the catalogue");
    QStringList dids;
    QJsonObject firstCamera;
    QJsonObject lastCamera;  // one without the quick start, if the catalogue has one
    for (const QJsonValue& v :
         QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("cameras")).toArray()) {
        const QJsonObject c = v.toObject();
        const QString did = c.value(QLatin1String("did")).toString();
        // The quality the tile starts with is the one stored for the camera.
        AppInfoStore::instance().setValue(did, QStringLiteral("quality"), auto_ ? 0 : 2);
        if (c.value(QLatin1String("online")).toBool() && !c.value(QLatin1String("asleep")).toBool()) {
            dids << did;
            if (firstCamera.isEmpty()) firstCamera = c;
            if (!c.value(QLatin1String("gop_cache")).toBool(true)) lastCamera = c;
        }
    }
    if (dids.size() != 9) fail("the catalogue needs nine playable cameras first");

    SimProcess sim({QStringLiteral("--catalogue"), catalogue, QStringLiteral("--clips"), QStringLiteral("1080p25")},
                   state);
    const QString failure = connectClientToSim(sim);
    if (!failure.isEmpty()) fail(qPrintable(failure));
    QJsonObject session;
    if (sim.control("POST", QStringLiteral("session"), {}, &session) != 200) fail("no session");

    FrameStats stats;
    FrameStats::install(&stats);
    QJsonObject out;

    {
        auto window = std::make_unique<MainWindow>();
        window->view()->setConfirmHandler([](const QString&, const QString&) { return 1; });
        window->resize(1980, 1240);
        window->show();
        window->startDeviceList(session.value(QLatin1String("userId")).toString(),
                                session.value(QLatin1String("serviceToken")).toString(),
                                session.value(QLatin1String("ssecurity")).toString());
        MainWindowUI* ui = window->view();
        if (!waitFor([&] { return ui->status() == MainWindowUI::HasDevice && ui->cameraPage()->tiles().size() >= 9; },
                     60000))
            fail("the camera page did not come");
        ui->setGridMode(3);
        spinFor(300);
        QList<CameraTile*> page;
        for (CameraTile* t : ui->cameraPage()->tiles())
            if (ui->cameraPage()->pageOf(t) == 0) page << t;
        if (page.size() != 9) fail("the first page does not hold nine tiles");
        spinFor(1000);
        const double rssIdle = rssMb();
        for (CameraTile* t : page)
            if (!clickPlay(t)) fail("a tile has no play button");
        if (!waitFor(
                [&] {
                    for (CameraTile* t : page)
                        if (t->tileState() != TileState::Playing || t->ui()->surface()->frame().isNull()) return false;
                    return true;
                },
                90000))
            fail("not all nine tiles play");
        // Tiles of 640x360 pixels, as a 1920x1080 grid area gives them.
        for (int pass = 0; pass < 4; ++pass) {
            const QSize s = page.first()->videoFrameSize();
            if (s == QSize(640, 360)) break;
            window->resize(qBound(800, window->width() + 3 * (640 - s.width()), 2500),
                           qBound(600, window->height() + 3 * (360 - s.height()), 1560));
            spinFor(500);
        }
        const QSize tileSize = page.first()->videoFrameSize();
        out.insert(QStringLiteral("tile"), QStringLiteral("%1x%2").arg(tileSize.width()).arg(tileSize.height()));
        runFor(3000);  // past the first key frames and the first allocations
        const double rssPlaying = rssMb();
        out.insert(QStringLiteral("rss_idle_mb"), rssIdle);
        out.insert(QStringLiteral("rss_playing_mb"), rssPlaying);
        out.insert(QStringLiteral("rss_per_camera_mb"), (rssPlaying - rssIdle) / 9);

        // Nine playing cameras, visible.
        StallMeter stall;
        stats.takeAges();
        QStringList pageDids;
        for (CameraTile* t : page) pageDids << t->camera()->did();
        const std::vector<qint64> sentEach0 = framesSentEach(sim, pageDids);
        std::vector<qint64> shownEach0;
        for (CameraTile* t : page) shownEach0.push_back(stats.shownCount(t));
        const qint64 sent0 = framesSent(sim, dids);
        const qint64 shown0 = stats.shownCount();
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        const double guiRun0 = schedTimes(pid_t(syscall(SYS_gettid))).runMs;
        StallSampler sampler(pid_t(syscall(SYS_gettid)));
        stall.sampler = &sampler;
        sampler.start();
        stall.start();
        app.count(true);
        runFor(seconds * 1000);
        app.count(false);
        sampler.stop();
        stall.sampler = nullptr;
        const qint64 stallMax = stall.stop();
        const double cpu1 = cpuSeconds();
        const double elapsed = wall.nsecsElapsed() / 1e9;
        const qint64 shown1 = stats.shownCount();
        const qint64 sent1 = framesSent(sim, dids);
        const std::vector<qint64> sentEach1 = framesSentEach(sim, pageDids);
        QJsonArray tileSent;
        QJsonArray tilePainted;
        for (int i = 0; i < page.size(); ++i) {
            tileSent.append(double(sentEach1[std::size_t(i)] - sentEach0[std::size_t(i)]));
            tilePainted.append(double(stats.shownCount(page[i]) - shownEach0[std::size_t(i)]));
        }
        out.insert(QStringLiteral("tile_sent"), tileSent);
        out.insert(QStringLiteral("tile_painted"), tilePainted);
        const std::vector<qint32> ages = stats.takeAges();
        out.insert(QStringLiteral("seconds"), elapsed);
        out.insert(QStringLiteral("cpu_seconds"), cpu1 - cpu0);
        out.insert(QStringLiteral("sent"), sent1 - sent0);
        out.insert(QStringLiteral("painted"), shown1 - shown0);
        out.insert(QStringLiteral("age_p50_ms"), percentile(ages, 0.50));
        out.insert(QStringLiteral("age_p99_ms"), percentile(ages, 0.99));
        out.insert(QStringLiteral("stall_max_ms"), stallMax);
        out.insert(QStringLiteral("rss_end_mb"), rssMb());
        out.insert(QStringLiteral("gui_cpu"),
                   (schedTimes(pid_t(syscall(SYS_gettid))).runMs - guiRun0) / 1000.0 / elapsed);
        out.insert(QStringLiteral("stall_run_ms"), stall.worstRunMs());
        out.insert(QStringLiteral("stall_wait_ms"), stall.worstWaitMs());
        out.insert(QStringLiteral("longest_event_ms"), app.longestMs());
        out.insert(QStringLiteral("longest_event"), app.longest());
        out.insert(QStringLiteral("stall_samples"), sampler.summary());

        if (hiddenSeconds > 0) {
            // Another page in front: the nine stay connected but hidden.
            ui->cameraPage()->onPageViewChanged(2);
            if (!waitFor([&] { return !page.first()->isVisible(); }, 5000)) fail("the page did not change");
            runFor(1000);
            const double h0 = cpuSeconds();
            QElapsedTimer hw;
            hw.start();
            runFor(hiddenSeconds * 1000);
            out.insert(QStringLiteral("hidden_cpu_seconds"), cpuSeconds() - h0);
            out.insert(QStringLiteral("hidden_seconds"), hw.nsecsElapsed() / 1e9);
            // Back: a new picture in every tile.
            std::vector<qint64> keys;
            for (CameraTile* t : page) keys.push_back(t->ui()->surface()->frame().cacheKey());
            QElapsedTimer back;
            back.start();
            ui->cameraPage()->onPageViewChanged(1);
            const bool all = waitFor(
                [&] {
                    for (int i = 0; i < page.size(); ++i)
                        if (page[i]->ui()->surface()->frame().cacheKey() == keys[std::size_t(i)]) return false;
                    return true;
                },
                20000);
            out.insert(QStringLiteral("back_ms"), all ? double(back.elapsed()) : -1.0);
        }
        // Closing ends the sessions. The window itself is left to the process's
        // end: the figures are all that is wanted from here on.
        window->close();
        window.release();
        spinFor(2000);
    }

    // Fresh plays of one camera in a tile of its own: the first camera keeps
    // its current group of pictures for a quick start, the last playable one
    // does not (the viewer waits for its next key frame).
    const auto freshPlays = [&](const QJsonObject& camera) {
        QJsonArray starts;
        for (int i = 0; i < plays; ++i) {
            VyotCameraStat stat;
            stat.did = camera.value(QLatin1String("did")).toString();
            stat.model = camera.value(QLatin1String("model")).toString();
            stat.fwVersion = camera.value(QLatin1String("fw_version")).toString();
            stat.name = camera.value(QLatin1String("name")).toString();
            stat.isOnline = true;
            auto* client = new CameraSession(stat);
            auto tile = std::make_unique<CameraTile>(client);
            tile->resize(640, 360);
            tile->show();
            spinFor(300);
            const qint64 before = stats.shownCount();
            QElapsedTimer t;
            t.start();
            clickPlay(tile.get());
            const bool got = waitFor([&] { return stats.shownCount() > before; }, 20000);
            starts.append(got ? double(t.elapsed()) : -1.0);
            tile.reset();
            bool gone = false;
            QObject context;
            QObject::connect(client, &CameraSession::destroyed, &context, [&gone]() { gone = true; });
            client->destroy();
            waitFor([&] { return gone; }, 10000);
            delete client;
            spinFor(200);
        }
        return starts;
    };
    const QJsonArray starts = freshPlays(firstCamera);
    out.insert(QStringLiteral("start_nocache_ms"), lastCamera.isEmpty() ? QJsonArray() : freshPlays(lastCamera));
    out.insert(QStringLiteral("start_ms"), starts);
    FrameStats::install(nullptr);
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    std::_Exit(0);
}
