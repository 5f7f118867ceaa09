#pragma once

#include "sim/cloud/cloud_model.h"
#include "sim/cloud/session_registry.h"
#include "sim/http/http_request.h"
#include "sim/http/http_responder.h"
#include "sim/http/http_response.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>

#include <functional>

namespace sim {

class HttpRouter;

// The simulated IoT cloud API: checks every request's session cookies,
// signature and hash, decrypts it, answers the rooms, devices, device
// credentials and per-device RPC of the account, and encrypts the reply.
//
// Refusals (documented in tools/sim/README.md): no or unknown session
// cookies: 401 {"code":401,"message":"invalid session"}; a bad signature,
// hash, stale nonce or malformed form: 403 {"code":403,"message":...};
// an unknown command: 404. A refusal never carries an encrypted body.
class IotCloudService : public QObject {
    Q_OBJECT
public:
    // Key material of the stream key agreement, supplied by the simulator.
    struct KeyMaterial {
        // Cloud signature over the client's public key text ("toSignAppData").
        std::function<QByteArray(const QByteArray& toSignAppData)> signAppData;
        // The camera's Curve25519 public key, as hexadecimal text.
        std::function<QByteArray(const QString& did)> devicePublicKeyHex;
    };

    // How the next replies to a command path go wrong (tests and demos).
    enum class ReplyFault { None, GarbageCipher, NonObject, CodeError };

    explicit IotCloudService(SessionRegistry* sessions, QObject* parent = nullptr);

    // The accounts the cloud serves; a session sees its own account's list.
    void setAccounts(const QList<CloudAccount>& accounts);
    const CloudAccount* account(const QString& userId) const;
    void setKeyMaterial(KeyMaterial keys) { keys_ = std::move(keys); }

    // Serves "https://<iotHost>/app/..." and "https://<region>.<iotHost>/app/...".
    void registerRoutes(HttpRouter& router, const QString& iotHost);

    // The camera in any account (state such as online and asleep is kept in
    // every copy of a device).
    CloudCamera* camera(const QString& did);
    // The camera in one account's list.
    CloudCamera* camera(const QString& userId, const QString& did);
    bool setOnline(const QString& did, bool online);
    // Takes a camera off the account's device list, or puts it back.
    bool setListed(const QString& did, bool listed);
    bool setAsleep(const QString& did, bool asleep);
    // Sets the camera's pin code; empty takes it off.
    bool setPincode(const QString& did, const QString& pincode);
    void setReplyFault(const QString& commandPath, ReplyFault fault, int count = -1);
    // NESK library requests ("/v2/nesk/connect_ticket"): the code the cloud
    // answers (0 accepts and hands out a signed connect ticket).
    void setNeskRpcCode(int code) { neskRpcCode_ = code; }

    // The answer to a decoded command; public for the simulator's own tests.
    QJsonObject answer(const QString& userId, const QString& commandPath, const QJsonObject& params);

signals:
    // A camera's power changed through the RPC (sleep / wake).
    void powerChanged(const QString& did, bool asleep);

private:
    HttpResponse handle(const HttpRequest& request);
    QJsonObject roomList(const CloudAccount& account) const;
    QJsonObject deviceList(const CloudAccount& account) const;
    QJsonObject devicePass(const QString& userId, const QJsonObject& params);
    QJsonObject rpc(const QString& userId, const QString& did, const QJsonObject& params);
    QJsonObject neskRequest(const QString& userId, const QString& method, const QJsonObject& params);

    SessionRegistry* sessions_;
    QList<CloudAccount> accounts_;
    KeyMaterial keys_;
    struct Fault {
        ReplyFault fault = ReplyFault::None;
        int remaining = -1;  // -1: until cleared
    };
    QHash<QString, Fault> faults_;
    int neskRpcCode_ = 0;
};

}  // namespace sim
