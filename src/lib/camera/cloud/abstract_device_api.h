#pragma once

#include "camera/cloud/cam_prop_set.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

class ULOHttpRequester;

// A camera's property and power calls, made as RPC requests through the IoT
// cloud's per-device endpoint "/home/rpc/<did>". The operations block the
// calling thread until the cloud answers; they return 0 on success, a
// non-zero request result code unchanged, or a code of the variant.
class AbstractDeviceAPI : public QObject {
    Q_OBJECT
public:
    AbstractDeviceAPI(const QString& did, QObject* parent);
    ~AbstractDeviceAPI() override;

    virtual int getProperties(CamPropSet* out) = 0;
    virtual int wakeUp() = 0;
    virtual int sleep() = 0;
    // The RPC method with which the variant reads properties.
    virtual QString propertyMethod() const = 0;

    QString did() const { return did_; }
    QString rpcUrl() const { return rpc_url_; }
    QString rpcPath() const { return rpc_path_; }
    ULOHttpRequester* requester() const { return requester_; }

    // The process-wide request counter: its value as decimal text, then
    // incremented.
    static QString nextId();

    // {"id":id,"method":method,"params":params} as compact JSON.
    static QByteArray rpcBody(const QJsonValue& id, const QString& method, const QJsonArray& params);
    // "on" → 1, "off" → 2, anything else → 0 (exact comparison).
    static qint32 onOffState(const QString& text);

protected:
    // {"id":did,"method":propertyMethod(),"params":[]}.
    int rpc(QJsonObject* reply);
    // {"id":did,"method":method,"params":[param]}.
    int rpc(const QString& method, const QString& param, QJsonObject* reply);
    // Posts a body to the device's RPC address, signed over its RPC path.
    int post(const QByteArray& body, QJsonObject* reply);

    QString did_;
    QString api_base_;
    QString rpc_url_;
    QString rpc_path_;
    ULOHttpRequester* requester_;
};
