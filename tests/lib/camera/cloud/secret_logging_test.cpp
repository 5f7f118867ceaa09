/*
 * Drives the cloud APIs against a local test server through successful and failing paths that
 * carry pincodes, passwords, tokens and derived keys. Every log line is captured, and the text is
 * then searched for each secret, ignoring letter case. The server's handler, mode and raw reply
 * are changed between steps, so the order of calls decides which reply each request sees. A second
 * test checks LogMask::masked directly on nested JSON.
 */
#include "camera/cloud/core_api.h"
#include "camera/cloud/device_api_v1.h"
#include "camera/cloud/log_mask.h"
#include "camera/cloud/ulo_http_requester.h"
#include "camera/cloud/vyot_api.h"
#include "support/cloud_network_fixture.h"
#include "log_capture.h"

#include <QJsonDocument>
#include <QSignalSpy>

namespace {

const QString kPincode = QStringLiteral("PIN-90210");
const QString kDevicePassword = QStringLiteral("DEVPASS-4242");
const QString kUserPassword = QStringLiteral("hunter2-USERPASS");

// The base fixture supplies server_, the local server that every API call in the test reaches.
class SecretLoggingTest : public CloudNetworkTest {};

// Runs requests and replies that carry secrets, successful and failing, and
// looks for the secrets in everything that was logged.
TEST_F(SecretLoggingTest, NoSecretReachesALogLine) {
    const QString serviceToken = CloudCredentials::serviceToken();
    const QString ssecurity = CloudCredentials::ssecurity();
    LogCapture log;

    // Device pass: the reply carries the device password; TUTK fails on it (no p2p_id) and logs the reply.
    server_->setHandler([](const ReceivedRequest&) {
        // Each request gets this same reply until the mode changes: a password, a signature and a
        // 64-hex-digit device public key, but no p2p_id.
        return QJsonObject{{QStringLiteral("result"),
                            QJsonObject{{QStringLiteral("ret"), 0},
                                        {QStringLiteral("password"), kDevicePassword},
                                        {QStringLiteral("signForAppData"), QStringLiteral("sig")},
                                        {QStringLiteral("p2p_dev_public_key"), QString(64, QLatin1Char('7'))}}}};
    });
    CameraPassport passport;
    // The TUTK call fails with -1 for want of p2p_id, while the NESK call succeeds and fills the
    // passport's keys, which are collected below as hex and base64 text.
    EXPECT_EQ(VyotApi::getDevicePassSync(QStringLiteral("dev-1"), kPincode, &passport), -1);
    EXPECT_EQ(VyotApi::getDevicePassSyncNesk(QStringLiteral("dev-1"), kPincode, &passport), 0);
    ASSERT_EQ(passport.sharedKey.size(), 32);
    QStringList keys{
        QString::fromLatin1(passport.sharedKey.toHex()), QString::fromLatin1(passport.sharedKey.toBase64()),
        QString::fromLatin1(passport.appSecretKey.toHex()), QString::fromLatin1(passport.appSecretKey.toBase64())};

    // A generic command with a password in its parameters, answered, then failing.
    const QString params = QStringLiteral(R"({"password":"%1","pincode":"%2","nested":{"token":"%3"}})")
                               .arg(kUserPassword, kPincode, serviceToken);
    QJsonObject result;
    EXPECT_TRUE(VyotApi::sendV2Request(QStringLiteral("/v2/cmd"), params, &result));
    // HttpError mode makes the server fail the request, so the same secret-bearing parameters also
    // pass through the failure path.
    server_->setMode(LocalCloudServer::Mode::HttpError);
    EXPECT_FALSE(VyotApi::sendV2Request(QStringLiteral("/v2/cmd"), params, &result));

    // An asynchronous failure (the error line) and a reply that does not parse.
    {
        CoreApi api;
        QSignalSpy spy(&api, &CoreApi::sendRequestFinished);
        api.sendRequest(QStringLiteral("/device/devicepass"), QJsonObject{{QStringLiteral("did"), QStringLiteral("d")},
                                                                          {QStringLiteral("pincode"), kPincode}});
        // Waiting for the finished signal makes sure the asynchronous error line is logged before
        // api goes out of scope.
        ASSERT_TRUE(spy.wait(20000));
    }
    server_->setMode(LocalCloudServer::Mode::EncryptedRaw);
    // The reply is JSON cut off mid-object that still contains the device password; both
    // getDevicePassSync and the requester's post report it as 2.
    server_->setRawReply(QStringLiteral(R"({"password":"%1", broken)").arg(kDevicePassword).toUtf8());
    EXPECT_EQ(VyotApi::getDevicePassSync(QStringLiteral("dev-1"), kPincode, &passport), 2);
    ULOHttpRequester requester;
    QJsonObject out;
    EXPECT_EQ(requester.post(server_->baseUrl() + QStringLiteral("/home/rpc/d"), QStringLiteral("/home/rpc/d"),
                             QStringLiteral(R"({"pincode":"%1"})").arg(kPincode).toUtf8(), out),
              2);

    // Device list and room list failures log the reply.
    VyotApi api;
    // The handlers are called directly with request code 0 and replies lacking the expected
    // fields, so each takes its failure path and logs the reply.
    api.onGetDeviceListFinished(0, QJsonObject{{QStringLiteral("password"), kDevicePassword}});
    api.onGetRoomListFinished(0, QJsonObject{{QStringLiteral("token"), serviceToken}});

    const QString text = log.text();
    // The capture saw both logs, including the masked parameter line.
    EXPECT_TRUE(text.contains(QStringLiteral("[log4cplus] cmd:"))) << text.toStdString();
    // The masked parameter line was captured: the pincode key appears, but its value is replaced
    // by ***.
    EXPECT_TRUE(text.contains(QStringLiteral("\"pincode\":\"***\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[qt] get pass failed")));

    // Later device pass calls reuse the passport, so the app secret key in its current state is
    // added to the list as well.
    keys.append(QString::fromLatin1(passport.appSecretKey.toHex()));
    const QStringList secrets =
        keys + QStringList{
                   kPincode,      kDevicePassword,
                   kUserPassword, serviceToken,
                   ssecurity,     QString::fromLatin1(QByteArray::fromBase64(ssecurity.toLatin1()).toHex()),
               };
    for (const QString& secret : secrets) {
        // An empty string is contained in any text, so each secret must be non-empty for the
        // search below to prove anything.
        ASSERT_FALSE(secret.isEmpty());
        EXPECT_FALSE(text.contains(secret, Qt::CaseInsensitive)) << "leaked: " << secret.toStdString();
    }
}

// Values under pincode, Password with a capital P, serviceToken, ssecurity, passToken, shared_key,
// secret and private_key are masked, including inside nested objects and array elements. Values
// under did, name and toSignAppData are kept.
TEST(LogMask, MasksSecretKeysAtAnyDepth) {
    const QJsonObject in = QJsonDocument::fromJson(R"({
        "did":"d1","pincode":"1","Password":"2","serviceToken":"3","ssecurity":"4","passToken":"5",
        "list":[{"shared_key":"6","name":"n"}],"inner":{"secret":"7","private_key":"8","toSignAppData":"ab"}})")
                               .object();
    const QJsonObject out = LogMask::masked(in);
    const QString text = QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact));
    // Each secret value is a distinct quoted digit, so finding one in the compact JSON means it
    // was not masked.
    for (const char* v : {"\"1\"", "\"2\"", "\"3\"", "\"4\"", "\"5\"", "\"6\"", "\"7\"", "\"8\""})
        EXPECT_FALSE(text.contains(QLatin1String(v))) << v;
    EXPECT_EQ(out.value(QStringLiteral("did")).toString(), QStringLiteral("d1"));
    EXPECT_EQ(out.value(QStringLiteral("inner")).toObject().value(QStringLiteral("toSignAppData")).toString(),
              QStringLiteral("ab"));
    EXPECT_EQ(out.value(QStringLiteral("list")).toArray().at(0).toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("n"));
}

}  // namespace
