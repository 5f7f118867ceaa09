// The cloud client against the simulated IoT cloud, over verified TLS
// through the deployment's proxy: every call of the IoT API and the device
// API dialects, requests the cloud must refuse, faulty replies, and no
// secret in any log line.
#include "camera/cloud/core_api.h"
#include "camera/cloud/device_api_v1.h"
#include "camera/cloud/device_api_v2.h"
#include "camera/cloud/ipc011_device_api.h"
#include "camera/cloud/ulo_http_requester.h"
#include "camera/cloud/vyot_api.h"
#include "log_capture.h"
#include "sim/cloud/cloud_envelope.h"
#include "sim_keys.h"
#include "support/scoped_timings.h"
#include "support/sim_process.h"
#include "support/temp_work_dir.h"
#include "utils/client_config.h"
#include "utils/deployment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

#include <sodium.h>

namespace {

// Device ids of the simulator's cameras used in the tests below.
const QString kFrontDoor = QStringLiteral("1045823301");   // first dialect, H.264
const QString kGardenGate = QStringLiteral("1045823305");  // second dialect
const QString kGarage = QStringLiteral("1045823306");      // gateway dialect
const QString kStudy = QStringLiteral("1045823304");       // pin 2580
const QString kBackYard = QStringLiteral("1045823307");    // newer P2P library
const QString kShed = QStringLiteral("1045823308");        // model without a profile

// Polls the event loop in 20 ms steps until the spy holds an emission or ms pass; returns the
// arguments of the first emission and takes it out of the spy, or an empty list on timeout.
QList<QVariant> waitSignal(QSignalSpy& spy, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (spy.isEmpty() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return spy.isEmpty() ? QList<QVariant>() : spy.takeFirst();
}

}  // namespace

// One simulator process serves the whole suite; each test leaves it without faults, but changes to
// the cameras stay in place.
class CloudSimTest : public ::testing::Test {
protected:
    // The order matters: the deployment the simulator writes is loaded and applied before
    // configuration starts and before a session is asked for, and the session's credentials are
    // set before any client makes a request.
    static void SetUpTestSuite() {
        // Registered by name so that QSignalSpy can record signal arguments of these types.
        qRegisterMetaType<RoomList>("RoomList");
        qRegisterMetaType<QList<VyotCameraStat>>("QList<VyotCameraStat>");
        workDir_ = new TempWorkDir();
        sim_ = new SimProcess({QStringLiteral("--no-cameras")});
        ASSERT_TRUE(sim_->isReady()) << qPrintable(sim_->error());
        ASSERT_TRUE(Deployment::instance().load(sim_->deploymentPath()));
        ASSERT_TRUE(Deployment::instance().apply());
        // Reset starts the timings of this suite afresh.
        suiteTimings_ = std::make_unique<ScopedTimings>(ScopedTimings::Config::Reset);
        ClientConfig::instance().init();
        // control returns the HTTP status; 200 means session_ holds userId, serviceToken and
        // ssecurity.
        ASSERT_EQ(sim_->control("POST", QStringLiteral("session"), {}, &session_), 200);
        VyotApi::setCredentials(session_.value(QLatin1String("userId")).toString(),
                                session_.value(QLatin1String("serviceToken")).toString(),
                                session_.value(QLatin1String("ssecurity")).toString());
    }
    // session_ stays filled after this, so secrets() still works during shutdown.
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
        delete workDir_;
        workDir_ = nullptr;
        suiteTimings_.reset();
    }
    // Both the proxy's faults and the cloud-side fault on /home/device_list are cleared after
    // every test, so a test that stops early does not leave a fault for the next.
    void TearDown() override {
        sim_->clearFaults();
        sim_->control("POST", QStringLiteral("cloud_fault"),
                      {{QStringLiteral("command"), QStringLiteral("/home/device_list")},
                       {QStringLiteral("mode"), QStringLiteral("clear")}});
    }

    // The two session values that must never appear in a log line.
    static QStringList secrets() {
        return {session_.value(QLatin1String("serviceToken")).toString(),
                session_.value(QLatin1String("ssecurity")).toString()};
    }

    static inline std::unique_ptr<ScopedTimings> suiteTimings_;
    static inline TempWorkDir* workDir_ = nullptr;
    static inline SimProcess* sim_ = nullptr;
    static inline QJsonObject session_;
};

