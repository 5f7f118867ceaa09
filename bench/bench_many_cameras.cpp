// An account with many cameras in the program's own window, signed in to the
// simulator serving that many generated cameras (`--generate-cameras`), 3x3
// grid. Prints one JSON object:
//
//   rss_mb, threads          the resident set and the thread count with every
//                            camera listed and nothing playing
//   rest_cpu_pct             the process's CPU at rest, in % of one core
//   refresh_gui_ms           GUI-thread CPU time of one refresh of the camera
//                            list (median of ten, the rest's share taken off)
//   refresh_visible_change   whether a refresh changed the window's picture
//                            or its tiles
//   (with --paging)
//   pages                    pages played one after the other (Auto quality)
//   max_decoding             the most receive threads that decoded at the
//                            same time (CPU while a page was shown; the
//                            NESK cameras decode on their library's threads,
//                            which this does not count)
//   page_ms                  median time from play to a picture in every tile
//                            of a page
//   back_ms                  the first page shown again: time until every
//                            tile has a new picture
//   back_each_ms             the same for each tile of that page
//
//   ulo_bench_many_cameras --cameras N --state DIR [--paging] [--rest-seconds N]

#include "app/tile/camera_tile.h"
#include "app/tile/camera_tile_view.h"
#include "app/tile/video_surface.h"
#include "app/window/camera_page.h"
#include "app/window/main_window.h"
#include "app/window/main_window_ui.h"
#include "camera/session/abstract_camera_session.h"
#include "camera/session/camera_list.h"
#include "camera/session/meta_types.h"
#include "support/sim_client_setup.h"
#include "support/sim_process.h"
#include "support/temp_work_dir.h"
#include "utils/app_info_store.h"
#include "utils/client_config.h"
#include "utils/thread_priority.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double statusField(const char* name) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(name)) return line.mid(int(qstrlen(name))).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// CPU ticks of each thread of the given name, by thread id.
std::map<QString, qint64> threadTicks(const QByteArray& name) {
    std::map<QString, qint64> ticks;
    const QString tasks = QStringLiteral("/proc/self/task");
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + '/' + tid + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name) continue;
        QFile stat(tasks + '/' + tid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12) ticks[tid] = fields.at(11).toLongLong() + fields.at(12).toLongLong();
    }
    return ticks;
}

QString arg(const QStringList& args, const QString& name, const QString& fallback = QString()) {
    const int i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
}

