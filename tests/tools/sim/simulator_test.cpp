// The simulator in-process: the proxy and its TLS, the direct HTTPS port,
// the configuration documents, the catalogue and the control interface with
// every fault mode. The client side is Qt's, trusting only the sim's CA.
#include "sim/simulator.h"
#include "sim_test_helpers.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryDir>

using namespace sim;
using simtest::Fetched;
using simtest::RawClient;
using simtest::RawResponse;

namespace {

// Document paths as the simulator serves them, converted once for building URLs and comparing
// request paths.
const QString kCountryPath = QLatin1String(ConfigHost::kCountryPath);
const QString kProfilePath = QLatin1String(ConfigHost::kDeviceProfilePath);

// Each test gets a new Simulator writing into its own temporary state directory. proxied_ sends
// everything through the simulator's HTTP proxy, while direct_ reaches the control port without
// any proxy.
class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override { startSim(); }

    // An empty catalogue leaves the simulator's default in use. Because this runs inside SetUp, a
    // fatal assertion here makes gtest skip the test body.
    void startSim(const QString& catalogue = QString()) {
        SimOptions options;
        options.stateDir = state_.path();
        options.cataloguePath = catalogue;
        sim_ = std::make_unique<Simulator>(options);
        QString error;
        ASSERT_TRUE(sim_->start(&error)) << qPrintable(error);
        // The CA file must hold exactly one certificate; it becomes the only root the test clients
        // accept.
        cas_ = QSslCertificate::fromPath(sim_->caFile());
        ASSERT_EQ(cas_.size(), 1);
        // The proxy port is only known after start, so the manager is configured afterwards.
        proxied_.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), sim_->proxyPort()));
        // An explicit NoProxy stops any application or environment proxy from rerouting control
        // requests.
        direct_.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }

    // HTTPS through the proxy, trusting the sim's CA only.
    Fetched fetch(const QString& url) { return simtest::get(proxied_, simtest::requestTrusting(url, cas_)); }

    // A control command over plain HTTP.
    Fetched control(const QByteArray& method, const QString& command, const QByteArray& body = {}) {
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1/control/%2").arg(sim_->controlPort()).arg(command)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // Any method other than GET is sent as POST.
        if (method == "GET") return simtest::get(direct_, request);
        return simtest::post(direct_, request, body);
    }
    Fetched fault(const QJsonObject& command) {
        return control("POST", QStringLiteral("fault"), QJsonDocument(command).toJson(QJsonDocument::Compact));
    }

    QString cdn(const QString& path) const { return QStringLiteral("https://cdn.vevodu.test") + path; }

    // Declared first, so it is destroyed last, after sim_ has been torn down.
    QTemporaryDir state_;
    std::unique_ptr<Simulator> sim_;
    QList<QSslCertificate> cas_;
    QNetworkAccessManager proxied_;
    QNetworkAccessManager direct_;
};

// TLS through the proxy to a host, as the client's sockets do it.
struct Handshake {
    // True only if the handshake completed before the wait ended.
    bool encrypted = false;
    QList<QSslError> errors;
};
// verifyName changes the name checked against the certificate while the tunnel still targets host,
// so a test can ask for one host and verify another.
Handshake connectThroughProxy(quint16 proxyPort, const QString& host, const QList<QSslCertificate>& cas,
                              const QString& verifyName = QString()) {
    QSslSocket socket;
    socket.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxyPort));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(cas);
    socket.setSslConfiguration(tls);
    if (!verifyName.isEmpty()) socket.setPeerVerifyName(verifyName);
    Handshake h;
    QObject::connect(&socket, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors),
                     [&h](const QList<QSslError>& errors) { h.errors += errors; });
    // The tunnel is always requested for port 443; the refusal cases below expect other ports to
    // get 403.
    socket.connectToHostEncrypted(host, 443);
    // Stops at success, at the first TLS error, or when the socket closes, for instance when the
    // proxy refuses the tunnel. Otherwise the default deadline ends the wait and encrypted stays
    // false.
    simtest::waitUntil([&] {
        return socket.isEncrypted() || !h.errors.isEmpty() || socket.state() == QAbstractSocket::UnconnectedState;
    });
    h.encrypted = socket.isEncrypted();
    return h;
}

TEST_F(SimulatorTest, ConnectToEveryDeploymentHostGivesTlsThatVerifiesAgainstTheSimCa) {
    QStringList hosts = sim_->deployment().hostNames();
    // Adds two names one label below the regional API domain, which the proxy must accept besides
    // the listed hosts.
    hosts << QStringLiteral("sg.api.io.vevodu.test") << QStringLiteral("us.api.io.vevodu.test");
    for (const QString& host : hosts) {
        const Handshake h = connectThroughProxy(sim_->proxyPort(), host, cas_);
        EXPECT_TRUE(h.encrypted) << qPrintable(host);
        // value(0) yields a default error when the list is empty, so the message can be built even
        // on success.
        EXPECT_TRUE(h.errors.isEmpty()) << qPrintable(host) << ": " << qPrintable(h.errors.value(0).errorString());
    }
}