TEST_F(CloudSimTest, RoomsAndDevicesOfTheAccount) {
    VyotApi rooms;
    QSignalSpy roomSpy(&rooms, &VyotApi::getRoomListFinished);
    rooms.getRoomList();
    const QList<QVariant> r = waitSignal(roomSpy);
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(r.at(0).toInt(), 0);
    const RoomList list = r.at(1).value<RoomList>();
    // The simulated account has two rooms, and the garden gate is in the second.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).name, QStringLiteral("Living room"));
    EXPECT_TRUE(list.at(1).dids.contains(kGardenGate));

    VyotApi devices;
    QSignalSpy deviceSpy(&devices, &VyotApi::getDeviceListFinished);
    // true and 0 are the same flags as getDeviceList's last two arguments in the request body
    // checked by the network test.
    devices.getDeviceList(QString(), QString(), true, 0);
    const QList<QVariant> d = waitSignal(deviceSpy);
    ASSERT_FALSE(d.isEmpty());
    EXPECT_EQ(d.at(0).toInt(), 0);
    const QList<VyotCameraStat> cams = d.at(1).value<QList<VyotCameraStat>>();
    QStringList dids;
    for (const VyotCameraStat& c : cams) dids << c.did;
    // Twelve cameras reach the list; a device with no profile for its model is dropped.
    EXPECT_EQ(cams.size(), 12);
    EXPECT_FALSE(dids.contains(kShed));  // its model has no profile
    for (const VyotCameraStat& c : cams) {
        if (c.did == kStudy) {
            EXPECT_TRUE(c.isSetPincode);
        }
        // A device shared with this account from another one carries the sharing flag and its
        // owner's name.
        if (c.did == QLatin1String("1045823777")) {
            EXPECT_NE(c.shareFlag, 0);
            EXPECT_EQ(c.ownerNickname, QStringLiteral("Grandma"));
        }
    }
}

TEST_F(CloudSimTest, DevicePassAgreesTheCamerasStreamKey) {
    CameraPassport pass;
    ASSERT_EQ(VyotApi::getDevicePassSync(kFrontDoor, QString(), &pass), 0);
    EXPECT_FALSE(pass.p2pId.isEmpty());
    EXPECT_EQ(pass.account, QStringLiteral("admin"));
    // 32 bytes is the length of a crypto_box shared key.
    ASSERT_EQ(pass.sharedKey.size(), 32);

    // The camera's side: its secret key and the client's public key.
    SimKeys keys;
    // SimKeys opens the simulator's state directory to read the camera's secret key and to check
    // the cloud's signature.
    ASSERT_TRUE(keys.open(sim_->stateDir()));
    EXPECT_TRUE(keys.verifySignForAppData(QString::fromLatin1(pass.appPublicKey.toHex()), pass.signForAppData));
    QByteArray cameraSide(32, '\0');
    // The camera's secret key together with the client's public key must give the same shared key
    // as the client's own side.
    const QByteArray deviceSecret = keys.deviceSecretKey(kFrontDoor);
    ASSERT_EQ(crypto_box_beforenm(reinterpret_cast<unsigned char*>(cameraSide.data()),
                                  reinterpret_cast<const unsigned char*>(pass.appPublicKey.constData()),
                                  reinterpret_cast<const unsigned char*>(deviceSecret.constData())),
              0);
    EXPECT_EQ(pass.sharedKey, cameraSide);

    // Each request makes a new key pair and so a new stream key.
    CameraPassport again;
    ASSERT_EQ(VyotApi::getDevicePassSync(kFrontDoor, QString(), &again), 0);
    // A different shared key on the second call shows the client did not reuse its key pair.
    EXPECT_NE(again.sharedKey, pass.sharedKey);
}

