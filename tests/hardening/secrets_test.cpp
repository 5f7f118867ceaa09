// After a full run — signed in through the simulator's session command,
// every camera played (the pin-code camera with its pin, the newer models
// through libnesk), the settings saved, the client stopped — no secret the
// simulator issued may appear in any file the client wrote: the message log
// "log.txt", the structured log, the settings store, the cached
// configuration documents, crash reports, anything else under the working
// and data directories.
#include "camera_rig.h"

#include "camera/drivers/nesk_client_driver.h"
#include "camera/drivers/tutk_timings.h"
#include "camera/session/meta_types.h"
#include "camera/session/revovova_list_mgr.h"
#include "platform/p2p_platform.h"
#include "support/sim_client_setup.h"
#include "support/sim_process.h"
#include "support/temp_work_dir.h"
#include "support/wait_for.h"
#include "utils/app_info_store.h"
#include "utils/client_config.h"
#include "utils/deployment.h"
#include "utils/log_file.h"
#include "utils/structured_log.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct Secret {
    QString what;
    QByteArray value;
    bool digitsOnly = false;  // short codes: a match must not sit inside a longer number
};

// Each secret as written plainly, percent-encoded and in base64: a log line
// that copied a URL or a form body would carry one of these.
QList<QByteArray> forms(const QByteArray& v) {
    return {v, QUrl::toPercentEncoding(QString::fromUtf8(v)), v.toBase64()};
}

bool containsSecret(const QByteArray& bytes, const Secret& s) {
    if (s.digitsOnly) {
        const QRegularExpression re(QStringLiteral("(?<![0-9])%1(?![0-9])").arg(QString::fromLatin1(s.value)));
        return re.match(QString::fromLatin1(bytes)).hasMatch();
    }
    for (const QByteArray& f : forms(s.value))
        if (f.size() >= 6 && bytes.contains(f)) return true;
    return false;
}

