/*
 * Reads the guide manifest's JSON into records. The bytes are parsed once, and each entry of the
 * top-level "guides" array becomes one record, appended in order. Fields are read by name with
 * Qt's converters, so a missing or mistyped field leaves zero or an empty string rather than
 * failing.
 */
#include "app/window/guide_manifest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

bool GuideManifest::parse(const QByteArray& bytes, QList<GuideRecord>* records) {
    records->clear();
    if (bytes.isEmpty()) return false;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    // Invalid JSON yields a null document, which counts as empty here, so it returns false.
    if (doc.isEmpty()) return false;
    // A document that is an array, or has no "guides", gives an empty array: no records, but still
    // true.
    for (const QJsonValue& v : doc.object().value(QLatin1String("guides")).toArray()) {
        const QJsonObject g = v.toObject();
        GuideRecord s;
        s.id = g.value(QLatin1String("id")).toInt();
        s.geometry = QRect(g.value(QLatin1String("x")).toInt(), g.value(QLatin1String("y")).toInt(),
                           g.value(QLatin1String("width")).toInt(), g.value(QLatin1String("height")).toInt());
        s.title = g.value(QLatin1String("title")).toString();
        s.titleStyle = g.value(QLatin1String("titleStyle")).toString();
        s.content = g.value(QLatin1String("content")).toString();
        s.contentStyle = g.value(QLatin1String("contentStyle")).toString();
        s.background = g.value(QLatin1String("background")).toString();
        s.placement = g.value(QLatin1String("placement")).toInt();
        s.placementTarget = g.value(QLatin1String("placementTarget")).toString();
        s.targetOffset = QPoint(g.value(QLatin1String("placementTargetOffsetX")).toInt(),
                                g.value(QLatin1String("placementTargetOffsetY")).toInt());
        // The policy sits one level down, as {"closePolicy": {"policy": n}}.
        s.closePolicy = g.value(QLatin1String("closePolicy")).toObject().value(QLatin1String("policy")).toInt();
        records->append(s);
    }
    return true;
}