TEST_F(CloudSimTest, DevicePassOutcomes) {
    struct Case {
        QString did;
        QString pin;
        bool nesk;
        int want;
    };
    // -20009 for a missing or wrong pin, -64 for a sleeping camera, -2 for an unknown id; the last
    // case goes through the other device-pass call.
    const Case cases[] = {
        {kStudy, QString(), false, -20009},
        {kStudy, QStringLiteral("1111"), false, -20009},
        {kStudy, QStringLiteral("2580"), false, 0},
        {QStringLiteral("1045823303"), QString(), false, -64},  // asleep
        {QStringLiteral("nope"), QString(), false, -2},
        {kBackYard, QString(), true, 0},
    };
    for (const Case& c : cases) {
        CameraPassport pass;
        // Each case calls one of the two device-pass functions according to its flag.
        const int got = c.nesk ? VyotApi::getDevicePassSyncNesk(c.did, c.pin, &pass)
                               : VyotApi::getDevicePassSync(c.did, c.pin, &pass);
        EXPECT_EQ(got, c.want) << qPrintable(c.did) << " pin " << qPrintable(c.pin);
    }
}

TEST_F(CloudSimTest, DeviceApiDialectsSwitchThePowerThroughTheCloud) {
    struct Case {
        QString did;
        std::function<AbstractDeviceAPI*(const QString&)> make;
    };
    const Case cases[] = {
        {kFrontDoor, [](const QString& d) { return new DeviceAPIV1(d, nullptr); }},
        {kGardenGate, [](const QString& d) { return new DeviceAPIV2(d, nullptr); }},
        {kGarage, [](const QString& d) { return new IPC011DeviceAPI(d, nullptr); }},
    };
    for (const Case& c : cases) {
        // Each device API type is made for its own camera, behind the common interface.
        std::unique_ptr<AbstractDeviceAPI> api(c.make(c.did));
        CamPropSet props;
        ASSERT_EQ(api->getProperties(&props), 0) << qPrintable(c.did);
        // Power 1 is on and 2 asleep: sleep and wakeUp must each show in the next property read.
        EXPECT_EQ(props.power, 1) << qPrintable(c.did);
        ASSERT_EQ(api->sleep(), 0) << qPrintable(c.did);
        ASSERT_EQ(api->getProperties(&props), 0);
        EXPECT_EQ(props.power, 2) << qPrintable(c.did);
        ASSERT_EQ(api->wakeUp(), 0) << qPrintable(c.did);
        ASSERT_EQ(api->getProperties(&props), 0);
        EXPECT_EQ(props.power, 1) << qPrintable(c.did);
    }
}

TEST_F(CloudSimTest, DeviceRpcIsSignedOverTheDeviceIdAsItIs) {
    // The cloud checks the signature before it looks the device up: an id
    // that needs escaping in the address must still reach the look-up.
    struct Case {
        QString did;
        int code;  // the cloud's answer once the request is accepted
    };
    const Case cases[] = {
        {kFrontDoor, 0}, {QStringLiteral("1045823301 b/c?d%e#f"), -2},  // no such device
    };
    for (const Case& c : cases) {
        DeviceAPIV1 api(c.did, nullptr);
        // rpcPath keeps the id exactly as given, with no escaping.
        EXPECT_EQ(api.rpcPath().toStdString(), "/home/rpc/" + c.did.toStdString());
        QJsonObject reply;
        // The post returns 0 for both ids: transport and signature are accepted, and only the
        // cloud's own code in the reply tells the devices apart.
        EXPECT_EQ(api.requester()->post(api.rpcUrl(), api.rpcPath(),
                                        AbstractDeviceAPI::rpcBody(c.did, api.propertyMethod(), QJsonArray()), reply),
                  0)
            << qPrintable(c.did);
        // -99 is what toInt gives when the reply has no "code", so it never matches a real case.
        EXPECT_EQ(reply.value(QLatin1String("code")).toInt(-99), c.code) << qPrintable(c.did);
    }
}

