/*
 * Runs the account on a thread of its own. loginByWeb, loginByCache and logout emit signals that
 * are queued to handlers on that thread, where init() has built the web login, user card, service
 * login and network manager. A web sign-in delivers the pass token through onPasstokenGot, which
 * starts the user card and the service login; a cache sign-in reuses the stored pass token. Values
 * read from other threads are guarded by mutex_; the login and logout flags are used only on the
 * account thread. A logout waits for two requests, the service's and the page's, which are matched
 * by a serial number.
 */
#include "vyaccount/vy_account.h"

#include "utils/m_network_reply.h"
#include "utils/structured_log.h"
#include "vyaccount/account_endpoints.h"
#include "vyaccount/secret_text.h"
#include "vyaccount/service_login.h"
#include "vyaccount/user_card.h"
#include "vyaccount/web_login.h"

#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QThread>

namespace {

const QLatin1String kName("name");
const QLatin1String kUid("uid");
const QLatin1String kPassToken("pass_token");
const QLatin1String kUserIcon("user_icon");

}  // namespace

VyAccount::VyAccount() {
    // Registered so that these types can travel through the queued connections below.
    qRegisterMetaType<SignInPage*>("SignInPage*");
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
    thread_ = new QThread();
    thread_->setObjectName(QStringLiteral("vy_account"));
    // The move happens before start, so init (run on started) and every queued handler run on the
    // account thread.
    moveToThread(thread_);
    // started and finished are emitted on the account thread itself, so init
    // and uninit run there, before and after every request.
    connect(thread_, &QThread::started, this, &VyAccount::init, Qt::DirectConnection);
    connect(thread_, &QThread::finished, this, &VyAccount::uninit, Qt::DirectConnection);
    // The emit happens on the caller's thread; with a queued connection the handler runs later on
    // the account thread.
    connect(this, &VyAccount::loginByWeb_s, this, &VyAccount::handleLoginByWeb, Qt::QueuedConnection);
    connect(this, &VyAccount::loginByCache_s, this, &VyAccount::handleLoginByCache, Qt::QueuedConnection);
    connect(this, &VyAccount::logout_s, this, &VyAccount::handleLogout, Qt::QueuedConnection);
    thread_->start();
}

VyAccount::~VyAccount() {
    // quit ends the event loop, finished runs uninit on the account thread, and wait blocks until
    // that is done, so the helpers are gone before the thread object is deleted.
    thread_->quit();
    thread_->wait();
    delete thread_;
}

void VyAccount::init() {
    // Built here, on the account thread, so the helpers and the manager belong to it; each is a
    // child of this object.
    webLogin_ = new WebLogin(this);
    userCard_ = new UserCard(this);
    serviceLogin_ = new ServiceLogin(this);
    manager_ = new QNetworkAccessManager(this);
    connect(manager_, &QNetworkAccessManager::sslErrors, this,
            [](QNetworkReply* reply, const QList<QSslError>& errors) {
                qWarning("handle ssl errors for: %s", qUtf8Printable(AccountEndpoints::loggable(reply->url())));
                for (const QSslError& e : errors) qWarning("ssl error: %s", qUtf8Printable(e.errorString()));
            });
    connect(webLogin_, &WebLogin::passTokenGot, this, &VyAccount::onPasstokenGot);
    connect(webLogin_, &WebLogin::logoutEnded, this, &VyAccount::onLogout);
    // Network errors of both helpers go out unchanged as this object's own signal.
    connect(webLogin_, &WebLogin::networkError, this, &VyAccount::networkError);
    connect(userCard_, &UserCard::userCardGot, this, &VyAccount::onUserCardGot);
    connect(userCard_, &UserCard::userCardFailed, this, &VyAccount::onUserCardGotFail);
    connect(serviceLogin_, &ServiceLogin::serviceLoggedIn, this, &VyAccount::onServiceLogin);
    connect(serviceLogin_, &ServiceLogin::serviceLoginFailed, this, &VyAccount::onServiceLoginFail);
    connect(serviceLogin_, &ServiceLogin::networkError, this, &VyAccount::networkError);
}

void VyAccount::uninit() {
    // Deleted here, on the thread that owns them, rather than later with this object on whatever
    // thread deletes it; the pointers are nulled afterwards.
    delete webLogin_;
    delete userCard_;
    delete serviceLogin_;
    delete manager_;
    webLogin_ = nullptr;
    userCard_ = nullptr;
    serviceLogin_ = nullptr;
    manager_ = nullptr;
    // Nothing runs on the account thread any more; the object belongs to
    // whoever deletes it.
    moveToThread(nullptr);
}

// Only forwards the call to the account thread; the page pointer is passed on as it is.
void VyAccount::loginByWeb(SignInPage* page) {
    ULO_LOG_INFO("vy_accout loginByWeb");
    ULO_LOG_INFO("emit loginByWeb_s");
    emit loginByWeb_s(page);
}

