/*
 * Wraps the cloud's room, device-list and device-pass commands. Each asynchronous call creates its
 * own CoreApi, parented to this object. That CoreApi's sendRequestFinished reaches an
 * on...Finished slot, which schedules it for deletion, parses the reply and emits a typed signal.
 * The signal carries CoreApi's result code, or 2 when a successful reply does not parse. The
 * blocking calls use a CoreApi on the stack with getResult and then run the static parsers, which
 * need no network and can be called on their own; credentials live process-wide in
 * CloudCredentials, not in this object.
 */
#include "camera/cloud/vyot_api.h"

#include "camera/cloud/blocking_http_call.h"
#include "camera/cloud/cloud_credentials.h"
#include "camera/cloud/core_api.h"
#include "camera/cloud/log_mask.h"
#include "camera/cloud/stream_key.h"
#include "utils/client_config.h"
#include "utils/structured_log.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString kRoomListCmd = QStringLiteral("/homeroom/getroom");
const QString kDeviceListCmd = QStringLiteral("/home/device_list");
const QString kDevicePassCmd = QStringLiteral("/device/devicepass");

// Registers the result types once per process so that queued signal connections can carry them;
// the static local's initialiser runs only on the first call, even when several constructors run
// on several threads.
void registerMetaTypes() {
    static const bool registered = [] {
        qRegisterMetaType<RoomList>("RoomList");
        qRegisterMetaType<VyotCameraStat>("VyotCameraStat");
        qRegisterMetaType<QList<VyotCameraStat>>("QList<VyotCameraStat>");
        qRegisterMetaType<CameraPassport>("CameraPassport");
        qRegisterMetaType<CamPropSet>("CamPropSet");
        return true;
    }();
    Q_UNUSED(registered);
}

}  // namespace

VyotApi::VyotApi(QObject* parent) : QObject(parent) {
    registerMetaTypes();
}

void VyotApi::setCredentials(const QString& userId, const QString& serviceToken, const QString& ssecurity) {
    CloudCredentials::set(userId, serviceToken, ssecurity);
}

// Schedules the CoreApi that emitted the finished signal for later deletion, since it is still
// inside its emit; when the slot is called directly, or by a sender that is not a CoreApi, nothing
// is deleted.
void VyotApi::releaseSender() {
    if (auto* api = qobject_cast<CoreApi*>(sender())) api->deleteLater();
}

void VyotApi::getRoomList() {
    // Parented to this object, so a request whose reply never arrives is freed along with it; the
    // finished slot normally releases it earlier.
    auto* api = new CoreApi(this);
    connect(api, &CoreApi::sendRequestFinished, this, &VyotApi::onGetRoomListFinished);
    api->sendRequest(kRoomListCmd, QJsonObject(), CoreApi::kTimeoutMs);
}

void VyotApi::getDeviceList(const QString& ssid, const QString& bssid, bool getVirtualModel, int getKeldaDevices) {
    QJsonObject params;
    params.insert(QStringLiteral("ssid"), ssid);
    params.insert(QStringLiteral("bssid"), bssid);
    params.insert(QStringLiteral("getVirtualModel"), getVirtualModel);
    params.insert(QStringLiteral("getKeldaDevices"), getKeldaDevices);
    auto* api = new CoreApi(this);
    connect(api, &CoreApi::sendRequestFinished, this, &VyotApi::onGetDeviceListFinished);
    api->sendRequest(kDeviceListCmd, params, CoreApi::kTimeoutMs);
}

// A request error passes through unchanged with an empty list; only a successful reply is parsed,
// and a parse failure turns code 0 into 2.
void VyotApi::onGetRoomListFinished(int ret, const QJsonObject& result) {
    ULO_LOG_INFO("get room list finished");
    releaseSender();
    RoomList list;
    int code = ret;
    if (code == 0 && !list.fromJson(result)) {
        code = 2;
        ULO_LOG_WARN("cannot parse room list:" << LogMask::maskedJson(result));
    }
    emit getRoomListFinished(code, list);
}

