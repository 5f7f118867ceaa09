/*
 * Serves the simulated IoT cloud over the HTTP router. handle rejects non-POST requests, finds the
 * session from the userId and serviceToken cookies, and decodes the envelope with that session's
 * secret. It then returns an injected fault reply, or dispatches the command through answer to the
 * room list, device list, device credentials, per-device RPC or NESK ticket handlers. The account
 * list is a copy set by setAccounts, and a shared device can appear in several accounts, so each
 * setter changes every copy with the same device id. Only setAsleep emits powerChanged, and every
 * RPC power command goes through it; signatures come from the KeyMaterial callbacks.
 */
#include "sim/cloud/iot_cloud_service.h"

#include "nesk_fleet.h"

#include "sim/cloud/cloud_envelope.h"
#include "sim/http/http_router.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

namespace sim {
namespace {

// Every routed path starts with this prefix. It is removed before signature checks and dispatch,
// so "/app/home/device_list" becomes "/home/device_list".
const QString kApiPrefix = QStringLiteral("/app");

// Successful replies carry code 0, and handle encrypts them before sending.
QJsonObject ok(const QJsonValue& result) {
    return QJsonObject{{QStringLiteral("code"), 0},
                       {QStringLiteral("message"), QStringLiteral("ok")},
                       {QStringLiteral("result"), result}};
}

// Refusals repeat the HTTP status as their code and go out as plain JSON, not encrypted.
HttpResponse refusal(int status, const QString& message) {
    return HttpResponse::json(QJsonObject{{QStringLiteral("code"), status}, {QStringLiteral("message"), message}},
                              status);
}

QString onOff(bool on) {
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

}  // namespace

IotCloudService::IotCloudService(SessionRegistry* sessions, QObject* parent) : QObject(parent), sessions_(sessions) {}

void IotCloudService::setAccounts(const QList<CloudAccount>& accounts) {
    accounts_ = accounts;
}

// The pointer points into accounts_, so it is valid only until setAccounts replaces the list.
const CloudAccount* IotCloudService::account(const QString& userId) const {
    for (const CloudAccount& a : accounts_)
        if (a.userId == userId) return &a;
    return nullptr;
}

// Returns the first copy found, in account order.
CloudCamera* IotCloudService::camera(const QString& did) {
    for (CloudAccount& a : accounts_)
        for (CloudCamera& c : a.cameras)
            if (c.did == did) return &c;
    return nullptr;
}

CloudCamera* IotCloudService::camera(const QString& userId, const QString& did) {
    for (CloudAccount& a : accounts_) {
        if (a.userId != userId) continue;
        for (CloudCamera& c : a.cameras)
            if (c.did == did) return &c;
    }
    return nullptr;
}

// Changes every copy with this device id across accounts; returns false only when no account lists
// it.
bool IotCloudService::setOnline(const QString& did, bool online) {
    bool found = false;
    for (CloudAccount& a : accounts_)
        for (CloudCamera& c : a.cameras)
            if (c.did == did) {
                c.online = online;
                found = true;
            }
    return found;
}

bool IotCloudService::setListed(const QString& did, bool listed) {
    bool found = false;
    for (CloudAccount& a : accounts_)
        for (CloudCamera& c : a.cameras)
            if (c.did == did) {
                c.listed = listed;
                found = true;
            }
    return found;
}

bool IotCloudService::setPincode(const QString& did, const QString& pincode) {
    bool found = false;
    for (CloudAccount& a : accounts_)
        for (CloudCamera& c : a.cameras)
            if (c.did == did) {
                c.pincode = pincode;
                found = true;
            }
    return found;
}

bool IotCloudService::setAsleep(const QString& did, bool asleep) {
    bool found = false;
    for (CloudAccount& a : accounts_)
        for (CloudCamera& c : a.cameras)
            if (c.did == did) {
                c.asleep = asleep;
                found = true;
            }
    // Emitted once per call when any copy matched, even if the camera was already in that state.
    if (found) emit powerChanged(did, asleep);
    return found;
}

// A count of 3 faults the next three replies to that path, and then normal replies resume. A count
// below 1, including the default -1, is never counted down, so the fault stays until it is set to
// None.
void IotCloudService::setReplyFault(const QString& commandPath, ReplyFault fault, int count) {
    if (fault == ReplyFault::None)
        faults_.remove(commandPath);
    else
        faults_.insert(commandPath, Fault{fault, count});
}

void IotCloudService::registerRoutes(HttpRouter& router, const QString& iotHost) {
    auto handler = [this](const HttpRequest& request, const HttpResponder&) { return handle(request); };
    router.routePrefix(iotHost, kApiPrefix + QLatin1Char('/'), handler);
    // The second route takes any region subdomain of the same host.
    router.routePrefix(QStringLiteral("*.") + iotHost, kApiPrefix + QLatin1Char('/'), handler);
}

HttpResponse IotCloudService::handle(const HttpRequest& request) {
    if (request.method != "POST") return refusal(405, QStringLiteral("method not allowed"));
    const QMap<QString, QString> cookies = request.cookies();
    const SessionRegistry::Session* session =
        sessions_->find(cookies.value(QStringLiteral("userId")), cookies.value(QStringLiteral("serviceToken")));
    // Without a matching session nothing can be decrypted, since the session's ssecurity is the
    // key.
    if (!session) return refusal(401, QStringLiteral("invalid session"));

    // The signature covers the decoded path: "/home/rpc/" and the device id
    // as it is, whatever escaping the address needed.
    const QString command = request.path.mid(kApiPrefix.size());
    const QString& signedPath = command;
    const CloudEnvelope::Decoded decoded = CloudEnvelope::decodeRequest(
        request.formItems(), signedPath, session->ssecurity, QDateTime::currentMSecsSinceEpoch());
    if (decoded.verdict != CloudEnvelope::Verdict::Ok) {
        std::fprintf(stderr, "iot: refused %s: %s\n", qUtf8Printable(command), qUtf8Printable(decoded.detail));
        return refusal(403, decoded.detail);
    }

    // Fault injection by command path (the RPC path counts as "/home/rpc").
    const QString faultKey = command.startsWith(QLatin1String("/home/rpc/")) ? QStringLiteral("/home/rpc") : command;
    auto fault = faults_.find(faultKey);
    if (fault != faults_.end()) {
        // The kind is copied first because erasing the entry on its last use invalidates the
        // iterator.
        const ReplyFault kind = fault->fault;
        // With 3 remaining, the count goes 2, then 1, then 0, which erases the entry, so the third
        // faulted reply is the last.
        if (fault->remaining > 0 && --fault->remaining == 0) faults_.erase(fault);
        QByteArray body;
        switch (kind) {
            // This body is base64 of fixed bytes and is not encrypted under the request's nonce.
            case ReplyFault::GarbageCipher: body = QByteArray("\x13\x37not-a-reply\xff").toBase64(); break;
            case ReplyFault::NonObject:
                // Correctly encrypted, but the plain text is a JSON array rather than an object.
                body = CloudEnvelope::encodeRawReply("[1,2,3]", decoded.nonce, session->ssecurity);
                break;
            case ReplyFault::CodeError:
                // A correctly encrypted object whose code is non-zero.
                body = CloudEnvelope::encodeReply(
                    QJsonObject{{QStringLiteral("code"), -3}, {QStringLiteral("message"), QStringLiteral("busy")}},
                    decoded.nonce, session->ssecurity);
                break;
            case ReplyFault::None: break;
        }
        // Fault replies skip answer, so a faulted RPC changes no camera state.
        return HttpResponse(200, body, "text/plain");
    }

    const QJsonObject reply = answer(session->userId, command, decoded.params);
    // An empty object from answer means no command matched.
    if (reply.isEmpty()) return refusal(404, QStringLiteral("unknown command"));
    return HttpResponse(200, CloudEnvelope::encodeReply(reply, decoded.nonce, session->ssecurity), "text/plain");
}

QJsonObject IotCloudService::answer(const QString& userId, const QString& command, const QJsonObject& params) {
    // An unknown userId gets this empty account, so its room and device lists come back empty
    // instead of being refused.
    static const CloudAccount kNoAccount;
    const CloudAccount* a = account(userId);
    if (!a) a = &kNoAccount;
    if (command == QLatin1String("/homeroom/getroom")) return roomList(*a);
    if (command == QLatin1String("/home/device_list")) return deviceList(*a);
    if (command == QLatin1String("/device/devicepass")) return devicePass(userId, params);
    if (command.startsWith(QLatin1String("/home/rpc/")))
        return rpc(userId, command.mid(int(qstrlen("/home/rpc/"))), params);
    if (command.startsWith(QLatin1String("/v2/nesk/")))
        return neskRequest(userId, command.mid(int(qstrlen("/v2/nesk/"))), params);
    return {};
}

QJsonObject IotCloudService::roomList(const CloudAccount& account) const {
    QJsonArray rooms;
    for (const CloudRoom& r : account.rooms) {
        rooms.append(QJsonObject{{QStringLiteral("id"), r.id},
                                 {QStringLiteral("name"), r.name},
                                 {QStringLiteral("parentid"), r.parentId},
                                 {QStringLiteral("shareflag"), r.shareFlag},
                                 {QStringLiteral("icon"), r.icon},
                                 {QStringLiteral("bssid"), r.bssid},
                                 {QStringLiteral("desc"), r.desc},
                                 {QStringLiteral("dids"), QJsonArray::fromStringList(r.dids)}});
    }
    return ok(rooms);
}

// Cameras taken off the list are skipped. The extra and owner blocks can be left out per camera,
// and isSetPincode is 1 only when a pin code is set.
QJsonObject IotCloudService::deviceList(const CloudAccount& account) const {
    QJsonArray list;
    for (const CloudCamera& c : account.cameras) {
        if (!c.listed) continue;
        QJsonObject d{{QStringLiteral("did"), c.did},
                      {QStringLiteral("model"), c.model},
                      {QStringLiteral("name"), c.name},
                      {QStringLiteral("isOnline"), c.online},
                      {QStringLiteral("ssid"), c.ssid},
                      {QStringLiteral("shareFlag"), c.shareFlag},
                      {QStringLiteral("adminFlag"), c.adminFlag},
                      {QStringLiteral("permitLevel"), c.permitLevel}};
        if (c.withExtra)
            d.insert(QStringLiteral("extra"),
                     QJsonObject{{QStringLiteral("fw_version"), c.fwVersion},
                                 {QStringLiteral("isSetPincode"), c.pincode.isEmpty() ? 0 : 1}});
        if (c.withOwner)
            d.insert(QStringLiteral("owner"), QJsonObject{{QStringLiteral("nickname"), c.ownerNickname},
                                                          {QStringLiteral("userid"), c.ownerUserId},
                                                          {QStringLiteral("icon"), c.ownerIcon}});
        list.append(d);
    }
    return ok(QJsonObject{{QStringLiteral("list"), list}});
}

QJsonObject IotCloudService::devicePass(const QString& userId, const QJsonObject& params) {
    // Looks only in the caller's own account, so another account's device gives ret -2.
    const CloudCamera* c = camera(userId, params.value(QLatin1String("did")).toString());
    // Errors go back as a successful envelope with a non-zero ret, not as an HTTP refusal.
    auto ret = [](int code) { return ok(QJsonObject{{QStringLiteral("ret"), code}}); };
    if (!c) return ret(-2);
    // The checks run in this order, so an offline camera with a pin code reports -90, not -20009.
    if (!c->online) return ret(-90);
    if (c->asleep) return ret(-64);
    // A camera with an empty pin code accepts any pincode parameter, or none.
    if (!c->pincode.isEmpty() && params.value(QLatin1String("pincode")).toString() != c->pincode) return ret(-20009);

    QJsonObject result{
        {QStringLiteral("ret"), 0}, {QStringLiteral("p2p_id"), c->p2pId}, {QStringLiteral("password"), c->password}};
    const QByteArray toSign = params.value(QLatin1String("toSignAppData")).toString().toLatin1();
    // Stream key material is added only for encrypted cameras, when toSignAppData is exactly 64
    // characters and both callbacks are set. Otherwise the reply holds only the P2P credentials.
    if (c->encrypted && toSign.size() == 64 && keys_.signAppData && keys_.devicePublicKeyHex) {
        result.insert(QStringLiteral("signForAppData"), QString::fromLatin1(keys_.signAppData(toSign)));
        result.insert(QStringLiteral("p2p_dev_public_key"), QString::fromLatin1(keys_.devicePublicKeyHex(c->did)));
    }
    return ok(result);
}

QJsonObject IotCloudService::rpc(const QString& userId, const QString& did, const QJsonObject& params) {
    // Looks only in the caller's account. State changes go through setAsleep by device id, so
    // every copy of the camera changes.
    CloudCamera* c = camera(userId, did);
    const QJsonValue id = params.value(QLatin1String("id"));
    const QString method = params.value(QLatin1String("method")).toString();
    const QJsonArray args = params.value(QLatin1String("params")).toArray();
    // Every reply from this method, error or not, echoes the request's id.
    auto reply = [&id](const QJsonValue& result) {
        return QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("id"), id}, {QStringLiteral("result"), result}};
    };
    if (!c)
        return QJsonObject{{QStringLiteral("code"), -2},
                           {QStringLiteral("id"), id},
                           {QStringLiteral("message"), QStringLiteral("no such device")}};
    // An asleep but online camera still answers, so it can be woken.
    if (!c->online)
        return QJsonObject{{QStringLiteral("code"), -3},
                           {QStringLiteral("id"), id},
                           {QStringLiteral("message"), QStringLiteral("device offline")}};

