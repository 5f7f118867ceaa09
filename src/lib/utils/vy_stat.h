#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

// Reports user actions and errors to the statistics service: one event per
// call, fire-and-forget, from the GUI thread. Each event is a small JSON
// document enciphered with a key derived from the installation's id and sent
// as a signed query in one GET. Nothing is queued, batched or retried; a
// failed upload is logged and dropped. An empty statistics host in the
// deployment switches reporting off entirely.
//
// The installation's id ("device_id") is random: 17 bytes from the system's
// random source as 34 lower-case hex digits, made at the first report and
// kept in the settings, so that it says nothing about the machine (no
// hardware address, no name) and is the same from one run to the next.
class VyStat {
public:
    using QueryItems = QList<QPair<QString, QString>>;

    static constexpr const char* kPath = "/vystats/v2";
    static constexpr int kDeviceIdBytes = 17;  // 34 hex digits

    // The running version's text, set once by the main window at start.
    static void setVersion(const QString& version);
    static QString version();

    static void reportAction(const QString& key);
    static void reportError(const QString& key, int value);

    // Uploads still waiting for their answer (each is aborted by a watchdog).
    static int pendingUploads();

    // The pieces of an event, public so that they can be checked one by one.
    // The installation's id: the one in the settings, or a new one, stored.
    static QString deviceId();
    // A fresh random id, kDeviceIdBytes as lower-case hex.
    static QString newDeviceId();
    // Whether text has the form of an id (34 lower-case hex digits).
    static bool isDeviceId(const QString& text);
    // MD5 of "seed:<app id>-<app key>-<device id>" as hex, first 16 characters, upper case.
    static QByteArray keyFor(const QString& appId, const QString& appKey, const QString& deviceId);
    // Indented JSON: [{"endTS","startTS","content":[{"category","values":[{"key","type","value"}]}]}].
    static QByteArray payload(const QString& key, const QString& type, qint64 value, qint64 endTs);
    // Lower-case hex MD5 over the keys in ascending order, each followed by
    // its value, then the salt ("sign" itself is left out).
    static QString signatureOf(const QueryItems& items, const QString& salt);

    // Tests: the id to use instead of the stored one (empty: read the
    // settings again at the next report, as a new run does), the watchdog.
    static void setDeviceIdForTest(const QString& deviceId);
    static void setTimeoutForTest(int ms);

private:
    static void report(const QString& key, const QString& type, qint64 value);
    static void upload(const QString& statValue);
};

// Receives one upload's answer; a child of the reply, deleted with it.
class VyStatReceiver : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void onPostFinished();
};