void VyotApi::onGetDeviceListFinished(int ret, const QJsonObject& result) {
    releaseSender();
    QList<VyotCameraStat> cameras;
    int code = ret;
    if (code == 0 && !parseDeviceList(result, &cameras)) {
        qWarning("parseDeviceList err:%s", qUtf8Printable(LogMask::maskedJson(result)));
        code = 2;
    }
    emit getDeviceListFinished(code, cameras);
}

// The reply body is not read: the signal always carries an empty property set, and only the code
// comes from the request.
void VyotApi::onGetPropertiesFinished(int ret, const QJsonObject& result) {
    Q_UNUSED(result);
    releaseSender();
    emit getPropertiesFinished(ret, CamPropSet());
}

void VyotApi::onSetPropertyFinished(int ret, const QJsonObject& result) {
    Q_UNUSED(result);
    releaseSender();
    emit setPropertyFinished(ret);
}

// Missing keys give the Qt defaults of empty text, false or 0; isSetPincode is true for any
// non-zero value, and the extra and owner fields stay empty when their object is absent.
VyotCameraStat VyotApi::parseCamera(const QJsonObject& device) {
    VyotCameraStat cam;
    cam.model = device.value(QLatin1String("model")).toString();
    cam.name = device.value(QLatin1String("name")).toString();
    cam.did = device.value(QLatin1String("did")).toString();
    cam.isOnline = device.value(QLatin1String("isOnline")).toBool();
    cam.ssid = device.value(QLatin1String("ssid")).toString();
    if (device.contains(QLatin1String("extra"))) {
        const QJsonObject extra = device.value(QLatin1String("extra")).toObject();
        cam.isSetPincode = extra.value(QLatin1String("isSetPincode")).toInt() != 0;
        cam.fwVersion = extra.value(QLatin1String("fw_version")).toString();
    }
    cam.shareFlag = device.value(QLatin1String("shareFlag")).toInt();
    cam.adminFlag = device.value(QLatin1String("adminFlag")).toInt();
    cam.permitLevel = device.value(QLatin1String("permitLevel")).toInt();
    if (device.contains(QLatin1String("owner"))) {
        const QJsonObject owner = device.value(QLatin1String("owner")).toObject();
        cam.ownerNickname = owner.value(QLatin1String("nickname")).toString();
        cam.ownerUserId = owner.value(QLatin1String("userid")).toString();
        cam.ownerIcon = owner.value(QLatin1String("icon")).toString();
    }
    return cam;
}

bool VyotApi::parseDeviceList(const QJsonObject& reply, QList<VyotCameraStat>* cameras) {
    // Cleared first, so a false return leaves an empty list.
    cameras->clear();
    const QJsonObject result = reply.value(QLatin1String("result")).toObject();
    // Both the result object and its list key are required; an empty list still passes and yields
    // no cameras.
    if (!reply.contains(QLatin1String("result")) || !result.contains(QLatin1String("list"))) {
        qWarning("invalid json:%s", qUtf8Printable(LogMask::maskedJson(reply)));
        return false;
    }
    const ClientConfig& config = ClientConfig::instance();
    for (const QJsonValue& entry : result.value(QLatin1String("list")).toArray()) {
        const QJsonObject device = entry.toObject();
        const QString model = device.value(QLatin1String("model")).toString();
        // Only models for which the client configuration has a device profile are kept; e.g. a
        // list of three devices with one unknown model yields two cameras and still returns true.
        if (!config.getDeviceProfile(model, nullptr)) {
            qWarning("ignore model: %s", qUtf8Printable(model));
            continue;
        }
        cameras->append(parseCamera(device));
    }
    return true;
}

QJsonObject VyotApi::devicePassParams(const QString& did, const QString& pincode, CameraPassport* passport) {
    *passport = CameraPassport();
    // The passport was reset just above, so no field from an earlier pass survives; the public
    // half of the fresh key pair is what the cloud is asked to sign.
    passport->did = did;
    StreamKey::generateKeyPair(passport->appPublicKey, passport->appSecretKey);
    QJsonObject params;
    params.insert(QStringLiteral("did"), did);
    // An empty pincode is left out of the request instead of being sent as empty text.
    if (!pincode.isEmpty()) params.insert(QStringLiteral("pincode"), pincode);
    params.insert(QStringLiteral("toSignAppData"), StreamKey::toSignAppData(passport->appPublicKey));
    return params;
}