TEST_F(SimulatorTest, TlsIsRefusedWithoutTheSimCaOrForAnotherName) {
    // With no CA, no chain can verify. The ASSERT makes sure errors were actually signalled, not
    // just a dropped connection.
    const Handshake untrusted = connectThroughProxy(sim_->proxyPort(), QStringLiteral("cdn.vevodu.test"), {});
    EXPECT_FALSE(untrusted.encrypted);
    ASSERT_FALSE(untrusted.errors.isEmpty());

    // The right CA but a different name to verify, so only the name check can fail; the loop looks
    // for HostNameMismatch among possibly several errors.
    const Handshake wrongName = connectThroughProxy(sim_->proxyPort(), QStringLiteral("cdn.vevodu.test"), cas_,
                                                    QStringLiteral("www.vevodu.test"));
    EXPECT_FALSE(wrongName.encrypted);
    bool mismatch = false;
    for (const QSslError& e : wrongName.errors) mismatch = mismatch || e.error() == QSslError::HostNameMismatch;
    EXPECT_TRUE(mismatch);
}

TEST_F(SimulatorTest, ProxyRefusesEverythingButTheDeploymentHosts) {
    struct {
        const char* name;
        QByteArray request;
        int status;
    } cases[] = {
        {"connect elsewhere", "CONNECT example.com:443 HTTP/1.1\r\nHost: example.com:443\r\n\r\n", 403},
        {"connect other port", "CONNECT cdn.vevodu.test:8443 HTTP/1.1\r\nHost: cdn.vevodu.test:8443\r\n\r\n", 403},
        {"connect two labels deep", "CONNECT a.b.api.io.vevodu.test:443 HTTP/1.1\r\nHost: x\r\n\r\n", 403},
        {"plain http elsewhere", "GET http://example.com/ HTTP/1.1\r\nHost: example.com\r\n\r\n", 403},
        {"https uri", "GET https://cdn.vevodu.test/ HTTP/1.1\r\nHost: cdn.vevodu.test\r\n\r\n", 403},
        {"origin form", "GET / HTTP/1.1\r\nHost: cdn.vevodu.test\r\n\r\n", 400},
    };
    // A new raw connection per case, since a refusal may close the socket. read() gives status 0
    // on timeout, which fails against both 403 and 400.
    for (const auto& c : cases) {
        RawClient client;
        ASSERT_TRUE(client.connectTo(sim_->proxyPort()));
        client.send(c.request);
        EXPECT_EQ(client.read().status, c.status) << c.name;
    }
}

TEST_F(SimulatorTest, PlainHttpAbsoluteUrisAreServed) {
    // A plain http URL through the proxy is sent in absolute form, which the proxy serves directly
    // for a deployment host.
    const Fetched f =
        simtest::get(proxied_, QNetworkRequest(QUrl(QStringLiteral("http://cdn.vevodu.test") + kProfilePath)));
    ASSERT_EQ(f.error, QNetworkReply::NoError);
    EXPECT_EQ(f.status, 200);
    EXPECT_TRUE(QJsonDocument::fromJson(f.body).object().value(QLatin1String("devices")).isArray());

    const Fetched missing =
        simtest::get(proxied_, QNetworkRequest(QUrl(QStringLiteral("http://stats.vevodu.test/nothing"))));
    // A known host with an unknown path answers 404.
    EXPECT_EQ(missing.status, 404);
}

