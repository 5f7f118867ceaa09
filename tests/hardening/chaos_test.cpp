// The chaos run: the camera stack plays every camera of the simulator while
// the simulator injects, at random times, every fault it knows on the cloud,
// the cameras and the NESK path; then the faults stop. Nothing may crash or
// hang, every stop and destroy returns within its bound, memory comes back
// to its level before the run, and every camera plays again within its
// retry budget. The random seed is printed first; ULO_CHAOS_SEED replays a
// run and ULO_CHAOS_SECONDS lengthens the fault phase.
#include "camera_rig.h"

#include "camera/drivers/nesk_client_driver.h"
#include "camera/drivers/tutk_timings.h"
#include "camera/session/camera_list.h"
#include "camera/session/meta_types.h"
#include "platform/p2p_platform.h"
#include "support/scoped_timings.h"
#include "support/sim_client_setup.h"
#include "support/sim_process.h"
#include "support/temp_work_dir.h"
#include "support/wait_for.h"
#include "utils/client_config.h"
#include "utils/deployment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>

namespace {

int envInt(const char* name, int fallback) {
    const QByteArray v = qgetenv(name);
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : fallback;
}

// One fault the simulator can inject, and how to end it.
struct Fault {
    QString what;
    std::function<bool(SimProcess&)> set;
    std::function<void(SimProcess&)> clear;
};

QJsonObject obj(std::initializer_list<QPair<QString, QJsonValue>> items) {
    QJsonObject o;
    for (const auto& i : items) o.insert(i.first, i.second);
    return o;
}

// Ends every fault of a camera, the changed password included.
void clearCamera(SimProcess& s, const QString& did) {
    s.control("POST", QStringLiteral("camera"),
              obj({{QStringLiteral("did"), did}, {QStringLiteral("fault"), QStringLiteral("clear")}}));
}

std::vector<Fault> everyFault(const QString& iotHost, const QStringList& tutkDids, const QStringList& neskDids,
                              std::mt19937& rng) {
    std::vector<Fault> faults;
    auto pick = [&rng](const QStringList& l) { return l.at(int(rng() % unsigned(l.size()))); };
    // The cloud: the HTTP layer and the envelope's content.
    for (const QString& mode :
         {QStringLiteral("hang"), QStringLiteral("status"), QStringLiteral("garbage"), QStringLiteral("non_object")}) {
        faults.push_back({QStringLiteral("cloud ") + mode,
                          [=](SimProcess& s) {
                              QJsonObject f = obj({{QStringLiteral("host"), iotHost}, {QStringLiteral("mode"), mode}});
                              if (mode == QLatin1String("status")) f.insert(QStringLiteral("status"), 503);
                              return s.setFault(f);
                          },
                          [=](SimProcess& s) {
                              s.setFault(obj({{QStringLiteral("host"), iotHost},
                                              {QStringLiteral("mode"), QStringLiteral("clear")}}));
                          }});
    }
    for (const QString& mode :
         {QStringLiteral("garbage_cipher"), QStringLiteral("non_object"), QStringLiteral("code_error")}) {
        for (const QString& command :
             {QStringLiteral("/device/devicepass"), QStringLiteral("/home/device_list"), QStringLiteral("/home/rpc")}) {
            faults.push_back({QStringLiteral("cloud reply ") + mode + QLatin1Char(' ') + command,
                              [=](SimProcess& s) {
                                  return s.control("POST", QStringLiteral("cloud_fault"),
                                                   obj({{QStringLiteral("command"), command},
                                                        {QStringLiteral("mode"), mode}})) == 200;
                              },
                              [=](SimProcess& s) {
                                  s.control("POST", QStringLiteral("cloud_fault"),
                                            obj({{QStringLiteral("command"), command},
                                                 {QStringLiteral("mode"), QStringLiteral("clear")}}));
                              }});
        }
    }
    // The cameras.
    struct CameraFault {
        const char* name;
        int value;
        bool nesk;
    };
    const CameraFault cameraFaults[] = {
        {"refuse_connect", 0, false},
        {"ignore_connect", 0, false},
        {"close_sessions", 0, false},
        {"stop_frames", 0, false},
        {"silent", 0, false},
        {"damage_frame", 0, false},
        {"bad_nal_table", 0, false},
        {"split_rdt", 0, false},
        {"list_length", 64 * 1024 * 1024, false},
        {"extra_records", 200000, false},
        {"wrong_password", 0, false},
        {"refuse_connect", 0, true},
        {"connect_error", 0, true},
        {"close_sessions", 0, true},
        {"stop_frames", 0, true},
        {"silent", 0, true},
        {"ignore_connect", 0, true},
    };
    for (const CameraFault& f : cameraFaults) {
        const QString did = pick(f.nesk ? neskDids : tutkDids);
        const QString name = QLatin1String(f.name);
        const int value = f.value;
        faults.push_back(
            {QStringLiteral("camera %1 %2").arg(did, name),
             [=](SimProcess& s) {
                 QJsonObject a =
                     obj({{QStringLiteral("did"), did}, {QStringLiteral("fault"), name}, {QStringLiteral("on"), true}});
                 if (value) a.insert(QStringLiteral("value"), value);
                 return s.control("POST", QStringLiteral("camera"), a) == 200;
             },
             [=](SimProcess& s) { clearCamera(s, did); }});
    }
    // The NESK connect RPC refused by the cloud.
    faults.push_back(
        {QStringLiteral("nesk rpc refused"),
         [](SimProcess& s) {
             return s.control("POST", QStringLiteral("nesk_rpc"), obj({{QStringLiteral("code"), -3}})) == 200;
         },
         [](SimProcess& s) {
             s.control("POST", QStringLiteral("nesk_rpc"), obj({{QStringLiteral("code"), 0}}));
         }});
    return faults;
}

}  // namespace