int VyotApi::parseDevicePass(const QJsonObject& reply, CameraPassport* passport, bool nesk) {
    if (!reply.contains(QLatin1String("result"))) {
        qWarning("invalid json, missing result field");
        return 2;
    }
    const QJsonObject result = reply.value(QLatin1String("result")).toObject();
    // hasRet tells a reply with no ret apart from one whose ret is 0; both store ret as 0.
    passport->hasRet = result.contains(QLatin1String("ret"));
    passport->ret = passport->hasRet ? result.value(QLatin1String("ret")).toInt() : 0;
    passport->signForAppData = result.value(QLatin1String("signForAppData")).toString();
    passport->p2pId = result.value(QLatin1String("p2p_id")).toString();
    passport->password = result.value(QLatin1String("password")).toString();
    if (result.contains(QLatin1String("p2p_dev_public_key")))
        passport->devicePublicKey = result.value(QLatin1String("p2p_dev_public_key")).toString();
    passport->account = QStringLiteral("admin");
    passport->sharedKey.clear();
    // The shared stream key is derived only when the cloud returned a signature, from the device
    // public key (hex text) and the app secret key made by devicePassParams; otherwise it stays
    // empty.
    if (!passport->signForAppData.isEmpty())
        passport->sharedKey = StreamKey::computeSharedKey(QByteArray::fromHex(passport->devicePublicKey.toLatin1()),
                                                          passport->appSecretKey);

    // On this path only a present, non-zero ret fails; a missing p2p_id does not.
    if (nesk) {
        if (passport->hasRet && passport->ret != 0) {
            qWarning("get pass failed: %d, %s", passport->ret, qUtf8Printable(LogMask::maskedJson(reply)));
            return passport->ret;
        }
        return 0;
    }
    // Otherwise the cloud's ret is returned, and a missing p2p_id turns ret 0 into -1; e.g. ret 5
    // without p2p_id returns 5, and ret 0 with a p2p_id returns 0.
    int code = passport->ret;
    if (passport->p2pId.isEmpty()) {
        if (code == 0) code = -1;
        qWarning("get pass failed: %d, %s", code, qUtf8Printable(LogMask::maskedJson(reply)));
    }
    return code;
}

int VyotApi::getDevicePass(const QString& did, const QString& pincode, CameraPassport* passport, bool nesk) {
    const QJsonObject params = devicePassParams(did, pincode, passport);
    QJsonObject reply;
    CoreApi api;
    const int code = api.getResult(kDevicePassCmd, params, reply, BlockingHttpCall::defaultTimeoutMs().load());
    // On a request failure the passport keeps only its did and the new key pair; no reply field is
    // read.
    if (code != 0) {
        qWarning("get pass failed: %d, %s", code, qUtf8Printable(LogMask::maskedJson(reply)));
        return code;
    }
    return parseDevicePass(reply, passport, nesk);
}

int VyotApi::getDevicePassSync(const QString& did, const QString& pincode, CameraPassport* passport) {
    return getDevicePass(did, pincode, passport, false);
}

int VyotApi::getDevicePassSyncNesk(const QString& did, const QString& pincode, CameraPassport* passport) {
    return getDevicePass(did, pincode, passport, true);
}

bool VyotApi::sendV2Request(const QString& path, const QString& paramsJson, QJsonObject* result) {
    // Text that is not a JSON object becomes an empty parameter object, which is still sent.
    const QJsonObject params = QJsonDocument::fromJson(paramsJson.toUtf8()).object();
    QJsonObject reply;
    CoreApi api;
    const int code = api.getResult(path, params, reply, BlockingHttpCall::defaultTimeoutMs().load());
    if (code != 0) {
        qWarning("sendV2Request %s failed: %d, %s", qUtf8Printable(path), code,
                 qUtf8Printable(LogMask::maskedJson(reply)));
        return false;
    }
    // result may be null when the caller needs only the outcome.
    if (result) *result = reply;
    return true;
}