    // First dialect: get_prop / set_power ["on"|"off"].
    if (method == QLatin1String("get_prop")) {
        // Nine fixed values; only the sixth follows the camera, and it is on when the camera is
        // awake.
        return reply(QJsonArray{onOff(true), QStringLiteral("off"), onOff(false), onOff(true), QStringLiteral("0"),
                                onOff(!c->asleep), onOff(false), QStringLiteral("0"), QStringLiteral("0")});
    }
    if (method == QLatin1String("set_power") && args.size() == 1) {
        // Any value other than "on", including a missing or non-string one, puts the camera to
        // sleep.
        setAsleep(did, args.at(0).toString() != QLatin1String("on"));
        return reply(QJsonArray{QStringLiteral("ok")});
    }
    // Second dialect: get_devicestatus / set_sysstatus ["sleep"|"normal"].
    if (method == QLatin1String("get_devicestatus")) {
        return reply(QJsonArray{QJsonObject{{QStringLiteral("sdcard"), 0}},
                                QJsonObject{{QStringLiteral("sysstatus"),
                                             c->asleep ? QStringLiteral("sleep") : QStringLiteral("normal")}}});
    }
    if (method == QLatin1String("set_sysstatus") && args.size() == 1) {
        // Only "sleep" puts the camera to sleep; any other value wakes it.
        setAsleep(did, args.at(0).toString() == QLatin1String("sleep"));
        return reply(QJsonArray{QStringLiteral("ok")});
    }
    // Gateway dialect: get_camera_list / set_power [MAC, 0|1].
    if (method == QLatin1String("get_camera_list")) {
        return reply(
            QJsonArray{QJsonObject{{QStringLiteral("mac"), c->mac}, {QStringLiteral("power"), c->asleep ? 0 : 1}}});
    }
    // The argument count tells this dialect's set_power apart from the first one.
    if (method == QLatin1String("set_power") && args.size() == 2) {
        // A wrong MAC still gets code 0, with an "unknown mac" result, and changes nothing.
        if (args.at(0).toString() != c->mac)
            return QJsonObject{{QStringLiteral("code"), 0},
                               {QStringLiteral("id"), id},
                               {QStringLiteral("result"), QJsonArray{QStringLiteral("unknown mac")}}};
        // Power 0 puts the camera to sleep; any other number wakes it.
        setAsleep(did, args.at(1).toInt() == 0);
        return reply(QJsonArray{QStringLiteral("OK")});
    }
    return QJsonObject{{QStringLiteral("code"), -1},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("message"), QStringLiteral("unknown method")}};
}

