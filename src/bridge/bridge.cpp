/*
 * Command-line bridge that restores the window's cached account, signs in with it, loads the
 * camera list and serves those cameras over RTSP. In list mode it only prints their addresses.
 * Control passes through signals: start() restores the account and begins the cached login,
 * onServiceLoggedIn builds the camera list, and the first onCamerasLoaded builds the provider and
 * the server. Every failure writes to err_ and goes through finish(), which reports a single exit
 * code from the event loop.
 */
#include "bridge.h"

#include "camera/cloud/vyot_api.h"
#include "camera/session/camera_list.h"
#include "camera/session/camera_session.h"
#include "sharing/rtsp_share_server.h"
#include "sharing/session_share_provider.h"
#include "vyaccount/credential_store.h"
#include "vyaccount/vy_account.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTimer>

#include <unistd.h>

namespace {
// The key of the window's cached account record in the Secret Service.
constexpr char kAccountKey[] = "account";
}  // namespace

// out_ and err_ are references, so the streams must outlive the bridge.
Bridge::Bridge(const Options& options, QTextStream& out, QTextStream& err, QObject* parent)
    : QObject(parent), options_(options), out_(out), err_(err) {}

Bridge::~Bridge() {
    // The server first: its readers' streams close through the provider.
    if (server_) server_->stop();
    server_.reset();
    // The provider goes after the server, which was given a raw pointer to it.
    provider_.reset();
    // The list is stopped before the account is deleted. delete on a null account_ does nothing if
    // start() never ran.
    if (list_) list_->stop();
    delete account_;
}

void Bridge::start() {
    QJsonObject record;
    account_ = new VyAccount();
    // Short-circuit: a missing record and a record the account will not load both end as
    // NoAccount, and no login is tried.
    if (!CredentialStore::restore(QLatin1String(kAccountKey), &record) || !account_->loadCachedAccount(record)) {
        err_ << tr("No signed-in account: sign in once with ulocamera as this user, then start the bridge again.")
             << Qt::endl;
        finish(NoAccount);
        return;
    }
    // Checked before login, even in list mode, because printAddresses always prints the RTSP user.
    if (!BridgeCredentials::loadOrCreate(&credentials_)) {
        err_ << tr("The RTSP password cannot be kept: no Secret Service answers.") << Qt::endl;
        finish(NoSecrets);
        return;
    }
    // Queued, so the handlers run from the event loop after the account's emitting call has
    // returned.
    connect(account_, &VyAccount::serviceLoggedIn, this, &Bridge::onServiceLoggedIn, Qt::QueuedConnection);
    connect(
        account_, &VyAccount::cacheLoginFailed, this,
        [this] {
            err_ << tr("The stored account was refused: sign in again with ulocamera as this user.") << Qt::endl;
            finish(NoAccount);
        },
        Qt::QueuedConnection);
    connect(
        account_, &VyAccount::networkError, this,
        [this](QNetworkReply::NetworkError code) {
            err_ << tr("The account service cannot be reached (network error %1).").arg(int(code)) << Qt::endl;
            finish(NoAccount);
        },
        Qt::QueuedConnection);
    account_->loginByCache();
}

void Bridge::onServiceLoggedIn() {
    // A second login signal, or one that arrives after finish, does nothing once the list exists.
    if (finished_ || list_) return;
    VyotApi::setCredentials(account_->userId(), account_->serviceToken(), account_->ssecurity());
    list_ = new CameraList(this);
    connect(list_, &CameraList::startFailed, this, [this](int code) {
        err_ << tr("The camera list cannot be loaded (error %1).").arg(code) << Qt::endl;
        finish(NoCameras);
    });
    connect(list_, &CameraList::deviceListLoaded, this, &Bridge::onCamerasLoaded);
    connect(list_, &CameraList::cameraAdded, this, &Bridge::updateCameras);
    connect(list_, &CameraList::cameraRemoved, this, &Bridge::updateCameras);
    list_->start();
}

void Bridge::onCamerasLoaded() {
    if (finished_) return;
    // Later list loads only refresh the served cameras; the server is built once.
    if (loaded_) {
        updateCameras();
        return;
    }
    loaded_ = true;
    // In list mode no server is built, so printAddresses falls back to options_.port.
    if (options_.listOnly) {
        printAddresses();
        finish(Ok);
        return;
    }
    CameraList* list = list_;
    // Each lookup scans the list's current clients, so cameras added later can be found too.
    provider_ = std::make_unique<SessionShareProvider>([list](const QString& did) -> AbstractCameraSession* {
        for (CameraSession* session : list->cameraClients())
            if (session->did() == did) return session;
        return nullptr;
    });
    provider_->setWakeAllowed(options_.wake);
    // The pins are copied into the lookup, so it sees them as they were loaded at start.
    const QHash<QString, QString> pins = credentials_.pins;
    provider_->setPinSource([pins](const QString& did) { return pins.value(did); });
    server_ = std::make_unique<RtspShareServer>(provider_.get());
    server_->setAddress(options_.address, options_.port);
    server_->setCredentials(credentials_.user, credentials_.password);
    // Seconds to milliseconds: 30 becomes 30000.
    server_->setLingerMs(options_.lingerSeconds * 1000);
    // The cameras are handed over before start, so they are served from the beginning.
    updateCameras();
    QString why;
    if (!server_->start(&why)) {
        err_ << tr("The RTSP server cannot start: %1").arg(why) << Qt::endl;
        finish(NoServer);
        return;
    }
    printAddresses();
}

void Bridge::updateCameras() {
    // Before the first load, and always in list mode, server_ is null, so added or removed cameras
    // are ignored until then.
    if (!server_ || !list_) return;
    QVector<ShareSlug::Camera> cameras;
    for (CameraSession* session : list_->cameraClients()) cameras.append({session->did(), session->name()});
    server_->setCameras(cameras);
}

void Bridge::printAddresses() {
    QVector<ShareSlug::Camera> cameras;
    for (CameraSession* session : list_->cameraClients()) cameras.append({session->did(), session->name()});
    const QHash<QString, QString> slugs = ShareSlug::forCameras(cameras);
    // The started server's own port, which may differ from options_.port.
    const int port = server_ ? server_->port() : options_.port;
    const QString base = QStringLiteral("rtsp://%1:%2/").arg(options_.address).arg(port);
    for (const ShareSlug::Camera& c : cameras) {
        const QString slug = slugs.value(c.deviceId);
        out_ << c.name << ": " << base << slug << "  (SD: " << base << slug << "/sd)" << Qt::endl;
    }
    out_ << tr("RTSP user: %1").arg(credentials_.user) << Qt::endl;
    // The password is printed only in list mode with show-password, and only when stdout is a
    // terminal. Piped output gets a note on err_ instead.
    if (options_.listOnly && options_.showPassword) {
        if (isatty(STDOUT_FILENO)) {
            out_ << tr("RTSP password: %1").arg(credentials_.password) << Qt::endl;
        } else {
            err_ << tr("The password is shown on a terminal only.") << Qt::endl;
        }
    } else {
        out_ << tr("RTSP password: in the Secret Service (service \"%1\", key \"%2\"); "
                   "ulocamera-bridge --list --show-password shows it.")
                    .arg(QLatin1String(CredentialStore::kService), QLatin1String(BridgeCredentials::kKey))
             << Qt::endl;
    }
}

void Bridge::finish(int code) {
    // The first code wins, and later failures are ignored.
    if (finished_) return;
    finished_ = true;
    // Emitted from the event loop, so a failure inside start() reaches the caller only after
    // start() has returned.
    QTimer::singleShot(0, this, [this, code] { emit finished(code); });
}