// The secrets of the catalogue the simulator runs with: account passwords,
// camera P2P passwords and pin codes.
QList<Secret> catalogueSecrets() {
    QFile f(QStringLiteral(ULO_TEST_SOURCE_DIR "/tools/sim/catalogue.json"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject cat = QJsonDocument::fromJson(f.readAll()).object();
    QList<Secret> out;
    for (const QJsonValue& a : cat.value(QLatin1String("accounts")).toArray())
        out << Secret{QStringLiteral("account password"),
                      a.toObject().value(QLatin1String("password")).toString().toUtf8()};
    for (const QJsonValue& c : cat.value(QLatin1String("cameras")).toArray()) {
        const QJsonObject o = c.toObject();
        const QByteArray password = o.value(QLatin1String("p2p_password")).toString().toUtf8();
        const QByteArray pin = o.value(QLatin1String("pin_code")).toString().toUtf8();
        if (!password.isEmpty()) out << Secret{QStringLiteral("camera password"), password};
        if (!pin.isEmpty()) out << Secret{QStringLiteral("pin code"), pin, true};
    }
    return out;
}

}  // namespace

TEST(SecretsScan, NoIssuedSecretReachesAnyFileAfterAFullRun) {
    registerCameraMetaTypes();
    TempWorkDir work;
    // The program's logs, as start-up brings them up, inside the work directory.
    qputenv("ULOCAMERA_LOG_DIR", QFile::encodeName(work.file(QStringLiteral("Log"))));
    auto structured = ulo::initStructuredLog(QStringLiteral(ULO_TEST_SOURCE_DIR "/resources"));
    auto messageLog = std::make_unique<LogFile>(work.file(QStringLiteral("log.txt")));
    ASSERT_TRUE(messageLog->isOpen());
    AppInfoStore::instance().load(work.path(), work.path());

    SimProcess sim;
    const QString failure = connectClientToSim(sim);
    ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
    ASSERT_TRUE(ClientConfig::instance().saveConfig());
    TutkTimings::connectTimeoutMs().store(5000);
    NeskTimings::audioOutput().store(false);
    qputenv("ULOCAMERA_NESK_LIBRARY",
            QFile::encodeName(QFileInfo(SimProcess::executable()).dir().filePath(QStringLiteral("libnesk.so"))));

    // The secrets of this run: the session the simulator issued and the
    // catalogue's own.
    QJsonObject session;
    ASSERT_EQ(sim.control("POST", QStringLiteral("session"), {}, &session), 200);
    QList<Secret> secrets = catalogueSecrets();
    const QByteArray serviceToken = session.value(QLatin1String("serviceToken")).toString().toUtf8();
    const QByteArray ssecurity = session.value(QLatin1String("ssecurity")).toString().toUtf8();
    secrets << Secret{QStringLiteral("service token"), serviceToken} << Secret{QStringLiteral("ssecurity"), ssecurity}
            << Secret{QStringLiteral("ssecurity (raw bytes, hex)"), QByteArray::fromBase64(ssecurity).toHex()};
    // connectClientToSim signed in with a session of its own; use this one.
    VyotApi::setCredentials(session.value(QLatin1String("userId")).toString(), QString::fromUtf8(serviceToken),
                            QString::fromUtf8(ssecurity));

    auto* mgr = new ReVovovaListMgr;
    bool loaded = false;
    QObject::connect(mgr, &ReVovovaListMgr::deviceListLoaded, mgr,
                     [&loaded](QList<ReVovovaClient*>) { loaded = true; });
    mgr->start();
    ASSERT_TRUE(waitFor([&] { return loaded; }, 20000));
    std::vector<std::unique_ptr<HeadlessTile>> tiles;
    bool pinCamera = false, neskCamera = false;
    for (ReVovovaClient* c : mgr->cameraClients()) {
        if (!c->isOnline() || !c->isPowerOn()) continue;
        pinCamera |= c->isPincodeEnabled();
        neskCamera |= c->usesNesk();
        tiles.push_back(std::make_unique<HeadlessTile>(c, c->isPincodeEnabled() ? QStringLiteral("2580") : QString()));
        tiles.back()->play();
    }
    ASSERT_TRUE(pinCamera && neskCamera) << "the run must cover a pin-code camera and a newer model";
    // Every camera that can play has played, the pin-code camera and a
    // newer model among them (a camera the cloud reports awake may still
    // turn out asleep when asked).
    auto played = [&tiles](const std::function<bool(ReVovovaClient*)>& which) {
        int n = 0;
        for (auto& t : tiles)
            if (t->frames() > 0 && which(t->client())) ++n;
        return n;
    };
    const auto any = [](ReVovovaClient*) { return true; };
    waitFor([&] { return played(any) >= int(tiles.size()) - 1; }, 30000);
    EXPECT_GE(played(any), 5);
    EXPECT_EQ(played([](ReVovovaClient* c) { return c->isPincodeEnabled(); }), 1);
    EXPECT_GE(played([](ReVovovaClient* c) { return c->usesNesk(); }), 1);
    AppInfoStore::instance().setValue(QStringLiteral("window"), QStringLiteral("layout"), 4);
    tiles.clear();
    bool stopped = false;
    QObject::connect(mgr, &ReVovovaListMgr::stopped, mgr, [&stopped] { stopped = true; });
    mgr->stop();
    ASSERT_TRUE(waitFor([&] { return stopped; }, 20000));
    spinFor(200);
    delete mgr;
    platform::deinitP2PLibraries();
    messageLog.reset();
    structured.reset();

    // Every file written: the work directory holds the working directory, the
    // data and config locations, the logs and any crash report.
    int files = 0;
    bool sawMessageLog = false, sawStructuredLog = false, sawStore = false;
    QDirIterator it(work.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
        const QByteArray bytes = f.readAll();
        ++files;
        sawMessageLog |= path.endsWith(QLatin1String("/log.txt")) && !bytes.isEmpty();
        sawStructuredLog |= path.contains(QLatin1String("/Log/")) && !bytes.isEmpty();
        sawStore |= path.endsWith(QLatin1String("/Config/app_info"));
        for (const Secret& s : secrets)
            EXPECT_FALSE(containsSecret(bytes, s)) << qPrintable(s.what) << " found in " << qPrintable(path);
    }
    // The scan looked at what matters.
    EXPECT_TRUE(sawMessageLog);
    EXPECT_TRUE(sawStructuredLog);
    EXPECT_TRUE(sawStore);
    std::printf("secrets scan: %d files, %d secrets\n", files, int(secrets.size()));
    ClientConfig::instance().resetForTest();
}