QJsonObject IotCloudService::neskRequest(const QString& userId, const QString& method, const QJsonObject& params) {
    // A non-zero code set by setNeskRpcCode refuses every NESK method before the method name is
    // checked.
    if (neskRpcCode_ != 0)
        return QJsonObject{{QStringLiteral("code"), neskRpcCode_},
                           {QStringLiteral("message"), QStringLiteral("refused")}};
    if (method != QLatin1String("connect_ticket"))
        return QJsonObject{{QStringLiteral("code"), -1}, {QStringLiteral("message"), QStringLiteral("unknown method")}};
    // A connect ticket: the camera's P2P id and the cloud's signature over
    // the device id and the library's nonce, which the camera checks.
    const QString did = params.value(QLatin1String("did")).toString();
    const QString nonce = params.value(QLatin1String("nonce")).toString();
    const CloudCamera* c = camera(userId, did);
    // These failures are still non-empty objects, so handle sends them encrypted with status 200.
    if (!c) return QJsonObject{{QStringLiteral("code"), -2}, {QStringLiteral("message"), QStringLiteral("no device")}};
    if (nonce.isEmpty() || !keys_.signAppData)
        return QJsonObject{{QStringLiteral("code"), -3}, {QStringLiteral("message"), QStringLiteral("no nonce")}};
    // Signs with the same callback as devicePass.
    const QByteArray ticket = keys_.signAppData(NeskFleet::ticketText(did, nonce).toUtf8());
    return ok(
        QJsonObject{{QStringLiteral("p2p_id"), c->p2pId}, {QStringLiteral("ticket"), QString::fromLatin1(ticket)}});
}

}  // namespace sim
