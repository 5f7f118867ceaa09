#include "window_test_support.h"

#include "utils/app_info_store.h"
#include "utils/client_config.h"
#include "utils/deployment.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

WindowTestEnv::WindowTestEnv() {
    AppInfoStore::instance().load(dir.path(), dir.path());
    ClientConfig::instance().resetForTest();
    ClientConfig::instance().settings().language = 0;
    // Whatever a test starts by accident stays on this machine: every web
    // request goes to a loopback port where nothing listens.
    Deployment::instance().proxy = QStringLiteral("http://127.0.0.1:9");
    Deployment::instance().apply();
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

void saveShot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("ULO_WINDOW_SHOTS");
    if (dir.isEmpty() || !widget) return;
    QCoreApplication::processEvents();
    widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}
