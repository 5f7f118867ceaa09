/*
 * Tests the cloud client classes against a local HTTP server from the fixture, which records every
 * request it gets (method, path, headers, decoded parameters) and answers through a handler or a
 * fault mode. Each test sets the handler or mode, calls one client, then checks both the client's
 * result code and what arrived at the server. The shared table of transport cases pairs a server
 * mode and raw reply with the code the client must give: 0 for a good reply, 1 for an HTTP
 * failure, 2 for a body that does not become a JSON object. The timeout tests add 3 for a reply
 * that never comes, and a refused connection also gives 1.
 */
#include "camera/cloud/core_api.h"
#include "camera/cloud/device_api_v1.h"
#include "camera/cloud/ipc011_device_api.h"
#include "camera/cloud/ulo_http_requester.h"
#include "camera/cloud/vyot_api.h"
#include "support/cloud_network_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <sodium.h>

namespace {

// Bound on each wait for a signal or a blocking call; the timeout cases pass their own short bound
// instead.
constexpr int kWaitMs = 20000;  // generous: the machine may be loaded

using Mode = LocalCloudServer::Mode;

// raw is only sent in the modes that return it; code is the result the client must report for that
// reply.
struct TransportCase {
    const char* name;
    Mode mode;
    QByteArray raw;
    int code;
};

// The first row must stay the good case: RequesterResultCodes reads the first recorded request as
// a successful one.
const TransportCase kTransportCases[] = {
    {"object", Mode::Encrypted, {}, 0},
    {"http 500", Mode::HttpError, {}, 1},
    {"garbage", Mode::Plain, "this is not base64 at all!!", 2},
    {"empty body", Mode::Plain, "", 2},
    {"json array", Mode::EncryptedRaw, "[1,2]", 2},
    {"broken json", Mode::EncryptedRaw, "{\"code\":0,", 2},
};

// The handler echoes the decoded parameters, so an equal "echo" shows that encoding on the client
// and decoding on the server agree.
TEST_F(CloudNetworkTest, CoreApiSendsASignedRequestWithCookiesAndHeaders) {
    server_->setHandler([](const ReceivedRequest& r) {
        return QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("echo"), r.params}};
    });
    CoreApi api;
    QSignalSpy spy(&api, &CoreApi::sendRequestFinished);
    const QJsonObject params{{QStringLiteral("ssid"), QStringLiteral("home")}};
    api.sendRequest(QStringLiteral("/home/device_list"), params);
    ASSERT_TRUE(spy.wait(kWaitMs));
    ASSERT_EQ(spy.count(), 1);
    // Argument 0 of the signal is the result code and argument 1 the reply object.
    EXPECT_EQ(spy.at(0).at(0).toInt(), 0);
    EXPECT_EQ(spy.at(0).at(1).toJsonObject().value(QStringLiteral("echo")).toObject(), params);

    ASSERT_EQ(server_->requests().size(), 1);
    const ReceivedRequest r = server_->requests().at(0);
    EXPECT_TRUE(r.decoded.ok) << r.decoded.error.toStdString();
    EXPECT_EQ(r.method, QByteArray("POST"));
    // The client puts "/app" in front of the command path.
    EXPECT_EQ(r.path, QByteArray("/app/home/device_list"));
    EXPECT_EQ(r.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(r.headers.value("user-agent"), QByteArray("vycam_pc_v3"));
    // Cookie values are checked with contains, so their order in the header does not matter.
    const QByteArray cookies = r.headers.value("cookie");
    EXPECT_TRUE(cookies.contains("userId=user-17")) << cookies.constData();
    EXPECT_TRUE(cookies.contains("serviceToken=svc-token-17")) << cookies.constData();
}

// Each case is run twice: through the signal of sendRequest and through the blocking getResult,
// which must report the same code.
TEST_F(CloudNetworkTest, CoreApiResultCodes) {
    for (const TransportCase& c : kTransportCases) {
        server_->setMode(c.mode);
        server_->setRawReply(c.raw);
        {
            CoreApi api;
            QSignalSpy spy(&api, &CoreApi::sendRequestFinished);
            api.sendRequest(QStringLiteral("/homeroom/getroom"), QJsonObject());
            ASSERT_TRUE(spy.wait(kWaitMs)) << c.name;
            EXPECT_EQ(spy.at(0).at(0).toInt(), c.code) << c.name;
            if (c.code != 0) {
                // On any failure the signal carries an empty object rather than part of a reply.
                EXPECT_TRUE(spy.at(0).at(1).toJsonObject().isEmpty()) << c.name;
            }
        }
        CoreApi api;
        QJsonObject result;
        EXPECT_EQ(api.getResult(QStringLiteral("/homeroom/getroom"), QJsonObject(), result, kWaitMs), c.code) << c.name;
    }
}

