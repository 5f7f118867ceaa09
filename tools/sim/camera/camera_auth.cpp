/*
 * Checks the account and password a client opens its AV channel with and, on an encrypted camera,
 * derives the stream key. The account string is read as JSON when it parses to an object;
 * otherwise it is taken as a plain name. The name is checked first, then the key fields, and the
 * password last.
 */
#include "camera_auth.h"

#include <sodium.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "iotc/iotc_api.h"
#include "sim_keys.h"

namespace simcam {

namespace {

const char kAccountName[] = "admin";

bool sameText(const std::string& a, const std::string& b) {
    // Compared in constant time so the check does not leak through timing.
    if (a.size() != b.size()) return false;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

AuthResult checkAccount(const std::string& account, const std::string& password, const std::string& expectedPassword,
                        bool encrypted, const SimKeys& keys, const QByteArray& deviceSecretKey) {
    AuthResult r;
    QJsonParseError parseError;
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(account.data(), static_cast<int>(account.size())), &parseError);
    const bool isJson = parseError.error == QJsonParseError::NoError && doc.isObject();
    const QJsonObject json = doc.object();
    const QString name = isJson ? json.value(QStringLiteral("account")).toString()
                                : QString::fromLatin1(account.data(), static_cast<int>(account.size()));

    // The name comes from the "account" field of a JSON object, or else is the whole string; e.g.
    // {"account":"admin"} and admin both pass here.
    if (name != QLatin1String(kAccountName)) {
        r.code = ULO_AV_ERR_AUTH_REFUSED;
        return r;
    }
    if (encrypted) {
        const QString publicKeyHex = json.value(QStringLiteral("public_key")).toString();
        const QString sign = json.value(QStringLiteral("sign")).toString();
        const QByteArray clientPublic = QByteArray::fromHex(publicKeyHex.toLatin1());
        // Every one of these refuses with the same code: a plain account, a public key that is not
        // 64 hex digits or does not decode to the box key size, a signature that fails
        // verification, or a device secret key of the wrong size.
        if (!isJson || publicKeyHex.size() != 64 || clientPublic.size() != crypto_box_PUBLICKEYBYTES ||
            !keys.verifySignForAppData(publicKeyHex, sign) || deviceSecretKey.size() != crypto_box_SECRETKEYBYTES) {
            r.code = ULO_AV_ERR_AUTH_REFUSED;
            return r;
        }
        if (crypto_box_beforenm(r.key.data(), reinterpret_cast<const unsigned char*>(clientPublic.constData()),
                                reinterpret_cast<const unsigned char*>(deviceSecretKey.constData())) != 0) {
            r.code = ULO_AV_ERR_AUTH_REFUSED;
            return r;
        }
        r.haveKey = true;
    }
    if (!sameText(password, expectedPassword)) {
        // A wrong password throws away any key already agreed, so a refusal is never returned with
        // haveKey set.
        r = AuthResult{};
        r.code = ULO_AV_ERR_WRONG_PASSWORD;
    }
    return r;
}

}  // namespace simcam
