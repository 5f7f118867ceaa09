#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

class QNetworkAccessManager;
class QNetworkRequest;

namespace HttpUtility {

// The User-Agent every account, API, statistics and update request carries.
inline constexpr const char* kUserAgent = "vycam_pc_v3";

void setUserAgent(QNetworkRequest& request);

// Blocking GET for configuration documents. With queryItems, the URL's query
// is replaced by those items in ascending key order. Spins a local event loop
// on the calling thread. A server that never answers is given up after
// kSyncGetTimeoutMs so that the start-up can fall back to the cached copy.
inline constexpr int kSyncGetTimeoutMs = 30000;
// A reply body larger than this (declared or received) is aborted and the
// call fails: no configuration document comes near it.
inline constexpr qint64 kSyncGetMaxBytes = 4 * 1024 * 1024;
bool syncGet(const QString& url, QByteArray& out, const QMap<QString, QString>& queryItems = {});

// AES-128 in ECB mode with PKCS#7 padding, as the statistics endpoint expects.
QByteArray aesEncrypt(const QByteArray& data, const QByteArray& key);
// The same, telling whether the cipher succeeded; out is left empty when not.
bool aesEncryptChecked(const QByteArray& data, const QByteArray& key, QByteArray* out);

// The process-wide network manager, created and destroyed by the start-up.
QNetworkAccessManager* sharedNetworkManager();
void setSharedNetworkManager(QNetworkAccessManager* manager);

}  // namespace HttpUtility