TEST_F(CloudNetworkTest, CoreApiRefusedAndTimedOut) {
    // The refused address makes the connection fail, and that is reported as 1, the same code as
    // an HTTP error.
    CloudEndpoint::setApiBaseUrlForTest(refusedBaseUrl());
    {
        CoreApi api;
        QSignalSpy spy(&api, &CoreApi::sendRequestFinished);
        api.sendRequest(QStringLiteral("/homeroom/getroom"), QJsonObject());
        ASSERT_TRUE(spy.wait(kWaitMs));
        EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
        CoreApi blocking;
        QJsonObject result;
        EXPECT_EQ(blocking.getResult(QStringLiteral("/homeroom/getroom"), QJsonObject(), result, kWaitMs), 1);
    }
    // The real address is restored before Silent mode, so the next call connects and then waits
    // for an answer that never comes.
    CloudEndpoint::setApiBaseUrlForTest(server_->baseUrl());
    server_->setMode(Mode::Silent);
    CoreApi api;
    QJsonObject result;
    // With a 300 ms bound the silent server yields 3, and result stays empty.
    EXPECT_EQ(api.getResult(QStringLiteral("/homeroom/getroom"), QJsonObject(), result, 300), 3);
    EXPECT_TRUE(result.isEmpty());
}

// The requester is a separate client for device RPCs; it must give the same codes as CoreApi for
// every transport case.
TEST_F(CloudNetworkTest, RequesterResultCodes) {
    const QString url = server_->baseUrl() + QStringLiteral("/home/rpc/d1");
    const QByteArray data = R"({"id":"d1","method":"get_prop","params":[]})";
    for (const TransportCase& c : kTransportCases) {
        server_->setMode(c.mode);
        server_->setRawReply(c.raw);
        ULOHttpRequester requester;
        QJsonObject out;
        EXPECT_EQ(requester.post(url, QStringLiteral("/home/rpc/d1"), data, out), c.code) << c.name;
        // out is filled only on success and stays empty for every error code.
        EXPECT_EQ(out.isEmpty(), c.code != 0) << c.name;
    }
    // Requests accumulate across the loop, so index 0 is the one from the first case, the good
    // reply.
    const ReceivedRequest first = server_->requests().at(0);
    EXPECT_TRUE(first.decoded.ok) << first.decoded.error.toStdString();
    EXPECT_EQ(first.decoded.data, data);
    EXPECT_EQ(first.headers.value("user-agent"), QByteArray("vycam_pc_v3"));
    EXPECT_TRUE(first.headers.value("cookie").contains("serviceToken=svc-token-17"));

    // A fresh requester, so the refused and timeout calls carry no state from the loop.
    ULOHttpRequester requester;
    QJsonObject out;
    EXPECT_EQ(
        requester.post(refusedBaseUrl() + QStringLiteral("/home/rpc/d1"), QStringLiteral("/home/rpc/d1"), data, out),
        1);
    server_->setMode(Mode::Silent);
    // The shorter timeout is set before the post it is meant to bound.
    requester.setTimeoutMs(300);
    EXPECT_EQ(requester.post(url, QStringLiteral("/home/rpc/d1"), data, out), 3);
}

TEST_F(CloudNetworkTest, VyotApiListsRoomsAndKnownDevices) {
    // Only this one model has a profile, so the device with the unknown model is expected to be
    // left out of the list.
    ClientConfig::instance().parseDeviceProfiles(R"({"devices":[{"model":"corvani.camera.v6"}]})");
    server_->setHandler([](const ReceivedRequest& r) -> QJsonObject {
        // Both calls share one handler, told apart by the end of the path.
        if (r.path.endsWith("/homeroom/getroom"))
            return QJsonDocument::fromJson(R"({"code":0,"result":[{"id":"r1","dids":["a"]}]})").object();
        return QJsonDocument::fromJson(R"({"code":0,"result":{"list":[
            {"model":"corvani.camera.v6","did":"a"},{"model":"x.unknown","did":"b"}]}})")
            .object();
    });
    VyotApi api;
    QSignalSpy rooms(&api, &VyotApi::getRoomListFinished);
    QSignalSpy devices(&api, &VyotApi::getDeviceListFinished);
    api.getRoomList();
    api.getDeviceList(QStringLiteral("home"), QStringLiteral("aa:bb"), false, 1);
    // Both requests run at once, so one signal may already have arrived while waiting for the
    // other; count() == 1 avoids waiting for an emission that has passed.
    ASSERT_TRUE(rooms.count() == 1 || rooms.wait(kWaitMs));
    ASSERT_TRUE(devices.count() == 1 || devices.wait(kWaitMs));
    EXPECT_EQ(rooms.at(0).at(0).toInt(), 0);
    EXPECT_EQ(rooms.at(0).at(1).value<RoomList>().at(0).id, QStringLiteral("r1"));
    EXPECT_EQ(devices.at(0).at(0).toInt(), 0);
    const auto cams = devices.at(0).at(1).value<QList<VyotCameraStat>>();
    ASSERT_EQ(cams.size(), 1);
    EXPECT_EQ(cams.at(0).did, QStringLiteral("a"));

    bool sawDeviceList = false;
    for (const ReceivedRequest& r : server_->requests()) {
        if (!r.path.endsWith("/home/device_list")) continue;
        sawDeviceList = true;
        // QJsonObject writes its keys in sorted order, which makes the exact bytes of the body
        // predictable.
        EXPECT_EQ(r.decoded.data,
                  QByteArray(R"({"bssid":"aa:bb","getKeldaDevices":1,"getVirtualModel":false,"ssid":"home"})"));
    }
    EXPECT_TRUE(sawDeviceList);
    // The request objects are released once answered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(api.findChildren<CoreApi*>().isEmpty());
}

