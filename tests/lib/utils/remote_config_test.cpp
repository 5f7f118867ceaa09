// The client's remote configuration against the simulator: the loader with
// its cache, the country list and device profiles over verified TLS through
// the deployment's proxy, the regional API host, a server the deployment's
// CA did not sign, and the reply watchdog.
#include "sim/http/http_router.h"
#include "sim/http/http_server.h"
#include "sim/tls/certificate_factory.h"
#include "support/message_capture.h"
#include "support/sim_process.h"
#include "support/temp_work_dir.h"
#include "utils/client_config.h"
#include "utils/client_utility.h"
#include "utils/deployment.h"
#include "utils/http_utility.h"
#include "utils/log_file.h"
#include "utils/m_network_reply.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QThread>

#include <functional>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kCountryPath = QStringLiteral("/desktop-client-config/country.conf");
const QString kProfilePath = QStringLiteral("/desktop-client-config/p2p_type_v2.conf");
const QString kConfigHost = QStringLiteral("cdn.vevodu.test");

// Polls pred while running the event loop for up to 20 ms per round. When the deadline passes,
// pred is checked once more, so a result that arrives at the last moment still counts.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 30000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired()) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

QJsonDocument json(const QJsonObject& o) {
    return QJsonDocument(o);
}

class RemoteConfigTest : public ::testing::Test {
protected:
    // Starts one simulator for the whole suite. If it is not ready, applied_ stays false and every
    // test's SetUp fails with the simulator's error.
    static void SetUpTestSuite() {
        sim_ = new SimProcess();
        if (!sim_->isReady()) return;
        Deployment& deployment = Deployment::instance();
        // apply() is what routes the client's requests through the deployment's proxy;
        // DirectConnections calls it again to restore that routing.
        applied_ = deployment.load(sim_->deploymentPath()) && deployment.apply();
    }
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(sim_->isReady()) << qPrintable(sim_->error());
        ASSERT_TRUE(applied_);
        // Faults and the ClientConfig singleton are reset before and after each test, so no fault
        // or loaded config carries over into the next test.
        ASSERT_TRUE(sim_->clearFaults());
        ClientConfig::instance().resetForTest();
    }
    void TearDown() override {
        ClientConfig::instance().resetForTest();
        sim_->clearFaults();
    }

    static QString configUrl(const QString& path) { return Deployment::instance().configBaseUrl() + path; }
    // Builds a simulator fault for the config host. An empty path applies it to every path of that
    // host, and status 0 leaves the status field out.
    static bool fault(const QString& path, const QString& mode, int status = 0) {
        QJsonObject f{{QStringLiteral("host"), kConfigHost}, {QStringLiteral("mode"), mode}};
        if (!path.isEmpty()) f.insert(QStringLiteral("path"), path);
        if (status) f.insert(QStringLiteral("status"), status);
        return sim_->setFault(f);
    }

    static SimProcess* sim_;
    static bool applied_;
    TempWorkDir work_;
};
SimProcess* RemoteConfigTest::sim_ = nullptr;
bool RemoteConfigTest::applied_ = false;

