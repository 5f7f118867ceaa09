/*
 * Rewrites a catalogue so that its camera list holds count copies of the cameras that play at
 * once, taken in turn. The first account's user_id decides which cameras qualify. Each copy then
 * gets a did, a name and a P2P id derived from its index, and the result is serialised back
 * compactly.
 */
#include "sim/generated_cameras.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace sim {

namespace {

bool playsAtOnce(const QJsonObject& camera, const QString& account) {
    // "online" counts as true when absent; cameras that belong to another account, or are asleep,
    // shared or pin-protected, are left out.
    return camera.value(QLatin1String("account")).toString() == account &&
           camera.value(QLatin1String("online")).toBool(true) && !camera.value(QLatin1String("asleep")).toBool() &&
           !camera.value(QLatin1String("shared")).toBool() &&
           camera.value(QLatin1String("pin_code")).toString().isEmpty();
}

// The template's P2P id with its tail replaced by the number: the prefix
// that names the library stays, and the ids stay as long as the template's.
QString numberedId(const QString& id, int number) {
    // The number replaces all characters after the first four, at least one and at most eight. A
    // 12-character id keeps 4 characters and gets an 8-digit number, while a 6-character id keeps
    // 4 and gets 2 digits.
    const int digits = qMin(8, qMax(1, id.size() - 4));
    return id.left(id.size() - digits) + QStringLiteral("%1").arg(number, digits, 10, QLatin1Char('0'));
}

}  // namespace

bool generateCameras(QByteArray* catalogueJson, int count, QString* error) {
    QJsonParseError parseError{};
    QJsonObject root = QJsonDocument::fromJson(*catalogueJson, &parseError).object();
    if (parseError.error != QJsonParseError::NoError || root.isEmpty()) {
        *error = QStringLiteral("the catalogue is not a JSON object");
        return false;
    }
    const QString account =
        root.value(QLatin1String("accounts")).toArray().first().toObject().value(QLatin1String("user_id")).toString();
    QList<QJsonObject> templates;
    for (const QJsonValue& v : root.value(QLatin1String("cameras")).toArray())
        if (playsAtOnce(v.toObject(), account)) templates << v.toObject();
    if (templates.isEmpty()) {
        *error = QStringLiteral("the catalogue has no camera of its first account that plays at once");
        return false;
    }
    QJsonArray cameras;
    // A count of 0 or less leaves the catalogue with an empty camera list.
    for (int i = 0; i < count; ++i) {
        QJsonObject c = templates.at(i % templates.size());
        // The did is "30" followed by the zero-padded index, e.g. index 7 gives "3000000007".
        // Names count from 1, so the same camera is "Camera 008".
        c.insert(QStringLiteral("did"), QStringLiteral("30%1").arg(i, 8, 10, QLatin1Char('0')));
        c.insert(QStringLiteral("name"), QStringLiteral("Camera %1").arg(i + 1, 3, 10, QLatin1Char('0')));
        c.insert(QStringLiteral("p2p_id"), numberedId(c.value(QLatin1String("p2p_id")).toString(), i));
        cameras.append(c);
    }
    root.insert(QStringLiteral("cameras"), cameras);
    *catalogueJson = QJsonDocument(root).toJson(QJsonDocument::Compact);
    return true;
}

}  // namespace sim