// The test plays the device: it makes its own libsodium key pair, returns the public half in the
// reply, and then derives the shared key from its side.
TEST_F(CloudNetworkTest, DevicePassAgreesTheStreamKeyWithTheDevice) {
    QByteArray devicePublic(crypto_box_PUBLICKEYBYTES, '\0'), deviceSecret(crypto_box_SECRETKEYBYTES, '\0');
    ASSERT_GE(sodium_init(), 0);
    crypto_box_keypair(reinterpret_cast<unsigned char*>(devicePublic.data()),
                       reinterpret_cast<unsigned char*>(deviceSecret.data()));
    QByteArray receivedAppKey;
    server_->setHandler([&](const ReceivedRequest& r) {
        // The client sends its public key hex-encoded in this parameter; it is captured to repeat
        // the device's half of the key agreement.
        receivedAppKey = QByteArray::fromHex(r.params.value(QStringLiteral("toSignAppData")).toString().toLatin1());
        return QJsonObject{
            {QStringLiteral("code"), 0},
            {QStringLiteral("result"),
             QJsonObject{{QStringLiteral("ret"), 0},
                         {QStringLiteral("p2p_id"), QStringLiteral("P2P-77")},
                         {QStringLiteral("password"), QStringLiteral("pw")},
                         {QStringLiteral("signForAppData"), QStringLiteral("sig")},
                         {QStringLiteral("p2p_dev_public_key"), QString::fromLatin1(devicePublic.toHex())}}}};
    });
    CameraPassport passport;
    ASSERT_EQ(VyotApi::getDevicePassSync(QStringLiteral("dev-9"), QStringLiteral("4321"), &passport), 0);
    EXPECT_EQ(passport.p2pId, QStringLiteral("P2P-77"));
    // A public key of crypto_box_PUBLICKEYBYTES, which is 32.
    ASSERT_EQ(receivedAppKey.size(), 32);
    QByteArray deviceShared(crypto_box_BEFORENMBYTES, '\0');
    // crypto_box_beforenm returns 0 on success; from the client's public key and the device's
    // secret key it gives the same key as the client's side of the exchange, so the two must be
    // equal.
    ASSERT_EQ(crypto_box_beforenm(reinterpret_cast<unsigned char*>(deviceShared.data()),
                                  reinterpret_cast<const unsigned char*>(receivedAppKey.constData()),
                                  reinterpret_cast<const unsigned char*>(deviceSecret.constData())),
              0);
    EXPECT_EQ(passport.sharedKey, deviceShared);

    const ReceivedRequest r = server_->requests().at(0);
    EXPECT_EQ(r.path, QByteArray("/app/device/devicepass"));
    EXPECT_EQ(r.params.value(QStringLiteral("did")).toString(), QStringLiteral("dev-9"));
    EXPECT_EQ(r.params.value(QStringLiteral("pincode")).toString(), QStringLiteral("4321"));

    // A reply without "p2p_id": TUTK fails with -1, NESK accepts it.
    server_->setHandler([](const ReceivedRequest&) {
        return QJsonObject{{QStringLiteral("result"), QJsonObject{{QStringLiteral("ret"), 0}}}};
    });
    // The same reply gives 0 to the second call below, so this -1 comes from the missing field and
    // not from the transport.
    EXPECT_EQ(VyotApi::getDevicePassSync(QStringLiteral("dev-9"), QString(), &passport), -1);
    EXPECT_EQ(VyotApi::getDevicePassSyncNesk(QStringLiteral("dev-9"), QString(), &passport), 0);
    // Here the transport itself fails, and the code 1 comes through unchanged.
    server_->setMode(Mode::HttpError);
    EXPECT_EQ(VyotApi::getDevicePassSyncNesk(QStringLiteral("dev-9"), QString(), &passport), 1);
}