TEST_F(RemoteConfigTest, LoadConfigSuccessWritesTheCache) {
    // Comparing request counts before and after proves the loader made exactly one fetch rather
    // than serving from the cache.
    const int before = sim_->requestCount(kConfigHost, kCountryPath);
    const QJsonDocument doc = ClientUtility::loadConfig(configUrl(kCountryPath), QStringLiteral("country.dll"));
    ASSERT_TRUE(doc.isObject());
    EXPECT_EQ(doc.object().value(QLatin1String("result")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(QJsonDocument::fromJson(ClientUtility::readFileBytes(work_.file(QStringLiteral("country.dll")))), doc);
    EXPECT_EQ(sim_->requestCount(kConfigHost, kCountryPath), before + 1);
}

TEST_F(RemoteConfigTest, AFailedFetchFallsBackToTheCache) {
    const QJsonDocument cached =
        json({{"result", "ok"},
              {"code", 0},
              {"description", "cached copy"},
              {"data", QJsonObject{{"g", QJsonArray{QJsonArray{QJsonObject{
                                             {"countryCode", "XX"}, {"machineCode", "sg"}, {"name", "Cached"}}}}}}}});
    // The cache is rewritten on every round, so each status is tested against the same cached
    // document.
    for (const int status : {503, 500, 404}) {
        ASSERT_TRUE(ClientUtility::writeFile(QStringLiteral("country.dll"), cached.toJson()));
        ASSERT_TRUE(fault(kCountryPath, QStringLiteral("status"), status));
        MessageCapture log;
        const QJsonDocument doc = ClientUtility::loadConfig(configUrl(kCountryPath), QStringLiteral("country.dll"));
        EXPECT_EQ(doc, cached) << status;
        EXPECT_TRUE(log.contains(QStringLiteral("statusCode = %1").arg(status))) << status;
        // The failed fetch must not overwrite the cache: the file still holds the cached document.
        EXPECT_EQ(QJsonDocument::fromJson(ClientUtility::readFileBytes(QStringLiteral("country.dll"))), cached);
    }
}

TEST_F(RemoteConfigTest, AFailedFetchWithoutCacheGivesANullDocument) {
    ASSERT_TRUE(fault(kCountryPath, QStringLiteral("status"), 503));
    const QJsonDocument doc = ClientUtility::loadConfig(configUrl(kCountryPath), QStringLiteral("country.dll"));
    EXPECT_TRUE(doc.isNull());
    // Without a cache a failure gives a null document, and no cache file is created from the error
    // body.
    EXPECT_FALSE(QFile::exists(QStringLiteral("country.dll")));
}

TEST_F(RemoteConfigTest, CountriesAndDeviceProfilesLoadOverVerifiedTlsThroughTheProxy) {
    // What the simulator serves, fetched the same way.
    QByteArray countryBytes;
    ASSERT_TRUE(HttpUtility::syncGet(configUrl(kCountryPath), countryBytes));
    int countries = 0;
    // The data object holds groups, each an array of lists of country entries. This sums every
    // list's length to get the expected country count.
    for (const QJsonValue& group :
         QJsonDocument::fromJson(countryBytes).object().value(QLatin1String("data")).toObject())
        for (const QJsonValue& list : group.toArray()) countries += list.toArray().size();
    ASSERT_GT(countries, 0);

    const int profileRequests = sim_->requestCount(kConfigHost, kProfilePath);
    MessageCapture log;
    ClientConfig& config = ClientConfig::instance();
    config.init();
    // init fetches the device profile document exactly once.
    EXPECT_EQ(sim_->requestCount(kConfigHost, kProfilePath), profileRequests + 1);
    EXPECT_FALSE(log.contains(QStringLiteral("send get request failed")));
    EXPECT_TRUE(log.contains(QStringLiteral("load countries, count = %1").arg(countries)));
    EXPECT_EQ(config.countries().size(), countries);

    DeviceProfile profile;
    ASSERT_TRUE(config.getDeviceProfile(QStringLiteral("corvani.camera.ipc019"), &profile));
    EXPECT_EQ(profile.nesk_version, 300);
    ASSERT_TRUE(config.getDeviceProfile(QStringLiteral("corvani.camera.v3"), &profile));
    EXPECT_EQ(profile.nesk_version, -1);
    EXPECT_EQ(profile.audio_codec, 138);
    ASSERT_TRUE(config.getDeviceProfile(QStringLiteral("corvani.camera.ipc022"), &profile));
    EXPECT_EQ(profile.video_codec, 1);
    // An unknown model gives false, and the call with a null out-pointer must not crash.
    EXPECT_FALSE(config.getDeviceProfile(QStringLiteral("corvani.camera.x99"), nullptr));
    EXPECT_TRUE(log.contains(QStringLiteral("there are %1 devices in p2p_type").arg(config.deviceProfiles().size())));
    EXPECT_TRUE(QFile::exists(QStringLiteral("country.dll")));
    EXPECT_TRUE(QFile::exists(QStringLiteral("device_profile.dll")));
    // With no machineCode set, the API base URL has no regional prefix.
    EXPECT_EQ(config.apiBaseUrl(), QStringLiteral("https://api.io.vevodu.test/app"));
}

TEST_F(RemoteConfigTest, InitFallsBackToBothCachesWhenTheHostFails) {
    ClientConfig& config = ClientConfig::instance();
    // A first init fills both cache files and gives the reference counts.
    config.init();
    const int countries = config.countries().size();
    const int profiles = config.deviceProfiles().size();
    ASSERT_GT(countries, 0);
    ASSERT_GT(profiles, 0);

    config.resetForTest();
    // With every path of the host failing, init must restore the same counts from the two cache
    // files alone.
    ASSERT_TRUE(fault(QString(), QStringLiteral("status"), 503));  // every path of the host
    MessageCapture log;
    config.init();
    EXPECT_TRUE(log.contains(QStringLiteral("statusCode = 503")));
    EXPECT_EQ(config.countries().size(), countries);
    EXPECT_EQ(config.deviceProfiles().size(), profiles);
}

TEST_F(RemoteConfigTest, TheRegionalApiHostVerifiesThroughTheWildcardCertificate) {
    ClientConfig& config = ClientConfig::instance();
    // Setting machineCode to "sg" puts that code in front of the API host, as the expected URL
    // shows.
    config.settings().machineCode = QStringLiteral("sg");
    const QString base = config.apiBaseUrl();
    EXPECT_EQ(base, QStringLiteral("https://sg.api.io.vevodu.test/app"));

    MessageCapture log;
    QByteArray out;
    // The IoT API takes signed POSTs only: a 405 after a verified handshake.
    EXPECT_FALSE(HttpUtility::syncGet(base + QStringLiteral("/ping"), out));
    EXPECT_TRUE(log.contains(QStringLiteral("statusCode = 405"))) << qPrintable(log.messages().join(QLatin1Char('\n')));
    // One request reaching the simulator proves the TLS handshake with the regional host
    // succeeded. The false result comes only from the 405.
    EXPECT_EQ(sim_->requestCount(QStringLiteral("sg.api.io.vevodu.test"), QStringLiteral("/app/ping")), 1);
}

// A TLS server in this process, reached directly (no proxy), with a
// certificate for 127.0.0.1 signed by the given CA.
class LocalTlsServer {
public:
    LocalTlsServer(const QByteArray& caPem, const QByteArray& caKeyPem) {
        const QByteArray key = sim::CertificateFactory::generateKey();
        const QByteArray cert = sim::CertificateFactory::issueServer(
            caPem, caKeyPem, key, {QStringLiteral("localhost")}, 30, {QStringLiteral("127.0.0.1")});
        server_.setTlsIdentity(QSslCertificate(cert), QSslKey(key, QSsl::Ec));
        router_.route(QStringLiteral("*"), QStringLiteral("/hello"),
                      [](const sim::HttpRequest&, const sim::HttpResponder&) {
                          return sim::HttpResponse::text(200, QStringLiteral("hello"));
                      });
        server_.listen(QHostAddress::LocalHost, 0);
    }
    QString url() const { return QStringLiteral("https://127.0.0.1:%1/hello").arg(server_.serverPort()); }

private:
    sim::HttpRouter router_;
    // Declared after router_, so the router exists before the server takes its address.
    sim::HttpServer server_{sim::HttpServer::Mode::Tls, &router_};
};

// Sends URL requests directly while it lives, then puts the deployment's
// proxy back.
struct DirectConnections {
    DirectConnections() {
        QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }
    ~DirectConnections() { Deployment::instance().apply(); }
};

TEST_F(RemoteConfigTest, AServerTheDeploymentsCaDidNotSignIsRefused) {
    const QByteArray foreignKey = sim::CertificateFactory::generateKey();
    const QByteArray foreignCa = sim::CertificateFactory::makeCa(foreignKey, QStringLiteral("Foreign CA"), 30);
    LocalTlsServer foreign(foreignCa, foreignKey);
    // The same server shape under the deployment's own CA is accepted, so the
    // refusal is about the signer only.
    LocalTlsServer trusted(ClientUtility::readFileBytes(sim_->caFile()),
                           ClientUtility::readFileBytes(QDir(sim_->stateDir()).filePath(QStringLiteral("ca-key.pem"))));
    // Constructed after both servers and destroyed first, so the deployment's proxy is restored
    // while the servers still exist.
    DirectConnections direct;

    QByteArray out;
    ASSERT_TRUE(HttpUtility::syncGet(trusted.url(), out));
    EXPECT_EQ(out, QByteArray("hello"));

    MessageCapture log;
    out.clear();
    EXPECT_FALSE(HttpUtility::syncGet(foreign.url(), out));
    EXPECT_TRUE(out.isEmpty());
    // statusCode 0 shows no HTTP response arrived; the request failed during the handshake itself.
    EXPECT_TRUE(
        log.contains(QStringLiteral("code = %1, statusCode = 0").arg(int(QNetworkReply::SslHandshakeFailedError))))
        << qPrintable(log.messages().join(QLatin1Char('\n')));
}

TEST_F(RemoteConfigTest, TheWatchdogAbortsARequestThatHangs) {
    ASSERT_TRUE(fault(kCountryPath, QStringLiteral("hang")));
    const int before = sim_->requestCount(kConfigHost, kCountryPath);
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(configUrl(kCountryPath))));
    // The watchdog wraps the reply with a 500 limit. The hang fault keeps the server from
    // answering, so only the watchdog can finish the reply.
    auto* watchdog = new MNetworkReply(reply, 500);
    QSignalSpy timeouts(watchdog, &MNetworkReply::timeout);
    MessageCapture log;

    // The reply finishes through the watchdog's abort, which is why the error is
    // OperationCanceledError and timeout fires exactly once.
    ASSERT_TRUE(waitUntil([reply] { return reply->isFinished(); }));
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
    EXPECT_EQ(timeouts.count(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("reply timeout, and abort it")));
    // The request did reach the simulator: the hang is the server's, not the connection's.
    EXPECT_EQ(sim_->requestCount(kConfigHost, kCountryPath), before + 1);
    delete reply;
}

