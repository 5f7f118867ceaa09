#pragma once

#include "sharing/share_provider.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class AbstractCameraSession;
class QThread;
class RtspShareServer;
class SessionShareProvider;
class ShareDialog;

// The window's RTSP sharing of the account's cameras, on while the account's
// choice says so (ShareDialog): the server runs inside the program and is
// started and stopped on a thread of its own (stopping waits for the
// server's thread). A camera a tile plays at the quality asked is shared from
// that play (a tap on the tile's session); any other is played for its
// readers and stopped a linger after the last one left. GUI thread.
class WindowShare : public QObject {
    Q_OBJECT
public:
    static constexpr int kPort = 8554;
    // Whether a tile plays a camera at that quality now.
    using TilePlays = std::function<bool(const QString& deviceId, ShareQuality quality)>;

    explicit WindowShare(QObject* parent = nullptr);
    ~WindowShare() override;

    void setTilePlays(TilePlays plays) { tilePlays_ = std::move(plays); }
    // The port to listen on from the next start (0: any free one).
    void setPort(int port) { port_ = port; }
    // The port served on, once serving.
    int port() const { return port_; }
    // The account whose choice applies; starts the server when it is on.
    void setUser(const QString& userId);
    void setCameras(const QList<AbstractCameraSession*>& sessions);
    void addCamera(AbstractCameraSession* session);
    void removeCamera(AbstractCameraSession* session);

    // Opens the dialog over parent (one at a time).
    ShareDialog* showDialog(QWidget* parent);
    bool serving() const { return serving_; }

signals:
    // The server started (true) or stopped or could not start (false).
    void servingChanged(bool serving);
    // The RTSP readers of a camera now.
    void readersChanged(const QString& deviceId, int readers);

private:
    void apply(bool on, bool network);
    void stopServer();
    void pushCameras();
    AbstractCameraSession* find(const QString& deviceId) const;

    QString userId_;
    QList<QPointer<AbstractCameraSession>> sessions_;
    TilePlays tilePlays_;
    std::unique_ptr<SessionShareProvider> provider_;
    std::shared_ptr<RtspShareServer> server_;
    QThread* control_ = nullptr;
    QObject* worker_ = nullptr;  // lives on control_
    QPointer<ShareDialog> dialog_;
    QString user_;
    QString password_;
    bool serving_ = false;
    int port_ = kPort;
};