TEST_F(CloudSimTest, FaultyRepliesGiveTheirResultCodes) {
    struct Case {
        QJsonObject fault;  // "fault" command, or "cloud_fault" when it has "command"
        int want;
    };
    // Faults with host and path act on the proxy; faults with "command" act inside the cloud on
    // that command.
    const QString host = QStringLiteral("api.io.vevodu.test");
    const QString path = QStringLiteral("/app/home/device_list");
    const Case cases[] = {
        {{{"host", host}, {"path", path}, {"mode", "status"}, {"status", 503}}, 1},
        {{{"host", host}, {"path", path}, {"mode", "garbage"}}, 2},
        {{{"command", "/home/device_list"}, {"mode", "garbage_cipher"}}, 2},
        {{{"command", "/home/device_list"}, {"mode", "non_object"}}, 2},
    };
    for (const Case& c : cases) {
        // The cloud-side fault is set through the "cloud_fault" control, the proxy fault through
        // setFault.
        if (c.fault.contains(QLatin1String("command")))
            ASSERT_EQ(sim_->control("POST", QStringLiteral("cloud_fault"), c.fault), 200);
        else
            ASSERT_TRUE(sim_->setFault(c.fault));
        CoreApi api;
        QJsonObject result;
        EXPECT_EQ(api.getResult(QStringLiteral("/home/device_list"), QJsonObject(), result, 10000), c.want)
            << qPrintable(QJsonDocument(c.fault).toJson(QJsonDocument::Compact));
        // Cleared after each case, so each case sees only its own fault.
        sim_->clearFaults();
        sim_->control("POST", QStringLiteral("cloud_fault"),
                      {{QStringLiteral("command"), QStringLiteral("/home/device_list")},
                       {QStringLiteral("mode"), QStringLiteral("clear")}});
    }
    // A reply that never comes is given up after the 10 s bound.
    ASSERT_TRUE(sim_->setFault({{"host", host}, {"path", path}, {"mode", "hang"}}));
    CoreApi api;
    QJsonObject result;
    // The hanging reply is given up after the 1500 ms passed here and reported as 3.
    EXPECT_EQ(api.getResult(QStringLiteral("/home/device_list"), QJsonObject(), result, 1500), 3);
}

// Each case posts a body built by the simulator's own encoder with its own secret, nonce and
// token, and expects the status the cloud returns: 200, 403 for a wrong secret or an old nonce,
// 401 for an unknown token.
TEST_F(CloudSimTest, ForgedOrForeignRequestsAreRefused) {
    // Requests made with the simulator's own encoder: a right and a wrong
    // secret, and a session the cloud never issued.
    const QByteArray secret = QByteArray::fromBase64(session_.value(QLatin1String("ssecurity")).toString().toLatin1());
    // The first 8 bytes of the nonce stay zero; the last 4 hold the current minute count since the
    // epoch, highest byte first.
    QByteArray nonce(12, '\0');
    const quint32 minutes = quint32(QDateTime::currentMSecsSinceEpoch() / 60000);
    // For i = 0 the shift is 24 and for i = 3 it is 0, so byte 11 holds the lowest 8 bits of the
    // minute count.
    for (int i = 0; i < 4; ++i) nonce[8 + i] = char((minutes >> (24 - 8 * i)) & 0xff);
    QByteArray staleNonce = nonce;
    // Taking 100 from the lowest byte wraps within that byte, so the nonce's time moves by 100
    // minutes back or 156 forward; either way it is far from the present.
    staleNonce[11] = char(staleNonce[11] - 100);
    struct Case {
        QByteArray ssecurity;
        QByteArray nonce;
        QString token;
        int status;
    };
    const QString token = session_.value(QLatin1String("serviceToken")).toString();
    const Case cases[] = {
        {secret, nonce, token, 200},
        {QByteArray(16, 'x'), nonce, token, 403},
        {secret, staleNonce, token, 403},
        {secret, nonce, QStringLiteral("forged-token"), 401},
    };
    // Each case gets its own manager and cookie jar, so no cookie from one case reaches the next.
    for (const Case& c : cases) {
        QNetworkAccessManager manager;
        // The manager owns the jar through its parent, and setCookieJar takes it as its cookie
        // store.
        auto* jar = new QNetworkCookieJar(&manager);
        const QUrl url(QStringLiteral("https://api.io.vevodu.test/app/home/device_list"));
        jar->setCookiesFromUrl({QNetworkCookie("userId", session_.value(QLatin1String("userId")).toString().toLatin1()),
                                QNetworkCookie("serviceToken", c.token.toLatin1())},
                               url);
        manager.setCookieJar(jar);
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        const QByteArray body =
            sim::CloudEnvelope::encodeRequest(QJsonObject(), QStringLiteral("/home/device_list"), c.ssecurity, c.nonce);
        QNetworkReply* reply = manager.post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // Only the token's length is printed, never the token itself.
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), c.status) << c.token.size();
        if (c.status == 200) {
            // The reply is decoded with the session's real secret and the nonce of the request.
            const QByteArray plain = sim::CloudEnvelope::decodeReply(reply->readAll(), c.nonce.toBase64(), secret);
            EXPECT_TRUE(QJsonDocument::fromJson(plain).object().contains(QLatin1String("result")));
        }
        // The reply has no parent, so it is deleted here before its manager goes out of scope.
        delete reply;
    }
}