// Every file the client writes into its working directory, by the code that
// writes it. A link planted under the file's name must leave its target as
// it was, and a file the client creates is readable by the user alone.
TEST_F(RemoteConfigTest, NoFileOfTheWorkingDirectoryIsWrittenThroughALink) {
    ClientConfig& config = ClientConfig::instance();
    struct Case {
        const char* file;
        qint64 victimSize;  // the log is emptied at start from 10 MiB on
        std::function<void()> write;
    };
    // Each case plants a link to a victim file under the name, runs the code that writes that
    // name, and checks that the victim is untouched. The kMaxSize log case covers the emptying
    // path as well as the append path.
    const Case cases[] = {
        {"config.dll", 9, [&] { config.saveConfig(); }},
        {"country.dll", 9, [&] { config.loadCountries(); }},
        {"device_profile.dll", 9, [&] { config.loadDeviceProfiles(); }},
        {"log.txt", 9, [] { LogFile log(QStringLiteral("log.txt")); }},
        {"log.txt", LogFile::kMaxSize, [] { LogFile log(QStringLiteral("log.txt")); }},
    };
    for (const Case& c : cases) {
        const QString name = QLatin1String(c.file);
        const QString victimPath = work_.file(QStringLiteral("victim"));
        {
            QFile victim(victimPath);
            ASSERT_TRUE(victim.open(QIODevice::WriteOnly | QIODevice::Truncate));
            victim.write("precious\n");
            // The victim holds "precious\n" (9 bytes). Resizing to kMaxSize pads it with zero
            // bytes, so the log would take its emptying path if it followed the link.
            ASSERT_TRUE(victim.resize(c.victimSize));
        }
        ASSERT_TRUE(QFile::link(victimPath, name)) << c.file;
        {
            MessageCapture log;
            c.write();
            EXPECT_TRUE(log.contains(QStringLiteral("refused to write ") + name)) << c.file;
        }
        QFile victim(victimPath);
        ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
        EXPECT_EQ(victim.size(), c.victimSize) << c.file;
        // left(int(kMaxSize)) is the whole 9-byte text, so this one check fits both sizes.
        EXPECT_EQ(victim.read(9), QByteArray("precious\n").left(int(c.victimSize))) << c.file;
        EXPECT_TRUE(QFileInfo(name).isSymLink()) << c.file;

        ASSERT_TRUE(QFile::remove(name));
        // Once the link is gone the same write must create the file. lstat does not follow links,
        // so this checks the name itself is a regular file with owner-only mode 0600.
        c.write();
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(name).constData(), &st), 0) << c.file;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.file;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.file;
        QFile::remove(name);
        QFile::remove(victimPath);
    }
}

