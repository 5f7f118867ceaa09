#include "window_test_support.h"

#include "utils/app_info_store.h"
#include "utils/client_config.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

TestCameras::~TestCameras() = default;

ReVovovaClient* TestCameras::add(const QString& did, const QString& room, bool shared, bool online) {
    VyotCameraStat record;
    record.model = QStringLiteral("corvani.camera.v3");
    record.name = QStringLiteral("Camera ") + did;
    record.did = did;
    record.isOnline = online;
    record.fwVersion = QStringLiteral("3.4.2_0088");
    record.shareFlag = shared ? 1 : 0;
    owned_.push_back(std::make_unique<ReVovovaClient>(record));
    ReVovovaClient* c = owned_.back().get();
    c->setRoom(room, QString());
    list_ << c;
    return c;
}

QList<ReVovovaClient*> TestCameras::list() const {
    return list_;
}

void TestCameras::drop(ReVovovaClient* client) {
    list_.removeAll(client);
}

WindowTestEnv::WindowTestEnv() {
    AppInfoStore::instance().load(dir.path(), dir.path());
    ClientConfig::instance().resetForTest();
    ClientConfig::instance().settings().language = 0;
}

RoomList makeRooms(const QList<QPair<QString, QString>>& rooms) {
    QJsonArray array;
    for (const auto& r : rooms)
        array.append(QJsonObject{{QStringLiteral("id"), r.first}, {QStringLiteral("name"), r.second}});
    RoomList list;
    list.fromJson(QJsonObject{{QStringLiteral("result"), array}});
    return list;
}

void flushDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