// Runs the event loop as the program does, for ms: a loop that sleeps until
// its next event, not one that polls (which would cost the GUI thread a
// core of its own and the other threads their processor).
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) runFor(10);
    return done();
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ThreadPriority::preferShortTurns();  // as the program does
    const QStringList args = app.arguments();
    const int cameras = arg(args, QStringLiteral("--cameras"), QStringLiteral("100")).toInt();
    const QString state = arg(args, QStringLiteral("--state"));
    const bool paging = args.contains(QStringLiteral("--paging"));
    const int restSeconds = arg(args, QStringLiteral("--rest-seconds"), QStringLiteral("10")).toInt();
    if (cameras < 9 || state.isEmpty()) {
        std::fprintf(stderr,
                     "usage: ulo_bench_many_cameras --cameras N (9 or more) --state DIR [--paging] "
                     "[--rest-seconds N]\n");
        return 2;
    }
    auto fail = [](const char* what) {
        std::fprintf(stderr, "ulo_bench_many_cameras: %s\n", what);
        std::fflush(stderr);
        std::_Exit(1);
    };

    registerCameraMetaTypes();
    TempWorkDir work;
    AppInfoStore::instance().load(work.path(), work.path());
    ClientConfig::instance().resetForTest();
    ClientConfig::instance().settings().language = 0;
    // Auto quality: SD pictures in a 3x3 grid.
    for (int i = 0; i < cameras; ++i)
        AppInfoStore::instance().setValue(QStringLiteral("30%1").arg(i, 8, 10, QLatin1Char('0')),
                                          QStringLiteral("quality"), 0);

    SimProcess sim({QStringLiteral("--generate-cameras"), QString::number(cameras), QStringLiteral("--clips"),
                    QStringLiteral("1080p25")},
                   state);
    const QString failure = connectClientToSim(sim);
    if (!failure.isEmpty()) fail(qPrintable(failure));
    QJsonObject session;
    if (sim.control("POST", QStringLiteral("session"), {}, &session) != 200) fail("no session");

    QJsonObject out;
    auto window = std::make_unique<MainWindow>();
    window->view()->setConfirmHandler([](const QString&, const QString&) { return 1; });
    window->resize(1980, 1240);
    window->show();
    window->startDeviceList(session.value(QLatin1String("userId")).toString(),
                            session.value(QLatin1String("serviceToken")).toString(),
                            session.value(QLatin1String("ssecurity")).toString());
    // The bench refreshes the list itself.
    if (window->listManager()) window->listManager()->setRefreshInterval(3600 * 1000);
    MainWindowUI* ui = window->view();
    if (!waitUntil(
            [&] { return ui->status() == MainWindowUI::HasDevice && ui->cameraPage()->tiles().size() >= cameras; },
            120000))
        fail("the camera page did not come");
    ui->setGridMode(3);
    // Until the start-up work of the cameras is over: a second with less
    // than 2 % of a core, at most a minute.
    QElapsedTimer settle;
    settle.start();
    for (double last = cpuSeconds(); settle.elapsed() < 60000;) {
        runFor(1000);
        const double now = cpuSeconds();
        if (now - last < 0.02) break;
        last = now;
    }
    out.insert(QStringLiteral("settle_ms"), double(settle.elapsed()));

    // At rest: every camera listed, nothing playing.
    const double rest0 = cpuSeconds();
    const double gui0 = threadCpuMs();
    QElapsedTimer restClock;
    restClock.start();
    runFor(restSeconds * 1000);
    const double restElapsed = restClock.nsecsElapsed() / 1e9;
    const double guiRestPerMs = (threadCpuMs() - gui0) / (restElapsed * 1000);
    out.insert(QStringLiteral("cameras"), cameras);
    out.insert(QStringLiteral("rss_mb"), statusField("VmRSS:") / 1024.0);
    out.insert(QStringLiteral("threads"), statusField("Threads:"));
    out.insert(QStringLiteral("rest_cpu_pct"), 100.0 * (cpuSeconds() - rest0) / restElapsed);

    // Refreshes of the list: the GUI thread's share, and nothing to see.
    QList<CameraTile*> tilesBefore = ui->cameraPage()->tiles();
    const QImage before = window->grab().toImage();
    std::vector<double> refreshes;
    for (int i = 0; i < 10; ++i) {
        const double t0 = threadCpuMs();
        QElapsedTimer wall;
        wall.start();
        window->listManager()->getDeviceList();
        runFor(1500);  // the reply and what follows it
        refreshes.push_back(threadCpuMs() - t0 - guiRestPerMs * double(wall.elapsed()));
    }
    out.insert(QStringLiteral("refresh_gui_ms"), median(refreshes));
    out.insert(QStringLiteral("refresh_gui_max_ms"), *std::max_element(refreshes.begin(), refreshes.end()));
    const QImage after = window->grab().toImage();
    out.insert(QStringLiteral("refresh_visible_change"),
               !(before == after) || tilesBefore != ui->cameraPage()->tiles());

    if (paging) {
        const int perPage = ui->cameraPage()->tilesPerPage();
        const int pages = (ui->cameraPage()->tiles().size() + perPage - 1) / perPage;
        std::vector<double> pageMs;
        int maxDecoding = 0;
        const auto pageTiles = [&](int page) {
            QList<CameraTile*> tiles;
            for (CameraTile* t : ui->cameraPage()->tiles())
                if (ui->cameraPage()->pageOf(t) == page) tiles << t;
            return tiles;
        };
        const auto allShowNew = [](const QList<CameraTile*>& tiles, const std::vector<qint64>& keys) {
            for (int i = 0; i < tiles.size(); ++i) {
                const QImage f = tiles[i]->ui()->surface()->frame();
                if (f.isNull() || f.cacheKey() == keys[std::size_t(i)]) return false;
            }
            return true;
        };
        for (int page = 0; page < pages; ++page) {
            ui->cameraPage()->onPageViewChanged(page + 1);
            runFor(300);
            const QList<CameraTile*> tiles = pageTiles(page);
            std::vector<qint64> keys(std::size_t(tiles.size()), 0);
            QElapsedTimer t;
            t.start();
            for (CameraTile* tile : tiles)
                if (tile->tileState() != TileState::Playing && tile->ui() && tile->ui()->playButton())
                    tile->ui()->playButton()->click();
            const bool all = waitUntil([&] { return allShowNew(tiles, keys); }, 20000);
            pageMs.push_back(all ? double(t.elapsed()) : -1.0);
            // Who decodes while this page is shown.
            const auto ticks0 = threadTicks("video-recv");
            runFor(4000);
            const auto ticks1 = threadTicks("video-recv");
            int decoding = 0;
            for (const auto& e : ticks1) {
                const auto it = ticks0.find(e.first);
                // At least half a percent of a core over the four seconds (two
                // ticks of 10 ms): an SD decoder takes about 1 %, a hidden
                // stream that only keeps its frames next to nothing.
                if (e.second - (it == ticks0.end() ? 0 : it->second) >= 2) ++decoding;
            }
            maxDecoding = std::max(maxDecoding, decoding);
        }
        out.insert(QStringLiteral("pages"), pages);
        out.insert(QStringLiteral("max_decoding"), maxDecoding);
        out.insert(QStringLiteral("page_ms"), median(pageMs));
        // The first page again, its cameras still connected.
        const QList<CameraTile*> first = pageTiles(0);
        std::vector<qint64> keys;
        for (CameraTile* t : first) keys.push_back(t->ui()->surface()->frame().cacheKey());
        QElapsedTimer back;
        back.start();
        ui->cameraPage()->onPageViewChanged(1);
        std::vector<qint64> backEach(std::size_t(first.size()), -1);
        const bool all = waitUntil(
            [&] {
                for (int i = 0; i < first.size(); ++i) {
                    const QImage f = first[i]->ui()->surface()->frame();
                    if (backEach[std::size_t(i)] < 0 && !f.isNull() && f.cacheKey() != keys[std::size_t(i)])
                        backEach[std::size_t(i)] = back.elapsed();
                }
                return allShowNew(first, keys);
            },
            20000);
        out.insert(QStringLiteral("back_ms"), all ? double(back.elapsed()) : -1.0);
        QJsonArray each;
        for (qint64 ms : backEach) each.append(double(ms));
        out.insert(QStringLiteral("back_each_ms"), each);
        out.insert(QStringLiteral("playing_rss_mb"), statusField("VmRSS:") / 1024.0);
    }
    window->close();
    window.release();  // left to the process's end, like the grid benchmark
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    std::_Exit(0);
}
