// After a full run — signed in on the account service's page with the demo
// account, the service token and ssecurity from the service login, the
// account record cached in a Secret Service of the test's own, every camera
// played (the pin-code camera with its pin, the newer models
// through libnesk), the settings saved, the client stopped — no secret the
// simulator issued may appear in any file the client wrote: the message log
// "log.txt", the structured log, the settings store, the cached
// configuration documents, crash reports, anything else under the working
// and data directories, and the keyring's files (the record is kept there
// encrypted, never in the clear).
#include "camera_rig.h"

#include "camera/cloud/vyot_api.h"
#include "camera/drivers/nesk_client_driver.h"
#include "camera/drivers/tutk_timings.h"
#include "camera/session/camera_list.h"
#include "camera/session/meta_types.h"
#include "page_sign_in.h"
#include "platform/p2p_platform.h"
#include "private_keyring.h"
#include "support/scoped_timings.h"
#include "support/sim_process.h"
#include "support/temp_work_dir.h"
#include "support/wait_for.h"
#include "utils/app_info_store.h"
#include "utils/client_config.h"
#include "utils/deployment.h"
#include "utils/log_file.h"
#include "utils/structured_log.h"
#include "vyaccount/credential_store.h"
#include "vyaccount/vy_account.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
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

    PrivateKeyring keyring;
    ASSERT_TRUE(keyring.isReady()) << qPrintable(keyring.error());
    SimProcess sim;
    ASSERT_TRUE(sim.isReady()) << qPrintable(sim.error());
    ASSERT_TRUE(Deployment::instance().load(sim.deploymentPath()));
    ASSERT_TRUE(Deployment::instance().apply());
    platform::initP2PLibraries(Deployment::instance().p2pDirectory);
    ScopedTimings timings(ScopedTimings::Config::Reset);
    ClientConfig::instance().init();
    ASSERT_TRUE(ClientConfig::instance().saveConfig());
    TutkTimings::connectTimeoutMs().store(5000);
    NeskTimings::audioOutput().store(false);
    qputenv("ULOCAMERA_NESK_LIBRARY",
            QFile::encodeName(QFileInfo(SimProcess::executable()).dir().filePath(QStringLiteral("libnesk.so"))));

    // The demo's sign-in: the page's form gives the pass token, the account
    // turns it into the service token and ssecurity, and the record for the
    // next start goes to the Secret Service.
    const QString demoPassword = QStringLiteral("ulo-demo-2026");
    const PageCookies cookies = signInOnPage(QStringLiteral("demo@vevodu.test"), demoPassword);
    ASSERT_TRUE(cookies.ok());
    auto account = std::make_unique<VyAccount>();
    QSignalSpy serviceLogin(account.get(), &VyAccount::serviceLoggedIn);
    QSignalSpy card(account.get(), &VyAccount::userCardGot);
    QMetaObject::invokeMethod(account.get(), "onPasstokenGot", Qt::QueuedConnection, Q_ARG(QString, cookies.passToken),
                              Q_ARG(QString, cookies.userId), Q_ARG(QString, cookies.deviceId));
    ASSERT_TRUE(waitFor([&] { return !serviceLogin.isEmpty() && !card.isEmpty(); }, 20000));
    ASSERT_TRUE(CredentialStore::store(QStringLiteral("account"), account->accountRecord()));
    VyotApi::setCredentials(account->userId(), account->serviceToken(), account->ssecurity());

    // The secrets of this run: what the sign-in handed out, the password
    // typed, the pin code entered, and the catalogue's own.
    const QByteArray serviceToken = account->serviceToken().toUtf8();
    const QByteArray ssecurity = account->ssecurity().toUtf8();
    ASSERT_FALSE(serviceToken.isEmpty());
    ASSERT_FALSE(ssecurity.isEmpty());
    const QString pinCode = QStringLiteral("2580");
    QList<Secret> secrets = catalogueSecrets();
    secrets << Secret{QStringLiteral("pass token"), cookies.passToken.toUtf8()}
            << Secret{QStringLiteral("demo password"), demoPassword.toUtf8()}
            << Secret{QStringLiteral("service token"), serviceToken} << Secret{QStringLiteral("ssecurity"), ssecurity}
            << Secret{QStringLiteral("ssecurity (raw bytes, hex)"), QByteArray::fromBase64(ssecurity).toHex()}
            << Secret{QStringLiteral("pin code"), pinCode.toUtf8(), true};

    auto* mgr = new CameraList;
    bool loaded = false;
    QObject::connect(mgr, &CameraList::deviceListLoaded, mgr, [&loaded](QList<CameraSession*>) { loaded = true; });
    mgr->start();
    ASSERT_TRUE(waitFor([&] { return loaded; }, 20000));
    std::vector<std::unique_ptr<HeadlessTile>> tiles;
    bool pinCamera = false, neskCamera = false;
    for (CameraSession* c : mgr->cameraClients()) {
        if (!c->isOnline() || !c->isPowerOn()) continue;
        pinCamera |= c->isPincodeEnabled();
        neskCamera |= c->usesNesk();
        tiles.push_back(std::make_unique<HeadlessTile>(c, c->isPincodeEnabled() ? pinCode : QString()));
        tiles.back()->play();
    }
    ASSERT_TRUE(pinCamera && neskCamera) << "the run must cover a pin-code camera and a newer model";
    // Every camera that can play has played, the pin-code camera and a
    // newer model among them (a camera the cloud reports awake may still
    // turn out asleep when asked).
    auto played = [&tiles](const std::function<bool(CameraSession*)>& which) {
        int n = 0;
        for (auto& t : tiles)
            if (t->frames() > 0 && which(t->client())) ++n;
        return n;
    };
    const auto any = [](CameraSession*) { return true; };
    waitFor([&] { return played(any) >= int(tiles.size()) - 1; }, 30000);
    EXPECT_GE(played(any), 5);
    EXPECT_EQ(played([](CameraSession* c) { return c->isPincodeEnabled(); }), 1);
    EXPECT_GE(played([](CameraSession* c) { return c->usesNesk(); }), 1);
    AppInfoStore::instance().setValue(QStringLiteral("window"), QStringLiteral("layout"), 4);
    tiles.clear();
    bool stopped = false;
    QObject::connect(mgr, &CameraList::stopped, mgr, [&stopped] { stopped = true; });
    mgr->stop();
    ASSERT_TRUE(waitFor([&] { return stopped; }, 20000));
    spinFor(200);
    delete mgr;
    platform::deinitP2PLibraries();
    account.reset();
    messageLog.reset();
    structured.reset();

    // Every file written: the work directory holds the working directory, the
    // data and config locations, the logs and any crash report; the keyring's
    // directory holds the Secret Service's files.
    int files = 0;
    bool sawMessageLog = false, sawStructuredLog = false, sawStore = false, sawKeyring = false;
    for (const QString& dir : {work.path(), keyring.dataDir()}) {
        QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
            const QByteArray bytes = f.readAll();
            ++files;
            sawMessageLog |= path.endsWith(QLatin1String("/log.txt")) && !bytes.isEmpty();
            sawStructuredLog |= path.contains(QLatin1String("/Log/")) && !bytes.isEmpty();
            sawStore |= path.endsWith(QLatin1String("/Config/app_info"));
            sawKeyring |= dir == keyring.dataDir() && !bytes.isEmpty();
            for (const Secret& s : secrets)
                EXPECT_FALSE(containsSecret(bytes, s)) << qPrintable(s.what) << " found in " << qPrintable(path);
        }
    }
    // The scan looked at what matters.
    EXPECT_TRUE(sawMessageLog);
    EXPECT_TRUE(sawStructuredLog);
    EXPECT_TRUE(sawStore);
    EXPECT_TRUE(sawKeyring);
    std::printf("secrets scan: %d files, %d secrets\n", files, int(secrets.size()));
    EXPECT_TRUE(CredentialStore::remove(QStringLiteral("account")));
}