TEST_F(CloudNetworkTest, SendV2Request) {
    server_->setHandler([](const ReceivedRequest& r) {
        return QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("got"), r.params}};
    });
    QJsonObject result;
    ASSERT_TRUE(VyotApi::sendV2Request(QStringLiteral("/v2/device/x"), QStringLiteral(R"({"a":1})"), &result));
    EXPECT_EQ(result.value(QStringLiteral("got")).toObject().value(QStringLiteral("a")).toInt(), 1);
    EXPECT_EQ(server_->requests().at(0).path, QByteArray("/app/v2/device/x"));
    server_->setMode(Mode::Plain);
    server_->setRawReply("nonsense");
    EXPECT_FALSE(VyotApi::sendV2Request(QStringLiteral("/v2/device/x"), QStringLiteral(R"({"a":1})"), &result));
}

// The result array is an answer to get_prop; getProperties turns it into the property set.
TEST_F(CloudNetworkTest, DeviceApiPostsToTheDevicesRpcAddress) {
    server_->setHandler([](const ReceivedRequest&) {
        return QJsonDocument::fromJson(R"({"code":0,"id":"x","result":["on","m","off","on","1","off","on","3","1"]})")
            .object();
    });
    DeviceAPIV1 api(QStringLiteral("dev/7 a"), nullptr);
    CamPropSet props;
    ASSERT_EQ(api.getProperties(&props), 0);
    EXPECT_EQ(props.power, 2);
    const ReceivedRequest r = server_->requests().at(0);
    // The device id is percent-escaped in the address ("/" as %2F, space as %20), while decoded.ok
    // shows the signature was made over the unescaped path.
    EXPECT_EQ(r.path, QByteArray("/app/home/rpc/dev%2F7%20a"));
    EXPECT_TRUE(r.decoded.ok) << r.decoded.error.toStdString();  // signed over "/home/rpc/dev/7 a"
    EXPECT_EQ(r.params.value(QStringLiteral("method")).toString(), QStringLiteral("get_prop"));

    server_->setMode(Mode::HttpError);
    // An HTTP failure reaches wakeUp as code 1.
    EXPECT_EQ(api.wakeUp(), 1);
}

// One power change is two RPCs: the camera list first, then set_power for the MAC found in it.
TEST_F(CloudNetworkTest, GatewayPowerChangeListsCamerasThenSetsPowerByMac) {
    server_->setHandler([](const ReceivedRequest& r) -> QJsonObject {
        if (r.params.value(QStringLiteral("method")).toString() == QLatin1String("get_camera_list"))
            return QJsonDocument::fromJson(R"({"code":0,"result":[{"power":0,"mac":"AA:BB"}]})").object();
        return QJsonDocument::fromJson(R"({"code":0,"result":["OK"]})").object();
    });
    IPC011DeviceAPI api(QStringLiteral("gw-1"), nullptr);
    ASSERT_EQ(api.wakeUp(), 0);
    const auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 2);
    const QJsonObject list = requests.at(0).params;
    const QJsonObject set = requests.at(1).params;
    EXPECT_EQ(list.value(QStringLiteral("method")).toString(), QStringLiteral("get_camera_list"));
    EXPECT_EQ(set.value(QStringLiteral("method")).toString(), QStringLiteral("set_power"));
    // The MAC comes from the list reply and 1 is the power value sent.
    EXPECT_EQ(set.value(QStringLiteral("params")).toArray(), (QJsonArray{QStringLiteral("AA:BB"), 1}));
    ASSERT_TRUE(list.value(QStringLiteral("id")).isDouble());
    // The request id goes up by one for each RPC of the same client.
    EXPECT_EQ(set.value(QStringLiteral("id")).toInt(), list.value(QStringLiteral("id")).toInt() + 1);

    // An empty camera list stops before set_power.
    server_->setHandler(
        [](const ReceivedRequest&) { return QJsonDocument::fromJson(R"({"code":0,"result":[]})").object(); });
    EXPECT_EQ(api.sleep(), 2);
    // Three requests in all: two from wakeUp and one get_camera_list from sleep, so no set_power
    // was sent.
    EXPECT_EQ(server_->requests().size(), 3);
}

}  // namespace