// A cached or local document that is a device, a pipe or larger than any
// document can be is a broken document: the defaults stay, nothing hangs,
// nothing is read without end.
TEST_F(RemoteConfigTest, ADeviceAPipeOrAnOversizeFileIsABrokenDocument) {
    ClientConfig& config = ClientConfig::instance();
    config.init();
    const QByteArray countryDoc = ClientUtility::readFileBytes(QStringLiteral("country.dll"));
    const QByteArray profileDoc = ClientUtility::readFileBytes(QStringLiteral("device_profile.dll"));
    ASSERT_FALSE(countryDoc.isEmpty());
    ASSERT_FALSE(profileDoc.isEmpty());
    config.resetForTest();
    // With every config path failing, only the planted cache files can supply documents.
    ASSERT_TRUE(fault(QString(), QStringLiteral("status"), 503));  // the caches are all there is

    // Valid documents made too large by trailing white space: a parser would
    // take them, the bound must not.
    const QByteArray padding(int(ClientUtility::kMaxDocumentBytes), ' ');
    const QByteArray configDoc = R"({"machineCode":"sg","language":1})";
    struct Plant {
        const char* what;
        std::function<bool(const QString& name, const QByteArray& doc)> make;
    };
    // Each plant is something reading must not trust: /dev/zero never ends, and a FIFO would block
    // its opener until a writer appears.
    const Plant plants[] = {
        {"link to /dev/zero", [](const QString& name, const QByteArray&) { return QFile::link("/dev/zero", name); }},
        {"pipe", [](const QString& name,
                    const QByteArray&) { return ::mkfifo(QFile::encodeName(name).constData(), 0600) == 0; }},
        {"oversize file",
         [&](const QString& name, const QByteArray& doc) {
             QFile f(name);
             return f.open(QIODevice::WriteOnly) && f.write(doc + padding) == doc.size() + padding.size();
         }},
    };
    for (const Plant& p : plants) {
        // QFile::remove deletes a link or FIFO itself, not its target, so each round starts from
        // free names.
        QFile::remove(QStringLiteral("config.dll"));
        QFile::remove(QStringLiteral("country.dll"));
        QFile::remove(QStringLiteral("device_profile.dll"));
        ASSERT_TRUE(p.make(QStringLiteral("config.dll"), configDoc)) << p.what;
        ASSERT_TRUE(p.make(QStringLiteral("country.dll"), countryDoc)) << p.what;
        ASSERT_TRUE(p.make(QStringLiteral("device_profile.dll"), profileDoc)) << p.what;
        config.resetForTest();
        config.init();
        // configDoc sets machineCode to "sg", so still seeing "cn" shows the planted config was
        // rejected and the default kept.
        EXPECT_EQ(config.settings().machineCode, QStringLiteral("cn")) << p.what;
        EXPECT_TRUE(config.countries().isEmpty()) << p.what;
        EXPECT_TRUE(config.deviceProfiles().isEmpty()) << p.what;
    }
}

}  // namespace
