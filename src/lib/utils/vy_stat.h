#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

// Reports user actions and errors to the statistics service: one event per
// call, fire-and-forget, from the GUI thread. Each event is a small JSON
// document enciphered with a per-machine key and sent as a signed query in
// one GET. Nothing is queued, batched or retried; a failed upload is logged
// and dropped. An empty statistics host in the deployment switches reporting
// off entirely.
class VyStat {
public:
    // One network interface as the MAC choice sees it.
    struct Interface {
        bool up = false;
        bool running = false;
        bool loopback = false;
        QString hardwareAddress;  // "AA:BB:CC:DD:EE:FF"
    };
    using QueryItems = QList<QPair<QString, QString>>;

    static constexpr const char* kPath = "/vystats/v2";
    static constexpr const char* kMacNotFound = "mac_not_found";

    // The running version's text, set once by the main window at start.
    static void setVersion(const QString& version);
    static QString version();

    static void reportAction(const QString& key);
    static void reportError(const QString& key, int value);

    // Uploads still waiting for their answer (each is aborted by a watchdog).
    static int pendingUploads();

    // The pieces of an event, public so that they can be checked one by one.
    // The hex of the Latin-1 bytes of the first interface that is up, running,
    // not a loopback and has an address; "mac_not_found" when none qualifies.
    static QString macTextFrom(const QList<Interface>& interfaces);
    // MD5 of "seed:<id>-<key>-<mac text>" as hex, first 16 characters, upper case.
    static QByteArray keyFor(const QString& appId, const QString& appKey, const QString& macText);
    // Indented JSON: [{"endTS","startTS","content":[{"category","values":[{"key","type","value"}]}]}].
    static QByteArray payload(const QString& key, const QString& type, qint64 value, qint64 endTs);
    // Lower-case hex MD5 over the keys in ascending order, each followed by
    // its value, then the salt ("sign" itself is left out).
    static QString signatureOf(const QueryItems& items, const QString& salt);

    // Tests: the MAC text to use instead of the machine's, and the watchdog.
    static void setMacTextForTest(const QString& macText);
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
