/*
 * A blocking GET that waits in a local event loop until the reply finishes, times out or grows too
 * large; AES-128-ECB encryption through OpenSSL's EVP calls; and a process-wide network manager
 * pointer. Each syncGet call makes its own manager and reply, adds an MNetworkReply watchdog and a
 * size guard, waits, then deletes the reply.
 */
#include "utils/http_utility.h"

#include "utils/m_network_reply.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

#include <openssl/evp.h>

#include <atomic>

namespace HttpUtility {
namespace {
// Atomic so any thread may read it; null until setSharedNetworkManager stores one, and nothing
// here deletes it.
std::atomic<QNetworkAccessManager*> g_sharedManager{nullptr};
}

void setUserAgent(QNetworkRequest& request) {
    request.setRawHeader(QByteArrayLiteral("User-Agent"), QByteArray(kUserAgent));
}

bool syncGet(const QString& url, QByteArray& out, const QMap<QString, QString>& queryItems) {
    QUrl target(url, QUrl::TolerantMode);
    if (!queryItems.isEmpty()) {
        QUrlQuery query;
        for (auto it = queryItems.constBegin(); it != queryItems.constEnd(); ++it)
            query.addQueryItem(it.key(), it.value());
        target.setQuery(query);
    }

    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(target));
    // A child of the reply, so deleting the reply below stops its timer; on time-out it aborts the
    // reply, which then emits finished and ends the loop.
    new MNetworkReply(reply, kSyncGetTimeoutMs);
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &tooLarge](qint64 received, qint64 total) {
        // total is -1 while unknown, so then only received can trip the guard; a declared 5 MiB
        // total trips it at the first signal. tooLarge stops a second abort.
        if (tooLarge || (received <= kSyncGetMaxBytes && total <= kSyncGetMaxBytes)) return;
        tooLarge = true;
        reply->abort();
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished emits finished no more, so the loop starts only while it
    // runs.
    if (reply->isRunning()) loop.exec(QEventLoop::ExcludeUserInputEvents);

    bool ok = true;
    if (tooLarge) {
        qCritical("send get request failed, uri = %s, reply larger than %lld bytes", qUtf8Printable(url),
                  static_cast<long long>(kSyncGetMaxBytes));
        ok = false;
    } else if (reply->error() != QNetworkReply::NoError) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        qCritical("send get request failed, uri = %s, code = %d, statusCode = %d", qUtf8Printable(url),
                  static_cast<int>(reply->error()), status);
        ok = false;
    } else {
        out = reply->readAll();
    }
    // The manager dies with this call; the reply must not outlive it.
    reply->setParent(nullptr);
    delete reply;
    return ok;
}

bool aesEncryptChecked(const QByteArray& data, const QByteArray& key, QByteArray* out) {
    out->clear();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) {
        qWarning("ERROR in EVP_CIPHER_CTX_new");
        return false;
    }
    // Room for PKCS#7 padding of 1 to 16 bytes: 20 input bytes give 32, and 16 give 32 too.
    QByteArray cipher((data.size() / 16 + 1) * 16, '\0');
    // AES-128 reads exactly 16 key bytes; never read past a shorter key.
    QByteArray key16 = key.left(16);
    // A 10-byte key gets 6 zero bytes; a longer one is cut to 16.
    key16.append(QByteArray(16 - key16.size(), '\0'));
    int produced = 0;
    int tail = 0;
    const bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr,
                                       reinterpret_cast<const unsigned char*>(key16.constData()), nullptr) == 1 &&
                    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &produced,
                                      reinterpret_cast<const unsigned char*>(data.constData()), data.size()) == 1 &&
                    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(cipher.data()) + produced, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        qWarning("ERROR in EVP_EncryptUpdate");
        return false;
    }
    cipher.resize(produced + tail);
    *out = cipher;
    return true;
}

QByteArray aesEncrypt(const QByteArray& data, const QByteArray& key) {
    QByteArray out;
    aesEncryptChecked(data, key, &out);
    return out;
}

QNetworkAccessManager* sharedNetworkManager() {
    return g_sharedManager.load();
}
void setSharedNetworkManager(QNetworkAccessManager* manager) {
    g_sharedManager.store(manager);
}

}  // namespace HttpUtility
