#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace sim {

struct SimAccount {
    QString userId;
    QString nickname;
    QString login;
    QString password;  // secret: never logged
    QJsonObject raw;   // the whole entry, for keys read by other parts of the sim
};

struct SimRoom {
    QString id;
    QString name;
    QString account;  // user id of the owner
    QJsonObject raw;
};

struct SimCamera {
    QString did;
    QString account;  // user id whose device list holds the camera
    QString room;     // room id, empty for none
    QString model;
    QString name;
    QString fwVersion;  // "3.5.1_0123"
    bool shared = false;
    QString ownerUserId;  // the sharing account of a shared camera
    QString ownerNickname;
    QString pinCode;  // secret: never logged; empty when the camera has none
    bool online = true;
    bool asleep = false;
    QString p2pId;
    QString p2pPassword;  // secret: never logged
    QJsonObject raw;
};

// What the simulator pretends exists: accounts, rooms, cameras, the model
// profiles and the country list. Loaded from a JSON file (see the sim's
// README for the format) and checked as a whole; the cloud, the
// configuration host and the cameras all read from it.
class SimCatalogue {
public:
    // The catalogue compiled into the simulator.
    static constexpr const char* kBuiltInPath = ":/sim/catalogue.json";

    // generatedCameras above 0: the file's cameras give way to that many
    // generated ones (see generateCameras).
    bool load(const QString& path, QString* error, int generatedCameras = 0);
    bool parse(const QByteArray& json, QString* error);

    const QList<SimAccount>& accounts() const { return accounts_; }
    const QList<SimRoom>& rooms() const { return rooms_; }
    const QList<SimCamera>& cameras() const { return cameras_; }
    // Model profile objects as the device profile document lists them.
    const QList<QJsonObject>& models() const { return models_; }
    // Country groups as the country document's "data" holds them.
    const QJsonObject& countries() const { return countries_; }

    const SimAccount* account(const QString& userId) const;
    const SimCamera* camera(const QString& did) const;
    SimCamera* camera(const QString& did);
    const QJsonObject* modelProfile(const QString& model) const;
    // The first camera of the first account (the demo's) that asks for a pin
    // code, or null.
    const SimCamera* demoPinCamera() const;

private:
    QList<SimAccount> accounts_;
    QList<SimRoom> rooms_;
    QList<SimCamera> cameras_;
    QList<QJsonObject> models_;
    QJsonObject countries_;
};

}  // namespace sim
