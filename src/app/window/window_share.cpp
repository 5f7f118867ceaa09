/*
 * Runs the window's RTSP share server. The GUI thread builds and replaces the server, and every
 * start, stop and camera update of the server runs on the share-control thread through a worker
 * object. apply() swaps any running server for a new one. Its start result comes back as a queued
 * call that counts only if that server is still current. Sessions are held as QPointers, so a
 * destroyed session drops out of the camera lists. The single provider outlives every server and
 * is closed only after the control thread has been joined.
 */
#include "app/window/window_share.h"

#include "app/window/share_dialog.h"
#include "camera/session/abstract_camera_session.h"
#include "sharing/bridge_credentials.h"
#include "sharing/rtsp_share_server.h"
#include "sharing/session_share_provider.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// Sessions that have already been destroyed are skipped, so the server and the dialog only get
// live cameras.
QVector<ShareSlug::Camera> camerasOf(const QList<QPointer<AbstractCameraSession>>& sessions) {
    QVector<ShareSlug::Camera> cameras;
    for (const QPointer<AbstractCameraSession>& s : sessions)
        if (s) cameras.append({s->did(), s->name()});
    return cameras;
}

}  // namespace

WindowShare::WindowShare(QObject* parent) : QObject(parent) {
    provider_ = std::make_unique<SessionShareProvider>([this](const QString& did) { return find(did); });
    // With no tile callback set, no camera counts as played by a tile.
    provider_->setInUse(
        [this](const QString& did, ShareQuality quality) { return tilePlays_ && tilePlays_(did, quality); });
    control_ = new QThread(this);
    control_->setObjectName(QStringLiteral("share-control"));
    // The worker has no parent, so it can move to control_. It is deleted on that thread once the
    // thread finishes.
    worker_ = new QObject;
    worker_->moveToThread(control_);
    connect(control_, &QThread::finished, worker_, &QObject::deleteLater);
    control_->start();
}

WindowShare::~WindowShare() {
    // The server calls the provider from its threads until it stopped.
    stopServer();
    control_->quit();
    control_->wait();
    // Closed only after wait() has returned, so no server thread can still be calling into the
    // provider.
    provider_->closeAll();
}

void WindowShare::setUser(const QString& userId) {
    if (userId == userId_) return;
    userId_ = userId;
    // Applies the new account's stored choice. This first stops any server started for the
    // previous account.
    apply(ShareDialog::sharingOn(userId_), ShareDialog::sharingNetwork(userId_));
}

void WindowShare::setCameras(const QList<AbstractCameraSession*>& sessions) {
    // Each raw pointer becomes a QPointer, which turns null when its session is destroyed.
    sessions_.clear();
    for (AbstractCameraSession* s : sessions) sessions_ << s;
    pushCameras();
}

void WindowShare::addCamera(AbstractCameraSession* session) {
    if (!session) return;
    sessions_ << session;
    pushCameras();
}

void WindowShare::removeCamera(AbstractCameraSession* session) {
    sessions_.removeAll(session);
    pushCameras();
}

AbstractCameraSession* WindowShare::find(const QString& deviceId) const {
    for (const QPointer<AbstractCameraSession>& s : sessions_)
        if (s && s->did() == deviceId) return s;
    return nullptr;
}

void WindowShare::pushCameras() {
    const QVector<ShareSlug::Camera> cameras = camerasOf(sessions_);
    if (server_) {
        // A copy of the pointer keeps the server alive for the queued call, even if stopServer
        // drops server_ before the call runs.
        std::shared_ptr<RtspShareServer> server = server_;
        QMetaObject::invokeMethod(
            worker_, [server, cameras] { server->setCameras(cameras); }, Qt::QueuedConnection);
    }
    // The dialog also shows the port, so it is refreshed here once a start has reported the real
    // port.
    if (dialog_) dialog_->setCameras(cameras, port_);
}

ShareDialog* WindowShare::showDialog(QWidget* parent) {
    if (!dialog_) {
        // dialog_ is a QPointer and the dialog deletes itself on close, so the next call after a
        // close builds a fresh one.
        dialog_ = new ShareDialog(userId_, parent);
        dialog_->setAttribute(Qt::WA_DeleteOnClose);
        BridgeCredentials credentials;
        // If the store fails, whatever credentials are already held are shown, which may be empty.
        if (BridgeCredentials::loadOrCreate(&credentials)) {
            user_ = credentials.user;
            password_ = credentials.password;
        }
        dialog_->setCredentials(user_, password_);
        dialog_->setCameras(camerasOf(sessions_), port_);
        // Each change in the dialog goes through apply, which stops the server and starts it again
        // when sharing is on.
        connect(dialog_, &ShareDialog::sharingChanged, this, &WindowShare::apply);
    }
    dialog_->show();
    dialog_->raise();
    return dialog_;
}

void WindowShare::apply(bool on, bool network) {
    // Any running server is stopped even when the choice has not changed, so every apply means a
    // fresh server.
    stopServer();
    if (!on) return;
    // Credentials are fetched once and then reused for later starts.
    if (password_.isEmpty()) {
        BridgeCredentials credentials;
        if (!BridgeCredentials::loadOrCreate(&credentials)) {
            qWarning("window share: no RTSP credentials from the Secret Service");
            return;
        }
        user_ = credentials.user;
        password_ = credentials.password;
    }
    // The server gets a raw pointer to provider_, which holds because the destructor closes the
    // provider only after the control thread has ended.
    auto server = std::make_shared<RtspShareServer>(provider_.get());
    server->setAddress(ShareDialog::listenAddress(network), port_);
    server->setCredentials(user_, password_);
    server->setCameras(camerasOf(sessions_));
    // A QPointer, so calls that arrive after this object is gone do nothing.
    QPointer<WindowShare> self(this);
    server->setReaderObserver([self](const QString& did, int readers) {
        // The observer is called from the server's side; posting to the application object moves
        // the signal onto the GUI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, did, readers] {
                if (self) emit self->readersChanged(did, readers);
            },
            Qt::QueuedConnection);
    });
    server_ = server;
    QMetaObject::invokeMethod(
        worker_,
        [self, server] {
            QString why;
            const bool ok = server->start(&why);
            if (!ok) qWarning("window share: the RTSP server cannot start: %s", qUtf8Printable(why));
            // The port comes from the started server, so with setPort(0) it is the free port it
            // actually got. It is 0 when the start failed.
            const int port = ok ? server->port() : 0;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, server, ok, port] {
                    // A result is dropped if a later apply or stopServer has replaced its server.
                    // For example, two quick toggles post two starts, and only the second server's
                    // result is used.
                    if (!self || self->server_ != server) return;
                    self->serving_ = ok;
                    if (ok) {
                        self->port_ = port;
                        // Pushed again because port_ has changed, and the dialog shows it.
                        self->pushCameras();
                    }
                    emit self->servingChanged(ok);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void WindowShare::stopServer() {
    if (!server_) return;
    std::shared_ptr<RtspShareServer> server = std::move(server_);
    server_.reset();
    // The last hold on the server goes with the posted call, on that thread.
    QMetaObject::invokeMethod(
        worker_,
        [server]() mutable {
            server->stop();
            server.reset();
        },
        Qt::QueuedConnection);
    // servingChanged(false) goes out only if a start had already been reported. A server still
    // starting is dropped silently, and its late result fails the check in apply.
    if (serving_) {
        serving_ = false;
        emit servingChanged(false);
    }
}
