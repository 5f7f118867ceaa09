#pragma once

#include "sim/http/http_router.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace sim {

// The update host: "GET /updates/vy-updateV6.php" answers the newest version
// with its mirror list. What it offers is set through the control command
// "update"; by default it offers the version the client itself carries, so a
// demo is not interrupted by a prompt.
class UpdateService {
public:
    static constexpr const char* kPath = "/updates/vy-updateV6.php";

    explicit UpdateService(const QString& host);

    void addRoutes(HttpRouter& router);

    // {"version","policy","filename","md5","filesize","mirrors":[...]}; missing
    // members keep their value. Returns false with a reason for bad values.
    bool configure(const QJsonObject& arguments, QString* why);
    QJsonObject offer() const;
    // The reply document the client parses.
    QJsonObject replyDocument() const;

private:
    QString host_;
    QString version_ = QStringLiteral("3.2.1");
    int policy_ = 1;
    QString filename_ = QStringLiteral("ULOCamera-3.2.1.tar.gz");
    QString md5_ = QStringLiteral("0123456789abcdef0123456789abcdef");
    QString filesize_ = QStringLiteral("52428800");
    QStringList mirrors_;
};

}  // namespace sim