// Captures the log during a good device pass, a property read and a device pass that fails with
// HTTP 500, so both success and error paths are searched.
TEST_F(CloudSimTest, NoSecretReachesTheLogs) {
    LogCapture log;
    CameraPassport pass;
    ASSERT_EQ(VyotApi::getDevicePassSync(kStudy, QStringLiteral("2580"), &pass), 0);
    DeviceAPIV1 api(kFrontDoor, nullptr);
    CamPropSet props;
    api.getProperties(&props);
    // The fault makes the proxy answer 500 for the device pass, to log an error path.
    sim_->setFault(
        {{"host", "api.io.vevodu.test"}, {"path", "/app/device/devicepass"}, {"mode", "status"}, {"status", 500}});
    CameraPassport failed;
    VyotApi::getDevicePassSync(kStudy, QStringLiteral("2580"), &failed);
    QStringList needles = secrets();
    // The shared key is searched for both as hex and as base64, since either could be written out.
    needles << QStringLiteral("2580") << pass.password << QString::fromLatin1(pass.sharedKey.toHex())
            << QString::fromLatin1(pass.sharedKey.toBase64()) << QString::fromLatin1(pass.appSecretKey.toHex());
    const QString text = log.text();
    // An empty log would make the search prove nothing, so some text is required.
    EXPECT_FALSE(text.isEmpty());
    for (const QString& secret : needles)
        EXPECT_FALSE(text.contains(secret)) << "leaked a secret of length " << secret.size();
}

// A pin code set or taken off at run time through the simulator's control,
// as the camera's owner would in the phone app: the device list and the
// device pass follow it.
TEST_F(CloudSimTest, APinCodeSetAtRunTimeReachesTheListAndTheDevicePass) {
    // The control returns the HTTP status; the pin is set on the front-door camera.
    auto setPin = [](const QString& pin) {
        return sim_->control("POST", QStringLiteral("camera"),
                             {{QStringLiteral("did"), kFrontDoor}, {QStringLiteral("pin_code"), pin}});
    };
    // Lists the devices and reports whether the front door is marked as having a pin.
    auto listedWithPin = [] {
        VyotApi devices;
        QSignalSpy spy(&devices, &VyotApi::getDeviceListFinished);
        devices.getDeviceList(QString(), QString(), true, 0);
        const QList<QVariant> d = waitSignal(spy);
        // value(1) gives an empty variant when the wait timed out, so the loop finds nothing and
        // the failure below is reported.
        for (const VyotCameraStat& c : d.value(1).value<QList<VyotCameraStat>>())
            if (c.did == kFrontDoor) return c.isSetPincode;
        ADD_FAILURE() << "front door not listed";
        return false;
    };
    auto pass = [](const QString& pin) {
        CameraPassport p;
        return VyotApi::getDevicePassSync(kFrontDoor, pin, &p);
    };
    // A pin with a letter and a pin of three digits are both refused with 400 and change nothing.
    EXPECT_EQ(setPin(QStringLiteral("12a4")), 400);
    EXPECT_EQ(setPin(QStringLiteral("135")), 400);
    ASSERT_FALSE(listedWithPin());
    ASSERT_EQ(setPin(QStringLiteral("1357")), 200);
    EXPECT_TRUE(listedWithPin());
    // Once a pin is set, an empty pin and another camera's pin both fail with -20009.
    EXPECT_EQ(pass(QString()), -20009);
    EXPECT_EQ(pass(QStringLiteral("2580")), -20009);
    EXPECT_EQ(pass(QStringLiteral("1357")), 0);
    ASSERT_EQ(setPin(QString()), 200);
    EXPECT_FALSE(listedWithPin());
    // With the pin taken off, the device pass works again without one.
    EXPECT_EQ(pass(QString()), 0);
}