void VyAccount::loginByCache() {
    ULO_LOG_INFO("vy_accout loginByCache");
    ULO_LOG_INFO("emit loginByCache_s");
    emit loginByCache_s();
}

void VyAccount::logout() {
    emit logout_s();
}

QString VyAccount::userId() const {
    // Each accessor copies under mutex_, so a reader on another thread never sees a half-written
    // value.
    QMutexLocker lock(&mutex_);
    return userId_;
}

// Copies of the secrets go out in buffers of their own: the account's own
// stay its alone, so that a sign-out can overwrite them.
QString VyAccount::serviceToken() const {
    QMutexLocker lock(&mutex_);
    return SecretText::ownCopy(serviceToken_);
}

QString VyAccount::ssecurity() const {
    QMutexLocker lock(&mutex_);
    return SecretText::ownCopy(ssecurity_);
}

QString VyAccount::name() const {
    QMutexLocker lock(&mutex_);
    return name_;
}

QString VyAccount::icon() const {
    QMutexLocker lock(&mutex_);
    return icon_;
}

bool VyAccount::loadCachedAccount(const QJsonObject& record) {
    // All four keys are checked before anything changes, so a bad record leaves the account as it
    // was. The device id is not in the record and keeps its current value.
    for (const QLatin1String& key : {kName, kUid, kPassToken, kUserIcon})
        if (!record.value(key).isString()) return false;
    QMutexLocker lock(&mutex_);
    name_ = record.value(kName).toString();
    userId_ = record.value(kUid).toString();
    passToken_ = SecretText::ownCopy(record.value(kPassToken).toString());
    icon_ = record.value(kUserIcon).toString();
    return true;
}

QByteArray VyAccount::secretBuffersForTest() const {
    QMutexLocker lock(&mutex_);
    return SecretText::bufferBytes(passToken_) + SecretText::bufferBytes(serviceToken_) +
           SecretText::bufferBytes(ssecurity_);
}

QJsonObject VyAccount::accountRecord() const {
    QMutexLocker lock(&mutex_);
    // No device id, service token or ssecurity is written, so a cache sign-in starts again from
    // the pass token.
    return QJsonObject{{kName, name_}, {kUid, userId_}, {kPassToken, passToken_}, {kUserIcon, icon_}};
}

void VyAccount::handleLoginByWeb(SignInPage* page) {
    ULO_LOG_INFO("vy_accout handleLoginByWeb");
    // A sign-in asked for during a logout stops waiting for the service's logout request. The
    // page's logout still has to end inside WebLogin before the sign-in page loads.
    stopWaitingForLogoutByCode();
    // Cleared so that a refused service login is reported as webLoginFailed.
    loginByCacheActive_ = false;
    webLogin_->init(page);
    webLogin_->login();
    ULO_LOG_INFO("vy_accout handleLoginByWeb end");
}

void VyAccount::onPasstokenGot(const QString& passToken, const QString& userId, const QString& deviceId) {
    if (QThread::currentThread() != thread()) {
        // Called directly from another thread: go on on the account's own.
        QMetaObject::invokeMethod(this, "onPasstokenGot", Qt::QueuedConnection, Q_ARG(QString, passToken),
                                  Q_ARG(QString, userId), Q_ARG(QString, deviceId));
        return;
    }
    {
        // The values are stored before loggedIn is emitted, so a reader reacting to the signal
        // finds them.
        QMutexLocker lock(&mutex_);
        passToken_ = SecretText::ownCopy(passToken);
        userId_ = userId;
        deviceId_ = deviceId;
    }
    emit loggedIn(userId);
    // The card request and the service login run side by side; their answers arrive independently
    // in onUserCardGot and onServiceLogin.
    userCard_->get(userId);
    serviceLogin_->login(QLatin1String(kServiceId), userId, deviceId, passToken);
}

void VyAccount::handleLoginByCache() {
    ULO_LOG_INFO("handleLoginByCache");
    stopWaitingForLogoutByCode();
    // Set so that a refused service login ends in cacheLoginFailed, and the window can fall back
    // to the page.
    loginByCacheActive_ = true;
    QString name, icon, userId, deviceId, passToken;
    {
        QMutexLocker lock(&mutex_);
        name = name_;
        icon = icon_;
        userId = userId_;
        deviceId = deviceId_;
        passToken = SecretText::ownCopy(passToken_);
    }
    // The device id may be empty here, since the cached record carries none; only the user id and
    // pass token are required.
    if (userId.isEmpty() || passToken.isEmpty()) {
        // Nothing to sign in with: the window shows the page instead.
        qWarning("no cached account to sign in with");
        emit cacheLoginFailed();
        return;
    }
    // The cached name and icon are shown at once; no user card is requested on this path.
    emit userCardGot(name, icon);
    serviceLogin_->login(QLatin1String(kServiceId), userId, deviceId, passToken);
    // The local copy is wiped once the service login has been started with it.
    SecretText::wipe(passToken);
}

