/*
 * Turns the update service's JSON body into an UpdateReply. parse reads LatestVersion and
 * MirrorList, cutToThree trims the version to three parts, and policyOf chooses how insistently to
 * offer it, falling back on a comparison with the running version.
 */
#include "app/window/update_reply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

bool UpdateReply::parse(const QByteArray& body, const QVersionNumber& local, UpdateReply* out) {
    // Bytes that are not a JSON object give an empty object, so every lookup below comes back
    // empty and parse returns false.
    const QJsonObject doc = QJsonDocument::fromJson(body).object();
    const QJsonObject latest = doc.value(QLatin1String("LatestVersion")).toObject();
    const QJsonArray mirrors = doc.value(QLatin1String("MirrorList")).toArray();
    const QVersionNumber version = cutToThree(latest.value(QLatin1String("version")).toString());
    const QString filename = latest.value(QLatin1String("filename")).toString();
    // All three are checked before any write, so *out is left as it was on failure.
    if (version.isNull() || mirrors.isEmpty() || filename.isEmpty()) return false;
    out->version = version;
    // Only the first mirror is used, and it is joined to the file name with nothing between them.
    out->url = mirrors.at(0).toString() + filename;
    out->policy = policyOf(latest, version, local);
    return true;
}

QVersionNumber UpdateReply::cutToThree(const QString& text) {
    const QVersionNumber full = QVersionNumber::fromString(text.trimmed());
    if (full.segmentCount() <= 3) return full;
    return QVersionNumber(full.segments().mid(0, 3));
}

int UpdateReply::policyOf(const QJsonObject& latest, const QVersionNumber& version, const QVersionNumber& local) {
    const QJsonValue given = latest.value(QLatin1String("policy"));
    // Accepts the policy as a number or a numeric string. A missing or non-number value becomes
    // -1, which is out of range.
    const int value = given.isString() ? given.toString().toInt() : given.toInt(-1);
    if (!given.isUndefined() && value >= kNoPrompt && value <= kPromptAtStart) return value;
    // Compares only the major and minor parts. Remote 2.1.0 against local 2.0.5 gives
    // kPromptAtStart, and remote 2.0.7 against local 2.0.5 gives kPromptInMenu.
    if (version.majorVersion() != local.majorVersion() || version.minorVersion() != local.minorVersion())
        return kPromptAtStart;
    return kPromptInMenu;
}