TEST(ChaosRun, EveryCameraSurvivesEveryFaultAndPlaysAgain) {
    const unsigned seed = unsigned(envInt("ULO_CHAOS_SEED", 16061));
    const int faultSeconds = envInt("ULO_CHAOS_SECONDS", 35);
    std::printf("chaos seed %u, %d s of faults\n", seed, faultSeconds);
    std::fflush(stdout);
    std::mt19937 rng(seed);

    registerCameraMetaTypes();
    ScopedTimings timings(ScopedTimings::Config::Reset);
    TempWorkDir work;
    SimProcess sim;
    const QString failure = connectClientToSim(sim);
    ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
    // Bounds shortened so that a hung camera costs seconds, not the default half minute.
    TutkTimings::connectTimeoutMs().store(3000);
    TutkTimings::noVideoTimeoutMs().store(3000);
    NeskTimings::connectTimeoutMs().store(3000);
    NeskTimings::audioOutput().store(false);
    qputenv("ULOCAMERA_NESK_LIBRARY",
            QFile::encodeName(QFileInfo(SimProcess::executable()).dir().filePath(QStringLiteral("libnesk.so"))));

    auto* mgr = new CameraList;
    mgr->setRefreshInterval(3000);
    bool loaded = false;
    QObject::connect(mgr, &CameraList::deviceListLoaded, mgr, [&loaded](QList<CameraSession*>) { loaded = true; });
    mgr->start();
    ASSERT_TRUE(waitFor([&] { return loaded; }, 20000)) << "device list never loaded";

    // One tile per camera that can play: online and awake.
    std::vector<std::unique_ptr<HeadlessTile>> tiles;
    QStringList tutkDids, neskDids;
    for (CameraSession* c : mgr->cameraClients()) {
        if (!c->isOnline() || !c->isPowerOn()) continue;
        const QString pin = c->isPincodeEnabled() ? QStringLiteral("2580") : QString();
        tiles.push_back(std::make_unique<HeadlessTile>(c, pin));
        (c->usesNesk() ? neskDids : tutkDids) << c->did();
    }
    ASSERT_FALSE(tiles.empty());
    ASSERT_FALSE(tutkDids.isEmpty());
    ASSERT_FALSE(neskDids.isEmpty());
    for (auto& t : tiles) t->play();
    auto describe = [&tiles] {
        QString text;
        for (auto& t : tiles)
            text += QStringLiteral("\n  %1 %2: %3 images, status %4, %5 failures")
                        .arg(t->client()->did(), t->client()->model())
                        .arg(t->frames())
                        .arg(int(t->client()->status()))
                        .arg(t->failures());
        return text;
    };
    auto allPlaying = [&tiles] {
        for (auto& t : tiles)
            if (t->frames() == 0) return false;
        return true;
    };
    // A camera the cloud reports awake may still turn out asleep when asked:
    // the run covers the cameras that played before the faults.
    waitFor(allPlaying, 20000);
    std::printf("before the faults:%s\n", qPrintable(describe()));
    for (auto it = tiles.begin(); it != tiles.end();) {
        if ((*it)->frames() > 0) {
            ++it;
            continue;
        }
        const QString did = (*it)->client()->did();
        tutkDids.removeAll(did);
        neskDids.removeAll(did);
        it = tiles.erase(it);
    }
    ASSERT_GE(tiles.size(), 5u) << "too few cameras played before the faults";
    ASSERT_FALSE(tutkDids.isEmpty());
    ASSERT_FALSE(neskDids.isEmpty());
    spinFor(1000);
    const long rssBefore = residentKiB();

    // The fault phase: every fault at least once, then random ones, each for
    // a random stretch, several at a time.
    std::vector<Fault> faults = everyFault(Deployment::instance().iotApiHost, tutkDids, neskDids, rng);
    std::vector<size_t> order(faults.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    struct Active {
        size_t fault;
        qint64 until;
    };
    std::vector<Active> active;
    QElapsedTimer clock;
    clock.start();
    size_t next = 0;
    int injected = 0;
    while (clock.elapsed() < faultSeconds * 1000) {
        for (auto it = active.begin(); it != active.end();) {
            if (clock.elapsed() >= it->until) {
                faults[it->fault].clear(sim);
                it = active.erase(it);
            } else {
                ++it;
            }
        }
        if (active.size() < 3) {
            const size_t f = next < order.size() ? order[next++] : size_t(rng() % faults.size());
            EXPECT_TRUE(faults[f].set(sim)) << "simulator refused " << qPrintable(faults[f].what);
            ++injected;
            active.push_back({f, clock.elapsed() + 500 + qint64(rng() % 2500)});
        }
        spinFor(100 + int(rng() % 400));
    }
    EXPECT_GE(size_t(injected), faults.size()) << "not every fault was injected: lengthen ULO_CHAOS_SECONDS";
    for (const Active& a : active) faults[a.fault].clear(sim);
    sim.clearFaults();
    for (const QString& did : tutkDids) clearCamera(sim, did);
    for (const QString& did : neskDids)
        sim.control("POST", QStringLiteral("camera"),
                    obj({{QStringLiteral("did"), did}, {QStringLiteral("fault"), QStringLiteral("clear")}}));
    for (const char* command : {"/device/devicepass", "/home/device_list", "/home/rpc"})
        sim.control("POST", QStringLiteral("cloud_fault"),
                    obj({{QStringLiteral("command"), QLatin1String(command)},
                         {QStringLiteral("mode"), QStringLiteral("clear")}}));
    sim.control("POST", QStringLiteral("nesk_rpc"), obj({{QStringLiteral("code"), 0}}));
    // Recovery: within the retry budget every camera delivers images again.
    for (auto& t : tiles) t->resetCounts();
    const int budgetMs = 45000;
    const bool recovered = waitFor(allPlaying, budgetMs);
    for (auto& t : tiles)
        EXPECT_GT(t->frames(), 0) << "camera " << qPrintable(t->client()->did()) << " did not play again ("
                                  << t->retries() << " retries)";
    EXPECT_TRUE(recovered) << qPrintable(describe());
    spinFor(2000);  // queues settle at their steady size
    const long rssAfter = residentKiB();
    std::printf("chaos: %d faults injected, RSS %ld KiB before, %ld KiB after\n", injected, rssBefore, rssAfter);
    // Decoders and buffers are rebuilt per play: the level may move a little
    // with each playing camera (more under AddressSanitizer, which holds
    // freed blocks back for a while), a leak per failed play does not stay
    // within this.
    const long allowanceKiB = 8 * 1024 * long(tiles.size());
    EXPECT_LT(rssAfter, rssBefore + allowanceKiB) << "memory did not come back";

    // Shut-down within its bound: the tiles go first, as with the window;
    // then every client is destroyed and the manager reports it stopped.
    tiles.clear();
    bool stopped = false;
    QObject::connect(mgr, &CameraList::stopped, mgr, [&stopped] { stopped = true; });
    QElapsedTimer stopClock;
    stopClock.start();
    mgr->stop();
    EXPECT_TRUE(waitFor([&] { return stopped; }, 20000)) << "a camera client never finished destroying";
    std::printf("chaos: list manager stopped in %lld ms\n", static_cast<long long>(stopClock.elapsed()));
    spinFor(200);  // deferred deletions of the clients
    delete mgr;
    platform::deinitP2PLibraries();
}