void VyAccount::onServiceLogin(const QString& serviceToken, const QString& ssecurity) {
    {
        QMutexLocker lock(&mutex_);
        serviceToken_ = SecretText::ownCopy(serviceToken);
        ssecurity_ = SecretText::ownCopy(ssecurity);
    }
    ULO_LOG_INFO("vy_account onServiceLogin");
    emit serviceLoggedIn();
}

void VyAccount::onServiceLoginFail() {
    // The flag picks the signal: when a cache sign-in is under way a refusal is cacheLoginFailed,
    // otherwise webLoginFailed.
    if (loginByCacheActive_) {
        emit cacheLoginFailed();
        return;
    }
    qWarning("account service login fail in web");
    emit webLoginFailed();
}

void VyAccount::onUserCardGot(const QString& nick_name, const QString& user_icon) {
    {
        QMutexLocker lock(&mutex_);
        name_ = nick_name;
        icon_ = user_icon;
    }
    emit userCardGot(nick_name, user_icon);
}

void VyAccount::onUserCardGotFail() {
    // A failed card is only logged; the sign-in goes on without a new name or icon.
    qWarning("get user card fail");
}

void VyAccount::handleLogout() {
    QString userId, passToken, deviceId;
    {
        QMutexLocker lock(&mutex_);
        userId = userId_;
        passToken = SecretText::ownCopy(passToken_);
        deviceId = deviceId_;
    }
    // The credentials end here: nothing of them stays in memory, whether or
    // not the service hears of the logout.
    wipeCredentials();
    // Drops a service login under way, so that it reports nothing and cannot store a token after
    // the wipe.
    serviceLogin_->clear();
    loginByCacheActive_ = false;
    // The service's logout and the page's; the browser's cookies go once
    // both are done, since the page's request carries them.
    logoutWebPending_ = true;
    logoutCodePending_ = true;
    // The new serial marks answers of this logout. Example: the second logout has serial 2, and a
    // late reply captured with serial 1 returns early in logoutStepDone.
    const int serial = ++logoutSerial_;
    logoutByCode(userId, passToken, deviceId);
    SecretText::wipe(passToken);
    // Without a page there is no web logout to wait for, so its step counts as done at once.
    if (!webLogin_->logoutByWeb(userId)) logoutStepDone(serial, true);
}

void VyAccount::wipeCredentials() {
    QMutexLocker lock(&mutex_);
    SecretText::wipe(passToken_);
    SecretText::wipe(serviceToken_);
    SecretText::wipe(ssecurity_);
    userId_.clear();
    deviceId_.clear();
}

void VyAccount::logoutByCode(const QString& userId, const QString& passToken, const QString& deviceId) {
    QNetworkRequest request(AccountEndpoints::logoutUrl(userId));
    // The pass token tells the service which sign-in ends.
    AccountEndpoints::prepare(request, AccountEndpoints::passTokenCookies(passToken, userId, deviceId));
    QNetworkReply* reply = manager_->get(request);
    new MNetworkReply(reply, AccountEndpoints::timeoutMs());
    // Read after handleLogout's increment, so the reply is tied to the logout that sent it.
    const int serial = logoutSerial_;
    connect(reply, &QNetworkReply::finished, this, [this, reply, serial] { onLogoutByCode(reply, serial); });
}

void VyAccount::onLogoutByCode(QNetworkReply* reply, int serial) {
    reply->deleteLater();
    // A failed request is only logged; the logout goes on either way.
    if (reply->error() != QNetworkReply::NoError) qWarning("handleLogoutReply: reply error %d", int(reply->error()));
    logoutStepDone(serial, false);
}

void VyAccount::onLogout() {
    // The page's end is credited to the current serial, since the page has no serial of its own.
    logoutStepDone(logoutSerial_, true);
}

void VyAccount::stopWaitingForLogoutByCode() {
    // Marks the service's step done as if it had answered; its late reply then finds the flag
    // cleared and does nothing.
    if (logoutCodePending_) logoutStepDone(logoutSerial_, false);
}

void VyAccount::logoutStepDone(int serial, bool web) {
    // Trace: a logout with serial 3 sets both flags. The page's end clears the web flag and the
    // service's reply clears the code flag; only then do the name, icon and cookies go and
    // loggedOut fire. A repeated report of the same step stops at the pending check, so loggedOut
    // fires once.
    if (serial != logoutSerial_) return;
    bool& pending = web ? logoutWebPending_ : logoutCodePending_;
    if (!pending) return;
    pending = false;
    if (logoutWebPending_ || logoutCodePending_) return;
    {
        QMutexLocker lock(&mutex_);
        name_.clear();
        icon_.clear();
    }
    // The logout request is done or given up: the session's cookies go,
    // those the pages set while the logout went on among them.
    webLogin_->clearSession();
    emit loggedOut();
}
