/*
 * Serves a signed statistics endpoint. The route registered by addRoutes passes each request to
 * handle, which checks the required query items, the application id and key, and an MD5 signature
 * from signatureOf. It then hex-decodes stat_value and decrypts it with decrypt, using a key from
 * keyFor. The decrypted JSON must hold exactly one event; that event is merged with request fields
 * and appended to a bounded list, which events() returns oldest first. Every refusal goes through
 * reject, which counts it in rejected_ and logs the reason.
 */
#include "sim/stats/stats_service.h"

#include "sim/sim_log.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMap>

#include <openssl/evp.h>

#include <memory>

namespace sim {

void StatsService::addRoutes(HttpRouter& router) {
    // The lambda captures this, so the service must outlive any use of the route; the responder
    // argument is ignored.
    router.route(host_, QLatin1String(kPath),
                 [this](const HttpRequest& request, const HttpResponder&) { return handle(request); });
}

QJsonArray StatsService::events() const {
    QJsonArray out;
    // Copies the kept events in list order, so index 0 is the oldest still kept.
    for (const QJsonObject& event : events_) out.append(event);
    return out;
}

QString StatsService::signatureOf(const QueryItems& items, const QString& salt) {
    QMap<QString, QString> sorted;
    // Every item except sign goes into a map ordered by key, and a repeated key keeps only its
    // last value.
    for (const auto& item : items)
        if (item.first != QLatin1String("sign")) sorted.insert(item.first, item.second);
    QString text;
    // Keys and values are joined with no separator. For example, items b=1, a=2, sign=x with salt
    // S hash the text a2b1S, and the digest comes back as 32 lower-case hex digits.
    for (auto it = sorted.constBegin(); it != sorted.constEnd(); ++it) text += it.key() + it.value();
    text += salt;
    return QString::fromLatin1(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).toHex());
}

QByteArray StatsService::keyFor(const QString& appId, const QString& appKey, const QString& deviceId) {
    const QString seed = QStringLiteral("seed:%1-%2-%3").arg(appId, appKey, deviceId);
    // The key is the first 16 of the 32 hex digits of the MD5, upper-cased. Those 16 ASCII
    // characters are used directly as the 16 key bytes AES-128 needs.
    return QCryptographicHash::hash(seed.toLatin1(), QCryptographicHash::Md5).toHex().left(16).toUpper();
}

bool StatsService::decrypt(const QByteArray& cipher, const QByteArray& key, QByteArray* plain) {
    // ECB works on whole 16-byte blocks, so an empty cipher or one of, say, 30 bytes is refused
    // before OpenSSL is touched.
    if (key.size() != 16 || cipher.isEmpty() || cipher.size() % 16 != 0) return false;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx) return false;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()), nullptr) != 1)
        return false;
    // One extra block of room covers the most that the update and final calls can write together.
    QByteArray out(cipher.size() + 16, '\0');
    int produced = 0;
    if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &produced,
                          reinterpret_cast<const unsigned char*>(cipher.constData()), cipher.size()) != 1)
        return false;
    int tail = 0;
    // Padding is left at OpenSSL's default, so this call checks and strips the block padding, and
    // a wrong key usually fails here. For a 32-byte cipher whose last plain byte is 5, update
    // writes 16 bytes and final writes 11, giving 27.
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + produced, &tail) != 1)
        return false;
    out.resize(produced + tail);
    *plain = out;
    return true;
}

HttpResponse StatsService::reject(const QString& why) {
    // Only refusals after the method check pass through here; a non-GET request gets 405 and is
    // not counted in rejected_.
    ++rejected_;
    logLine(QStringLiteral("statistics event refused: ") + why);
    return HttpResponse::error(403, why);
}

HttpResponse StatsService::handle(const HttpRequest& request) {
    if (request.method != "GET") return HttpResponse::error(405);
    static const char* const kRequired[] = {"app_id",      "app_key",   "channel",    "vystatv", "version",
                                            "sdk_version", "device_id", "stat_value", "sign"};
    // Names are checked in the listed order, so the first absent one is the one reported.
    for (const char* name : kRequired)
        if (!request.hasQueryItem(QLatin1String(name))) return reject(QStringLiteral("missing ") + QLatin1String(name));
    if (request.queryItem(QStringLiteral("app_id")) != appId_ ||
        request.queryItem(QStringLiteral("app_key")) != appKey_)
        return reject(QStringLiteral("unknown application"));
    // The sign item is compared with a signature over all the other query items, including any
    // outside the required list.
    if (request.queryItem(QStringLiteral("sign")) != signatureOf(request.queryItems, salt_))
        return reject(QStringLiteral("bad signature"));

    const QString deviceId = request.queryItem(QStringLiteral("device_id"));
    const QByteArray hex = request.queryItem(QStringLiteral("stat_value")).toLatin1();
    const QByteArray cipher = QByteArray::fromHex(hex);
    // fromHex skips characters it cannot read, so a round trip through toHex refuses anything that
    // is not exactly lower-case hex: "AB" comes back as "ab" and is refused.
    if (cipher.toHex() != hex) return reject(QStringLiteral("stat_value is not lower-case hexadecimal"));
    QByteArray plain;
    // The key combines the configured id and key with the device_id the request claims.
    if (!decrypt(cipher, keyFor(appId_, appKey_, deviceId), &plain))
        return reject(QStringLiteral("stat_value does not decrypt"));

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(plain, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return reject(QStringLiteral("payload is not a one-entry array"));
    const QJsonObject entry = document.array().at(0).toObject();
    const QJsonArray content = entry.value(QLatin1String("content")).toArray();
    // at(0) on an empty array yields an undefined value whose object is empty, so these reads
    // never fail, and the size checks below catch the missing pieces.
    const QJsonArray values = content.at(0).toObject().value(QLatin1String("values")).toArray();
    const QJsonObject value = values.at(0).toObject();
    if (content.size() != 1 || values.size() != 1 || !value.contains(QLatin1String("key")))
        return reject(QStringLiteral("payload has no event"));

    QJsonObject event = value;
    // The event keeps every member of the value object and adds the category and the entry's
    // timestamps. The query items written next replace any members with the same name.
    event.insert(QStringLiteral("category"), content.at(0).toObject().value(QLatin1String("category")));
    event.insert(QStringLiteral("startTS"), entry.value(QLatin1String("startTS")));
    event.insert(QStringLiteral("endTS"), entry.value(QLatin1String("endTS")));
    for (const char* name : {"version", "device_id", "channel", "sdk_version", "vystatv"})
        event.insert(QLatin1String(name), request.queryItem(QLatin1String(name)));
    events_.append(event);
    while (events_.size() > kMaxEvents) events_.removeFirst();
    logLine(QStringLiteral("statistics event %1 (%2) = %3")
                .arg(value.value(QLatin1String("key")).toString(), value.value(QLatin1String("type")).toString())
                .arg(value.value(QLatin1String("value")).toVariant().toLongLong()));
    // Success is a JSON body with code 0.
    return HttpResponse::json(QJsonObject{{QStringLiteral("code"), 0}});
}

}  // namespace sim
