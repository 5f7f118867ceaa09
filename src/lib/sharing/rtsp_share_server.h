#pragma once

#include "sharing/share_provider.h"
#include "sharing/share_slug.h"

#include <QHash>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>

class AuthFailureThrottle;
class QThread;
class ShareTable;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GstRTSPServer GstRTSPServer;
typedef struct _GstRTSPClient GstRTSPClient;

// Shares the account's cameras over RTSP with GStreamer's RTSP server, so
// that any RTSP reader can watch them: rtsp://<address>:<port>/<slug> (HD),
// /<slug>/sd (SD), and the same under /did/<device id>. The server runs a
// GLib main loop on a thread of its own ("rtsp-share"); the calls here only
// hand it work. It listens on 127.0.0.1 unless told otherwise and always asks
// for digest credentials. A stream is opened through the provider at its
// first reader and closed a linger time after its last one left.
class RtspShareServer {
public:
    explicit RtspShareServer(ShareProvider* provider);
    ~RtspShareServer();
    RtspShareServer(const RtspShareServer&) = delete;
    RtspShareServer& operator=(const RtspShareServer&) = delete;

    // Before start(): where to listen (port 0: any free one) and the only
    // credentials admitted. The password is not logged.
    void setAddress(const QString& address, int port);
    void setCredentials(const QString& user, const QString& password);
    // How long a stream stays open after its last reader left (10 s).
    void setLingerMs(int ms);
    // How long a first reader waits for the camera to say what it sends (8 s).
    void setOpenTimeoutMs(int ms);
    // The clock of the failed-password delays, in monotonic milliseconds,
    // and their first and longest delay.
    void setClock(std::function<qint64()> nowMs);
    void setFailureDelays(qint64 firstMs, qint64 maxMs);

    // Binds and starts serving; false, with the reason in error, when the
    // address cannot be bound or no credentials were given.
    bool start(QString* error = nullptr);
    void stop();
    int port() const;

    // Told, on the server's threads, how many readers play a camera (either
    // quality) whenever that changes; set before start(). Must not block.
    using ReaderObserver = std::function<void(const QString& deviceId, int readers)>;
    void setReaderObserver(ReaderObserver observer) { readerObserver_ = std::move(observer); }

    // The cameras to share (replaces the earlier set).
    void setCameras(const QVector<ShareSlug::Camera>& cameras);
    // The path of a camera's stream ("/garden", "/garden/sd"); empty when the
    // camera is not shared.
    QString pathOf(const QString& deviceId, ShareQuality quality) const;

private:
    void release();

    struct Target {
        QString deviceId;
        ShareQuality quality = ShareQuality::Hd;
    };
    static int preDescribe(GstRTSPClient* client, void* ctx, void* self);
    static void clientConnected(GstRTSPServer* server, GstRTSPClient* client, void* self);
    static int prePlay(GstRTSPClient* client, void* ctx, void* self);
    static void clientClosed(GstRTSPClient* client, void* self);
    void countReader(const void* client, const QString& path);
    void forgetReader(const void* client);
    int describe(const QString& path);
    void mount(const QString& path, const Target& target);

    ShareProvider* provider_;
    QString address_ = QStringLiteral("127.0.0.1");
    int port_ = 0;
    QString user_;
    QString password_;
    int lingerMs_ = 10000;
    int openTimeoutMs_ = 8000;
    std::function<qint64()> clock_;
    qint64 firstDelayMs_ = 1000;
    qint64 maxDelayMs_ = 60000;

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GstRTSPServer* server_ = nullptr;
    unsigned sourceId_ = 0;
    QThread* thread_ = nullptr;
    std::unique_ptr<AuthFailureThrottle> throttle_;
    std::shared_ptr<ShareTable> table_;

    mutable std::mutex mutex_;
    QHash<QString, Target> paths_;   // mounted path -> stream
    QHash<QString, QString> slugs_;  // device id -> slug
    ReaderObserver readerObserver_;
    QHash<const void*, QString> readers_;  // playing client -> device id
};
