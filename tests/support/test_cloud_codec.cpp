/*
 * Checks and builds the cloud request envelope for tests. decodeRequest() verifies a form body
 * step by step and returns the decrypted JSON, and encodeReply() encrypts a reply the same way.
 * Both take SHA-256 over the raw secret followed by the raw nonce as the RC4 key, and both discard
 * the first 1024 keystream bytes before use. Rc4 keeps its permutation and both indices between
 * crypt() calls, so one object yields a single continuous keystream.
 */
#include "support/test_cloud_codec.h"

#include <openssl/evp.h>

#include <utility>

namespace TestCodec {

// This is the standard RC4 key schedule, repeating the key cyclically over the 256 entries. j
// wraps mod 256 through its 8-bit type.
Rc4::Rc4(const QByteArray& key) {
    for (int k = 0; k < 256; ++k) s_[k] = std::uint8_t(k);
    std::uint8_t j = 0;
    for (int k = 0; k < 256; ++k) {
        j = std::uint8_t(j + s_[k] + std::uint8_t(key.at(k % key.size())));
        std::swap(s_[k], s_[j]);
    }
}

void Rc4::crypt(QByteArray& bytes) {
    for (char& c : bytes) {
        i_ = std::uint8_t(i_ + 1);
        j_ = std::uint8_t(j_ + s_[i_]);
        std::swap(s_[i_], s_[j_]);
        c = char(std::uint8_t(c) ^ s_[std::uint8_t(s_[i_] + s_[j_])]);
    }
}

// Advances the keystream by count bytes by encrypting zeros and discarding them.
void Rc4::skip(int count) {
    QByteArray zeros(count, '\0');
    crypt(zeros);
}

namespace {

QByteArray digest(const EVP_MD* md, const QByteArray& bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.constData(), size_t(bytes.size()), out, &length, md, nullptr);
    return QByteArray(reinterpret_cast<const char*>(out), int(length));
}

// Builds the text "POST&uri&name=value…&key", for example POST&/x&data=D&KEY for one field. The
// result is SHA-1 over that text, in base64.
QByteArray fieldHash(const QString& uri, const QList<std::pair<QByteArray, QByteArray>>& fields,
                     const QByteArray& keyBase64) {
    QByteArray text = "POST&" + uri.toUtf8();
    for (const auto& f : fields) text += "&" + f.first + "=" + f.second;
    text += "&" + keyBase64;
    return sha1(text).toBase64();
}

// Only letters, digits, - . _ ~ and % are allowed, so a base64 value with a raw +, / or = fails.
// Such values must arrive percent-encoded.
bool onlyUnreserved(const QByteArray& raw) {
    for (char c : raw) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '%';
        if (!plain) return false;
    }
    return true;
}

}  // namespace

QByteArray sha1(const QByteArray& bytes) {
    return digest(EVP_sha1(), bytes);
}

QByteArray sha256(const QByteArray& bytes) {
    return digest(EVP_sha256(), bytes);
}

QByteArray requestKey(const QByteArray& ssecurityRaw, const QByteArray& nonceRaw) {
    return sha256(ssecurityRaw + nonceRaw);
}

QMap<QString, QByteArray> parseForm(const QByteArray& body) {
    QMap<QString, QByteArray> form;
    for (const QByteArray& pair : body.split('&')) {
        const int eq = pair.indexOf('=');
        if (eq < 0) continue;
        form.insert(QString::fromUtf8(pair.left(eq)), QByteArray::fromPercentEncoding(pair.mid(eq + 1)));
    }
    return form;
}

DecodedRequest decodeRequest(const QByteArray& body, const QString& uri, const QByteArray& ssecurityRaw) {
    DecodedRequest r;
    for (const QByteArray& pair : body.split('&')) {
        // A pair without '=' gives indexOf -1, so the whole pair is checked.
        if (!onlyUnreserved(pair.mid(pair.indexOf('=') + 1))) {
            r.error = QStringLiteral("value not percent-encoded: ") + QString::fromUtf8(pair);
            return r;
        }
    }
    r.form = parseForm(body);
    const QStringList expected{QStringLiteral("_nonce"), QStringLiteral("data"), QStringLiteral("rc4_hash__"),
                               QStringLiteral("signature")};
    // QMap returns its keys sorted, and this list is written in that order, so exactly these four
    // names must be present. An extra, missing or renamed field fails.
    if (r.form.keys() != expected) {
        r.error = QStringLiteral("unexpected fields: ") + r.form.keys().join(QLatin1Char(','));
        return r;
    }
    r.nonce = QByteArray::fromBase64(r.form.value(QStringLiteral("_nonce")));
    if (r.nonce.size() != 12) {
        r.error = QStringLiteral("nonce is not 12 bytes");
        return r;
    }
    const QByteArray key = requestKey(ssecurityRaw, r.nonce);
    const QByteArray keyBase64 = key.toBase64();

    const QByteArray encData = r.form.value(QStringLiteral("data"));
    const QByteArray encHash = r.form.value(QStringLiteral("rc4_hash__"));
    // The signature covers the encrypted values as they arrived, still in base64, with data before
    // rc4_hash__.
    const QByteArray expectedSignature = fieldHash(uri, {{"data", encData}, {"rc4_hash__", encHash}}, keyBase64);
    if (r.form.value(QStringLiteral("signature")) != expectedSignature) {
        r.error = QStringLiteral("bad signature");
        return r;
    }

    // One stream for both fields, data first.
    Rc4 rc4(key);
    // data takes the keystream right after the dropped bytes, and the hash continues from where
    // data ends. Decrypting them in the other order would fail the check below.
    rc4.skip(1024);
    QByteArray data = QByteArray::fromBase64(encData);
    rc4.crypt(data);
    QByteArray hash = QByteArray::fromBase64(encHash);
    rc4.crypt(hash);
    // The decrypted hash must equal fieldHash over the plaintext data alone.
    if (hash != fieldHash(uri, {{"data", data}}, keyBase64)) {
        r.error = QStringLiteral("bad rc4_hash__");
        return r;
    }
    r.data = data;
    r.ok = true;
    return r;
}

QByteArray encodeReply(const QByteArray& json, const QByteArray& ssecurityRaw, const QByteArray& nonceRaw) {
    Rc4 rc4(requestKey(ssecurityRaw, nonceRaw));
    rc4.skip(1024);
    QByteArray bytes = json;
    rc4.crypt(bytes);
    return bytes.toBase64();
}

}  // namespace TestCodec
