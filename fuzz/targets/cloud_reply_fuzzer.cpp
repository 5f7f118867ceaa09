// The cloud's reply to a signed request: the RC4 envelope and every record
// read from its JSON (rooms, devices, device pass, the three device-API
// dialects and their RPC results).
//
// Input: byte 0 picks the road. Even: the rest is the raw reply body,
// decrypted as the transport does. Odd: the rest is reply text that the
// harness enciphers under the envelope's key first, so that the fuzzer's
// mutations reach the JSON records instead of dying in the cipher.
#include "support/fuzz_support.h"

#include "camera/cloud/cam_prop_set.h"
#include "camera/cloud/camera_passport.h"
#include "camera/cloud/cloud_credentials.h"
#include "camera/cloud/core_api.h"
#include "camera/cloud/device_api_v1.h"
#include "camera/cloud/device_api_v2.h"
#include "camera/cloud/ipc011_device_api.h"
#include "camera/cloud/rc4_drop_coder.h"
#include "camera/cloud/request_envelope.h"
#include "camera/cloud/room_list.h"
#include "camera/cloud/vyot_api.h"
#include "camera/cloud/vyot_camera_stat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kSecurity = QStringLiteral("ZnV6ei1zc2VjdXJpdHktMTY=");

void parseRecords(const QJsonObject& reply) {
    RoomList rooms;
    rooms.fromJson(reply);
    QList<VyotCameraStat> cameras;
    VyotApi::parseDeviceList(reply, &cameras);
    for (const QJsonValue& v : reply.value(QLatin1String("result")).toObject().value(QLatin1String("list")).toArray())
        VyotApi::parseCamera(v.toObject());
    for (bool nesk : {false, true}) {
        CameraPassport passport;
        VyotApi::devicePassParams(QStringLiteral("fuzz.did"), QString(), &passport);
        VyotApi::parseDevicePass(reply, &passport, nesk);
    }
    CamPropSet props;
    DeviceAPIV1::parseGetProp(reply, &props);
    DeviceAPIV1::parseSetPower(reply);
    DeviceAPIV2::parseDeviceStatus(reply, &props);
    DeviceAPIV2::parseSetSysStatus(reply);
    QString mac;
    IPC011DeviceAPI::parseCameraList(reply, &props, &mac);
    IPC011DeviceAPI::parseSetPower(reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::initQt();
    static const bool once = [] {
        CloudCredentials::set(QStringLiteral("1000"), QStringLiteral("fuzz-token"), kSecurity);
        return true;
    }();
    (void)once;
    if (size == 0) return 0;
    fuzz::Input in(data, size);
    const bool encipher = in.u8() & 1;
    const QByteArray rest = in.rest();

    // One transport for the whole run: making its network manager per input
    // would cost more than the parsing under test.
    static CoreApi* api = new CoreApi;
    QJsonObject reply;
    if (!encipher) {
        if (api->decodeReply(rest, &reply) == 0) parseRecords(reply);
        return 0;
    }
    // The envelope of a fresh request holds the nonce its reply is keyed with.
    RequestEnvelope envelope(kSecurity);
    envelope.encodeRequest(QByteArrayLiteral("{}"), QStringLiteral("/home/device_list"));
    RC4DropCoder coder(RequestEnvelope::signedNonce(kSecurity, envelope.nonce()));
    const QByteArray body = coder.encode(QString::fromUtf8(rest)).toLatin1();
    const QJsonDocument doc = QJsonDocument::fromJson(envelope.decodeResponse(body));
    if (doc.isObject()) parseRecords(doc.object());
    return 0;
}