// Connects straight to the HTTPS port, without the proxy, naming the CDN host in TLS. Requests
// then carry different Host headers: the matching host gets the document, a foreign one gets 421.
TEST_F(SimulatorTest, DirectHttpsPortRoutesByHost) {
    QSslSocket socket;
    socket.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(cas_);
    socket.setSslConfiguration(tls);
    // The third argument is the TLS peer name, while the socket still dials 127.0.0.1.
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), sim_->httpsPort(), QStringLiteral("cdn.vevodu.test"));
    ASSERT_TRUE(simtest::waitUntil([&] { return socket.isEncrypted(); })) << qPrintable(socket.errorString());

    QByteArray buffer;
    RawResponse r;
    // buffer and r are shared across calls, so two requests on one connection are framed in order.
    // The body check after the first call reads r before the second call overwrites it.
    auto exchange = [&](const QByteArray& host) {
        socket.write("GET " + kCountryPath.toLatin1() + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
        simtest::waitUntil([&] {
            buffer += socket.readAll();
            return simtest::takeResponse(buffer, &r);
        });
        return r;
    };
    EXPECT_EQ(exchange("cdn.vevodu.test").status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(r.body).object().value(QLatin1String("result")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(exchange("example.com").status, 421);
}

TEST_F(SimulatorTest, CountryDocumentHasTheClientsShape) {
    // The query string mimics what the client sends. The test then checks result "ok", a numeric
    // code of 0, a string description, and data as an object of groups, each an array of arrays of
    // country objects.
    const Fetched f = fetch(cdn(kCountryPath) + QStringLiteral("?uuid={3f1c2a9e-0000-4000-8000-123456789abc}"));
    ASSERT_EQ(f.error, QNetworkReply::NoError) << f.status;
    const QJsonObject doc = QJsonDocument::fromJson(f.body).object();
    EXPECT_EQ(doc.value(QLatin1String("result")).toString(), QStringLiteral("ok"));
    EXPECT_TRUE(doc.value(QLatin1String("code")).isDouble());
    // The -1 default keeps a missing or non-numeric code from passing as 0.
    EXPECT_EQ(doc.value(QLatin1String("code")).toInt(-1), 0);
    EXPECT_TRUE(doc.value(QLatin1String("description")).isString());
    const QJsonObject data = doc.value(QLatin1String("data")).toObject();
    EXPECT_GE(data.size(), 2);
    QSet<QString> machineCodes;
    for (const QJsonValue& group : data) {
        ASSERT_TRUE(group.isArray());
        for (const QJsonValue& list : group.toArray()) {
            ASSERT_TRUE(list.isArray());
            for (const QJsonValue& country : list.toArray()) {
                const QJsonObject c = country.toObject();
                for (const char* key : {"countryCode", "machineCode", "name"})
                    EXPECT_TRUE(c.value(QLatin1String(key)).isString()) << key;
                machineCodes.insert(c.value(QLatin1String("machineCode")).toString());
            }
        }
    }
    for (const char* code : {"cn", "sg", "us", "de"}) EXPECT_TRUE(machineCodes.contains(QLatin1String(code))) << code;
}

// The build number after the underscore of "3.5.1_0123".
qint64 buildOf(const QString& firmware) {
    // "3.5.1_0123" gives section "0123" and so 123; with no underscore the section is empty and
    // the result is 0.
    return firmware.section(QLatin1Char('_'), 1).toLongLong();
}

// First checks the field types of every profile. Then it matches catalogue cameras against
// profiles, showing that the built-in catalogue covers each case the client tells apart.
TEST_F(SimulatorTest, DeviceProfileDocumentCoversTheCatalogueCases) {
    const Fetched f = fetch(cdn(kProfilePath) + QStringLiteral("?guid={x}"));
    ASSERT_EQ(f.error, QNetworkReply::NoError) << f.status;
    const QJsonArray devices = QJsonDocument::fromJson(f.body).object().value(QLatin1String("devices")).toArray();
    QHash<QString, QJsonObject> profiles;
    for (const QJsonValue& v : devices) {
        const QJsonObject p = v.toObject();
        EXPECT_TRUE(p.value(QLatin1String("model")).isString());
        for (const char* key : {"nesk_version", "full_encrypt", "ptz_direction", "version"})
            EXPECT_TRUE(p.value(QLatin1String(key)).isDouble()) << key;
        EXPECT_TRUE(p.value(QLatin1String("video_encoding")).toObject().value(QLatin1String("codec")).isDouble());
        const QJsonObject audio = p.value(QLatin1String("audio_encoding")).toObject();
        for (const char* key : {"codec", "sampleRate", "sampleSize", "channelCount"})
            EXPECT_TRUE(audio.value(QLatin1String(key)).isDouble()) << key;
        profiles.insert(p.value(QLatin1String("model")).toString(), p);
    }

    // What the client's rules and the later parts of the sim rely on.
    bool tutkH264 = false, h265 = false, fullEncrypt = false, nesk = false, motor = false, gateway = false,
         unknown = false, pin = false, shared = false;
    // A home to show: both P2P families with each codec, a motor in each of
    // the three command forms, sound and none, cameras that sleep, are off
    // line or connect only now and then, and cameras of the account outside
    // its rooms.
    QSet<QString> familyCodec, motorForms;
    bool withSound = false, withoutSound = false, asleep = false, offline = false, flaky = false,
         ownWithoutRoom = false;
    int known = 0;
    QSet<QString> rooms;
    for (const SimCamera& c : sim_->catalogue().cameras()) {
        // A camera whose model has no profile counts as the unknown-model case and is left out of
        // every other check.
        if (!profiles.contains(c.model)) {
            unknown = true;
            continue;
        }
        ++known;
        const QJsonObject p = profiles.value(c.model);
        const qint64 neskVersion = qint64(p.value(QLatin1String("nesk_version")).toDouble());
        const qint64 full = qint64(p.value(QLatin1String("full_encrypt")).toDouble());
        const int codec = p.value(QLatin1String("video_encoding")).toObject().value(QLatin1String("codec")).toInt();
        // A nesk_version of -1 marks a model that never uses the nesk family; codec 1 is labelled
        // h265 below and anything else h264.
        tutkH264 = tutkH264 || (neskVersion == -1 && codec == 0);
        h265 = h265 || codec == 1;
        // Example: full_encrypt 100 with firmware "3.5.1_0123" gives 100 <= 123, so full
        // encryption applies.
        fullEncrypt = fullEncrypt || full <= buildOf(c.fwVersion);
        nesk = nesk || (neskVersion >= 0 && neskVersion <= buildOf(c.fwVersion));
        motor = motor ||
                (p.value(QLatin1String("ptz_direction")).toInt() != 0 &&
                 (c.model == QLatin1String("corvani.camera.v6") || c.model == QLatin1String("corvani.camera.ipc007b")));
        gateway = gateway || c.model == QLatin1String("corvani.gateway.ipc011");
        pin = pin || !c.pinCode.isEmpty();
        shared = shared || c.shared;
        if (!c.room.isEmpty()) rooms.insert(c.room);
        // Same rule as nesk above: nesk_version 200 with build 123 stays on the tutk family.
        const bool onNesk = neskVersion >= 0 && neskVersion <= buildOf(c.fwVersion);
        // Keys look like "nesk/h265"; four distinct keys means every family and codec pair
        // appears.
        familyCodec.insert(QStringLiteral("%1/%2").arg(onNesk ? "nesk" : "tutk").arg(codec == 1 ? "h265" : "h264"));
        // The form is chosen in order: nesk family first, then the two named models as binary, and
        // any other motor camera as json.
        if (p.value(QLatin1String("ptz_direction")).toInt() != 0) {
            if (onNesk)
                motorForms.insert(QStringLiteral("nesk"));
            else if (c.model == QLatin1String("corvani.camera.v6") ||
                     c.model == QLatin1String("corvani.camera.ipc007b"))
                motorForms.insert(QStringLiteral("binary"));
            else
                motorForms.insert(QStringLiteral("json"));
        }
        // A camera without a "sound" field counts as having sound.
        const bool sound = c.raw.value(QLatin1String("sound")).toBool(true);
        withSound = withSound || sound;
        withoutSound = withoutSound || !sound;
        // Sleep only counts for a camera that is online.
        asleep = asleep || (c.asleep && c.online);
        offline = offline || !c.online;
        flaky = flaky || c.raw.value(QLatin1String("connect_fail_every")).toInt() > 0;
        // An own camera with no room, as opposed to a shared one.
        ownWithoutRoom = ownWithoutRoom || (c.room.isEmpty() && !c.shared);
    }
    EXPECT_GE(known, 9);
    // On failure the messages list the set's contents.
    EXPECT_EQ(familyCodec.size(), 4) << qPrintable(QStringList(familyCodec.values()).join(QLatin1Char(' ')));
    EXPECT_EQ(motorForms.size(), 3) << qPrintable(QStringList(motorForms.values()).join(QLatin1Char(' ')));
    EXPECT_TRUE(withSound);
    EXPECT_TRUE(withoutSound);
    EXPECT_TRUE(asleep);
    EXPECT_TRUE(offline);
    EXPECT_TRUE(flaky);
    EXPECT_TRUE(ownWithoutRoom);
    EXPECT_TRUE(tutkH264);
    EXPECT_TRUE(h265);
    EXPECT_TRUE(fullEncrypt);
    EXPECT_TRUE(nesk);
    EXPECT_TRUE(motor);
    EXPECT_TRUE(gateway);
    EXPECT_TRUE(unknown);
    EXPECT_TRUE(pin);
    EXPECT_TRUE(shared);
    EXPECT_GE(rooms.size(), 2);
}

TEST_F(SimulatorTest, DocumentsAnswerGetOnly) {
    QNetworkRequest request = simtest::requestTrusting(cdn(kCountryPath), cas_);
    // For a document path, any method other than GET should get 405.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
    EXPECT_EQ(simtest::post(proxied_, request, "x").status, 405);
}

// Each fault is set on the country path, fetched twice, checked not to affect the profile path,
// and then cleared. After clearing, the document must again parse as a JSON object.
TEST_F(SimulatorTest, EachFaultModeShapesTheNextAnswers) {
    struct {
        const char* name;
        QJsonObject fault;
        int status;
        bool json;      // the body parses as JSON
        bool isObject;  // and is an object
    } cases[] = {
        {"status 503", {{"mode", "status"}, {"status", 503}}, 503, false, false},
        {"status 404", {{"mode", "status"}, {"status", 404}}, 404, false, false},
        {"garbage", {{"mode", "garbage"}}, 200, false, false},
        {"non_object", {{"mode", "non_object"}}, 200, true, false},
    };
    for (const auto& c : cases) {
        QJsonObject command = c.fault;
        command.insert(QStringLiteral("host"), QStringLiteral("cdn.vevodu.test"));
        command.insert(QStringLiteral("path"), kCountryPath);
        ASSERT_EQ(fault(command).status, 200) << c.name;
        for (int i = 0; i < 2; ++i) {  // no count: stays until cleared
            const Fetched f = fetch(cdn(kCountryPath));
            EXPECT_EQ(f.status, c.status) << c.name;
            QJsonParseError err{};
            const QJsonDocument doc = QJsonDocument::fromJson(f.body, &err);
            // garbage must not parse at all; non_object parses but is not an object.
            EXPECT_EQ(err.error == QJsonParseError::NoError, c.json) << c.name;
            EXPECT_EQ(doc.isObject(), c.isObject) << c.name;
        }
        // Other paths of the host are not touched.
        EXPECT_EQ(fetch(cdn(kProfilePath)).status, 200) << c.name;
        // Clearing with host and path removes only that fault.
        ASSERT_EQ(fault({{"mode", "clear"}, {"host", "cdn.vevodu.test"}, {"path", kCountryPath}}).status, 200);
        const Fetched after = fetch(cdn(kCountryPath));
        EXPECT_EQ(after.status, 200) << c.name;
        EXPECT_TRUE(QJsonDocument::fromJson(after.body).isObject()) << c.name;
    }
}

TEST_F(SimulatorTest, HangFaultKeepsTheRequestOpenWithoutAnswer) {
    // The hang is set first, and the wait on requestCount proves the request reached the handler.
    // Only then does the 300 ms spin show that no answer follows.
    ASSERT_EQ(fault({{"mode", "hang"}, {"host", "cdn.vevodu.test"}, {"path", kCountryPath}}).status, 200);
    QNetworkReply* reply = proxied_.get(simtest::requestTrusting(cdn(kCountryPath), cas_));
    ASSERT_TRUE(
        simtest::waitUntil([&] { return sim_->requestCount(QStringLiteral("cdn.vevodu.test"), kCountryPath) == 1; }));
    simtest::spin(300);
    EXPECT_FALSE(reply->isFinished());
    // Aborted before deleting so the pending transfer is dropped.
    reply->abort();
    delete reply;

    // Clear without a host must remove every fault, or the following fetch would hang too.
    ASSERT_EQ(fault({{"mode", "clear"}}).status, 200);
    EXPECT_EQ(fetch(cdn(kCountryPath)).status, 200);
}

TEST_F(SimulatorTest, CountedFaultClearsItself) {
    // count 2 gives exactly two faulted answers, after which the fault list is empty.
    ASSERT_EQ(
        fault({{"mode", "status"}, {"status", 500}, {"host", "cdn.vevodu.test"}, {"path", kCountryPath}, {"count", 2}})
            .status,
        200);
    EXPECT_EQ(fetch(cdn(kCountryPath)).status, 500);
    EXPECT_EQ(fetch(cdn(kCountryPath)).status, 500);
    EXPECT_EQ(fetch(cdn(kCountryPath)).status, 200);
    EXPECT_TRUE(sim_->faults().faults().isEmpty());
}

// Three layers: a host-wide fault, a path fault on the same host that must win over it, and a
// wildcard that covers names one label below api.io but not api.io itself.
TEST_F(SimulatorTest, HostWideAndWildcardFaultsWithPathFaultsWinning) {
    ASSERT_EQ(fault({{"mode", "status"}, {"status", 502}, {"host", "cdn.vevodu.test"}}).status, 200);
    ASSERT_EQ(fault({{"mode", "non_object"}, {"host", "cdn.vevodu.test"}, {"path", kProfilePath}}).status, 200);
    ASSERT_EQ(fault({{"mode", "status"}, {"status", 503}, {"host", "*.api.io.vevodu.test"}}).status, 200);
    EXPECT_EQ(fetch(cdn(kCountryPath)).status, 502);
    EXPECT_EQ(fetch(cdn(QStringLiteral("/anything"))).status, 502);
    const Fetched profile = fetch(cdn(kProfilePath));
    EXPECT_EQ(profile.status, 200);
    // non_object serves an array body.
    EXPECT_TRUE(QJsonDocument::fromJson(profile.body).isArray());
    EXPECT_EQ(fetch(QStringLiteral("https://sg.api.io.vevodu.test/app/home/device_list")).status, 503);
    // Unfaulted, the IoT API refuses a GET.
    EXPECT_EQ(fetch(QStringLiteral("https://api.io.vevodu.test/app/home/device_list")).status, 405);
}

// Every bad command should get its status and a JSON body with ok false and a non-empty error.
// None of them may leave a fault registered.
TEST_F(SimulatorTest, InvalidControlCommandsAreRefused) {
    struct {
        const char* name;
        QByteArray method;
        QString command;
        QByteArray body;
        int status;
    } cases[] = {
        {"unknown mode", "POST", "fault", R"({"mode":"explode","host":"cdn.vevodu.test"})", 400},
        {"no mode", "POST", "fault", R"({"host":"cdn.vevodu.test"})", 400},
        {"no host", "POST", "fault", R"({"mode":"hang"})", 400},
        {"status not an error", "POST", "fault", R"({"mode":"status","host":"h","status":200})", 400},
        {"status missing", "POST", "fault", R"({"mode":"status","host":"h"})", 400},
        {"negative count", "POST", "fault", R"({"mode":"hang","host":"h","count":-1})", 400},
        {"relative path", "POST", "fault", R"({"mode":"hang","host":"h","path":"x"})", 400},
        {"body not an object", "POST", "fault", "[1]", 400},
        {"body not json", "POST", "fault", "mode=hang", 400},
        {"unknown command", "POST", "explode", "{}", 404},
        {"wrong method", "GET", "fault", {}, 405},
    };
    for (const auto& c : cases) {
        const Fetched f = control(c.method, c.command, c.body);
        EXPECT_EQ(f.status, c.status) << c.name;
        const QJsonObject reply = QJsonDocument::fromJson(f.body).object();
        // Comparing with QJsonValue(false) makes a missing ok field fail.
        EXPECT_EQ(reply.value(QLatin1String("ok")), QJsonValue(false)) << c.name;
        EXPECT_FALSE(reply.value(QLatin1String("error")).toString().isEmpty()) << c.name;
    }
    EXPECT_TRUE(sim_->faults().faults().isEmpty());
}

TEST_F(SimulatorTest, StateReportsPortsFaultsAndRequests) {
    ASSERT_EQ(fetch(cdn(kCountryPath)).status, 200);
    // The state report should list this one fault, with host and remaining count 3, plus the
    // earlier request to the country path counted once.
    ASSERT_EQ(fault({{"mode", "status"}, {"status", 503}, {"host", "stats.vevodu.test"}, {"count", 3}}).status, 200);
    const Fetched f = control("GET", QStringLiteral("state"));
    ASSERT_EQ(f.status, 200);
    const QJsonObject state = QJsonDocument::fromJson(f.body).object();
    EXPECT_EQ(state.value(QLatin1String("ok")), QJsonValue(true));
    EXPECT_EQ(state.value(QLatin1String("proxy_port")).toInt(), sim_->proxyPort());
    EXPECT_EQ(state.value(QLatin1String("https_port")).toInt(), sim_->httpsPort());
    const QJsonArray faults = state.value(QLatin1String("faults")).toArray();
    // Exactly one, because each test starts a new simulator with no faults.
    ASSERT_EQ(faults.size(), 1);
    EXPECT_EQ(faults.at(0).toObject().value(QLatin1String("host")).toString(), QStringLiteral("stats.vevodu.test"));
    EXPECT_EQ(faults.at(0).toObject().value(QLatin1String("count")).toInt(), 3);
    bool counted = false;
    for (const QJsonValue& v : state.value(QLatin1String("requests")).toArray()) {
        const QJsonObject o = v.toObject();
        counted = counted || (o.value(QLatin1String("path")).toString() == kCountryPath &&
                              o.value(QLatin1String("count")).toInt() == 1);
    }
    EXPECT_TRUE(counted);

    const Fetched commands = control("GET", QStringLiteral("commands"));
    QStringList paths;
    for (const QJsonValue& v :
         QJsonDocument::fromJson(commands.body).object().value(QLatin1String("commands")).toArray())
        paths << v.toObject().value(QLatin1String("path")).toString();
    // The commands listing must name each control path.
    for (const char* p : {"/control/state", "/control/fault", "/control/shutdown", "/control/commands"})
        EXPECT_TRUE(paths.contains(QLatin1String(p))) << p;
}

TEST_F(SimulatorTest, ShutdownCommandAsksTheProgramToStop) {
    QSignalSpy spy(sim_.get(), &Simulator::shutdownRequested);
    EXPECT_EQ(control("POST", QStringLiteral("shutdown")).status, 200);
    // The signal may come after the HTTP reply, hence the wait.
    EXPECT_TRUE(simtest::waitUntil([&] { return spy.count() == 1; }));
}

// The deployment file must point at the proxy and CA; the state file at the control port and the
// demo values.
TEST_F(SimulatorTest, WritesTheDeploymentAndStateFiles) {
    const QJsonObject d = QJsonDocument::fromJson(simtest::readFile(sim_->deploymentFile())).object();
    EXPECT_EQ(d.value(QLatin1String("proxy")).toString(), QStringLiteral("http://127.0.0.1:%1").arg(sim_->proxyPort()));
    EXPECT_EQ(d.value(QLatin1String("ca_file")).toString(), sim_->caFile());
    const QJsonObject s = QJsonDocument::fromJson(simtest::readFile(sim_->stateFile())).object();
    EXPECT_EQ(s.value(QLatin1String("control_port")).toInt(), sim_->controlPort());
    // The demo's pin camera and its code, for the scripts that show them.
    EXPECT_EQ(s.value(QLatin1String("demo_pin_camera")).toString(), QStringLiteral("Study"));
    EXPECT_EQ(s.value(QLatin1String("demo_pin_code")).toString(), QStringLiteral("2580"));
    // After stop, the state file is removed while the deployment file stays.
    sim_->stop();
    EXPECT_FALSE(QFile::exists(sim_->stateFile()));
    EXPECT_TRUE(QFile::exists(sim_->deploymentFile()));
}

// The built-in catalogue must contain a shared camera whose owner differs from the account it is
// listed under.
TEST(SimCatalogue, BuiltInCatalogueLoads) {
    SimCatalogue catalogue;
    QString error;
    ASSERT_TRUE(catalogue.load(QLatin1String(SimCatalogue::kBuiltInPath), &error)) << qPrintable(error);
    EXPECT_FALSE(catalogue.accounts().isEmpty());
    const SimCamera* shared = nullptr;
    for (const SimCamera& c : catalogue.cameras())
        if (c.shared) shared = &c;
    ASSERT_NE(shared, nullptr);
    EXPECT_FALSE(shared->ownerUserId.isEmpty());
    EXPECT_NE(shared->ownerUserId, shared->account);
}

TEST(SimCatalogue, RefusesInconsistentCatalogues) {
    // A valid base camera. with() copies it with one key replaced, and doc() wraps cameras with
    // one account and one room; keys in more overwrite those top-level entries.
    const QJsonObject camera{{"did", "d1"},  {"account", "1"}, {"room", "r1"},
                             {"model", "m"}, {"name", "Cam"},  {"fw_version", "3.5.1_0123"},
                             {"p2p_id", "P"}};
    auto with = [&camera](const char* key, const QJsonValue& value) {
        QJsonObject c = camera;
        c.insert(QLatin1String(key), value);
        return c;
    };
    auto doc = [](const QJsonArray& cameras, const QJsonObject& more = {}) {
        QJsonObject root{{"accounts", QJsonArray{QJsonObject{{"user_id", "1"}}}},
                         {"rooms", QJsonArray{QJsonObject{{"id", "r1"}, {"name", "Room"}, {"account", "1"}}}},
                         {"cameras", cameras}};
        for (auto it = more.begin(); it != more.end(); ++it) root.insert(it.key(), it.value());
        return QJsonDocument(root).toJson();
    };
    struct {
        const char* name;
        QByteArray json;
        bool ok;
    } cases[] = {
        {"valid", doc({camera}), true},
        {"not json", "{", false},
        {"not an object", "[]", false},
        {"no account", R"({"accounts":[]})", false},
        {"duplicate did", doc({camera, camera}), false},
        {"unknown room", doc({with("room", "r9")}), false},
        {"unknown account", doc({with("account", "9")}), false},
        {"bad firmware", doc({with("fw_version", "3.5.1")}), false},
        {"bad pin", doc({with("pin_code", "12a4")}), false},
        {"shared without owner", doc({with("shared", true)}), false},
        {"flaky every third connect", doc({with("connect_fail_every", 3)}), true},
        {"flaky count negative", doc({with("connect_fail_every", -1)}), false},
        {"flaky count a fraction", doc({with("connect_fail_every", 2.5)}), false},
        {"flaky count text", doc({with("connect_fail_every", "3")}), false},
        {"home clips", doc({with("clips", "home")}), true},
        {"unknown clips", doc({with("clips", "4k")}), false},
        {"cameras not an array", R"({"accounts":[{"user_id":"1"}],"cameras":{}})", false},
        {"model without name", doc({camera}, {{"models", QJsonArray{QJsonObject{{"nesk_version", 1}}}}}), false},
        {"countries not an object", doc({camera}, {{"countries", QJsonArray()}}), false},
    };
    // A new catalogue per case. Each rejected document must also explain itself in error.
    for (const auto& c : cases) {
        SimCatalogue catalogue;
        QString error;
        EXPECT_EQ(catalogue.parse(c.json, &error), c.ok) << c.name << ": " << qPrintable(error);
        if (!c.ok) {
            EXPECT_FALSE(error.isEmpty()) << c.name;
        }
    }
}

// Overrides SetUp to write a small catalogue into the state directory before starting, so the
// simulator serves only that data.
class CustomCatalogueTest : public SimulatorTest {
protected:
    void SetUp() override {
        QFile f(state_.filePath(QStringLiteral("small.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One account, one model and one country group, with no cameras or rooms.
        f.write(R"({"accounts":[{"user_id":"1"}],
                    "models":[{"model":"only.model","nesk_version":-1}],
                    "countries":{"one":[[{"countryCode":"SG","machineCode":"sg","name":"Singapore"}]]}})");
        f.close();
        startSim(f.fileName());
    }
};

TEST_F(CustomCatalogueTest, DocumentsComeFromTheGivenCatalogue) {
    const QJsonArray devices =
        QJsonDocument::fromJson(fetch(cdn(kProfilePath)).body).object().value(QLatin1String("devices")).toArray();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices.at(0).toObject().value(QLatin1String("model")).toString(), QStringLiteral("only.model"));
    const QJsonObject data =
        QJsonDocument::fromJson(fetch(cdn(kCountryPath)).body).object().value(QLatin1String("data")).toObject();
    // The country data must hold only the catalogue's single group key.
    EXPECT_EQ(data.keys(), QStringList{QStringLiteral("one")});
}

}  // namespace

// An account with many cameras: each generated camera is one that plays at
// once, with an identity of its own, on a library the template chose.
TEST(SimCatalogue, GeneratesCamerasThatPlayAtOnce) {
    // Loads the built-in catalogue once as is and once with 100 generated cameras, then compares
    // the two.
    SimCatalogue built;
    QString error;
    ASSERT_TRUE(built.load(QLatin1String(SimCatalogue::kBuiltInPath), &error)) << qPrintable(error);
    SimCatalogue catalogue;
    ASSERT_TRUE(catalogue.load(QLatin1String(SimCatalogue::kBuiltInPath), &error, 100)) << qPrintable(error);
    ASSERT_EQ(catalogue.cameras().size(), 100);
    const QString account = built.accounts().first().userId;
    QSet<QString> dids;
    QSet<QString> ids;
    QSet<QString> models;
    for (const SimCamera& c : catalogue.cameras()) {
        dids << c.did;
        ids << c.p2pId;
        models << c.model;
        EXPECT_EQ(c.account, account) << qPrintable(c.did);
        EXPECT_TRUE(c.online && !c.asleep && !c.shared && c.pinCode.isEmpty()) << qPrintable(c.did);
        bool likeATemplate = false;
        // A generated camera matches a template when it has the same model, the same p2p id length
        // and the same first four characters.
        for (const SimCamera& t : built.cameras())
            if (t.model == c.model && t.p2pId.size() == c.p2pId.size() && t.p2pId.left(4) == c.p2pId.left(4))
                likeATemplate = true;
        EXPECT_TRUE(likeATemplate) << qPrintable(c.p2pId);
    }
    // Every did and every p2p id is distinct across the 100 cameras.
    EXPECT_EQ(dids.size(), 100);
    EXPECT_EQ(ids.size(), 100);
    EXPECT_GT(models.size(), 1);  // every template takes its turn
    // Generation adds cameras but no accounts.
    EXPECT_EQ(built.accounts().size(), catalogue.accounts().size());
}

// Both "--generate-cameras N" and "=N" forms are accepted. 0, 10001 and non-numbers are rejected,
// and the count is checked only for a Run result.
TEST(SimOptions, GenerateCamerasTakesACount) {
    const struct {
        QStringList args;
        SimOptions::Parse parse;
        int generated;
    } cases[] = {
        {{"--state-dir", "s"}, SimOptions::Parse::Run, 0},
        {{"--state-dir", "s", "--generate-cameras", "100"}, SimOptions::Parse::Run, 100},
        {{"--state-dir", "s", "--generate-cameras=1"}, SimOptions::Parse::Run, 1},
        {{"--state-dir", "s", "--generate-cameras", "0"}, SimOptions::Parse::Error, 0},
        {{"--state-dir", "s", "--generate-cameras", "10001"}, SimOptions::Parse::Error, 0},
        {{"--state-dir", "s", "--generate-cameras", "many"}, SimOptions::Parse::Error, 0},
    };
    for (const auto& c : cases) {
        SimOptions options;
        QString message;
        // The program name is prepended as the first argument.
        EXPECT_EQ(SimOptions::parse(QStringList{"ulocamera-sim"} + c.args, &options, &message), c.parse)
            << qPrintable(c.args.join(' '));
        if (c.parse == SimOptions::Parse::Run) {
            EXPECT_EQ(options.generatedCameras, c.generated);
        }
    }
}
