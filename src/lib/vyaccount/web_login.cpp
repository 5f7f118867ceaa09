/*
 * Drives the sign-in page through the SignInPage interface. init() attaches a page and registers
 * the script, login() loads the sign-in page, and onLoadFinished() watches each load, starting a
 * cookie visit once the page reaches the signed-in security home. visitCookie() and visitEnded()
 * collect the account host's passToken, userId and deviceId cookies and hand them on with
 * passTokenGot. Logout sends the page to the logout address by script; two single-shot timers
 * bound the wait for that load, and endLogoutLoad() is where a logout load ends. The flags
 * loggingIn_, loggingOut_, logoutLoading_, signInWaiting_ and visiting_ track which flow is under
 * way.
 */
#include "vyaccount/web_login.h"

#include "utils/client_utility.h"
#include "utils/deployment.h"
#include "utils/install_layout.h"
#include "utils/structured_log.h"
#include "vyaccount/secret_text.h"

#include <QCoreApplication>
#include <QUrlQuery>

namespace {

const QString kSecurityHomePath = QStringLiteral("/pass/auth/security/home");
const QString kSignInPath = QStringLiteral("/pass/serviceLogin");
const QString kLogoutPath = QStringLiteral("/pass/logout");

// https on the default port of the account host itself, at exactly path.
bool isAccountPage(const QUrl& url, const QString& path) {
    // Example: the account host on port 443 at the exact path passes. http, port 8443, a user-info
    // prefix, another path or a subdomain of the account host are all refused.
    return url.isValid() && url.scheme() == QLatin1String("https") && url.port(443) == 443 &&
           url.userInfo().isEmpty() && !url.host().isEmpty() &&
           url.host().compare(Deployment::instance().accountHost, Qt::CaseInsensitive) == 0 && url.path() == path;
}

QUrl accountUrl(const QString& path, const QList<QPair<QString, QString>>& items) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(Deployment::instance().accountHost);
    url.setPath(path);
    // Items are set through QUrlQuery, so their values are encoded when the URL is written out.
    QUrlQuery query;
    query.setQueryItems(items);
    url.setQuery(query);
    return url;
}

}  // namespace

WebLogin::WebLogin(QObject* parent)
    : QObject(parent),
      scriptPath_(defaultScriptPath()),
      logoutWait_(new QTimer(this)),
      logoutEndWait_(new QTimer(this)) {
    logoutWait_->setSingleShot(true);
    // The longest a sign-in waits for a logout page to finish before the sign-in page replaces it.
    logoutWait_->setInterval(kLogoutPageWaitMs);
    // On timeout the load is stopped and the logout ended as if it had finished; endLogoutLoad
    // then loads the waiting sign-in page.
    connect(logoutWait_, &QTimer::timeout, this, [this] {
        qWarning("the logout page has not finished; the sign-in page replaces it");
        if (page_) page_->stop();
        endLogoutLoad();
    });
    logoutEndWait_->setSingleShot(true);
    logoutEndWait_->setInterval(kLogoutEndWaitMs);
    // The same end, for a logout with no sign-in waiting: logoutEnded is still emitted, so the
    // account's logout does not hang on the page.
    connect(logoutEndWait_, &QTimer::timeout, this, [this] {
        qWarning("the logout page has not finished; the logout ends without it");
        if (page_) page_->stop();
        endLogoutLoad();
    });
    // Its signals cross to the window's thread.
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
}

WebLogin::~WebLogin() = default;

QString WebLogin::defaultScriptPath() {
    return InstallLayout::dataFile(QStringLiteral("html/scripts/vyaccount.js"));
}

QUrl WebLogin::signInPageUrl() {
    return accountUrl(QStringLiteral("/pass/serviceLogin"), {{QStringLiteral("sid"), QStringLiteral("passport")},
                                                             {QStringLiteral("_json"), QStringLiteral("false")},
                                                             {QStringLiteral("passive"), QStringLiteral("true")},
                                                             {QStringLiteral("hidden"), QStringLiteral("fasle")},
                                                             {QStringLiteral("_locale"), QStringLiteral("zh_CN")}});
}

QUrl WebLogin::logoutUrl(const QString& userId) {
    const QString root = QStringLiteral("https://") + Deployment::instance().accountHost + QLatin1Char('/');
    // callback points back at the account host's root address.
    return accountUrl(QStringLiteral("/pass/logout"), {{QStringLiteral("userId"), userId},
                                                       {QStringLiteral("callback"), root},
                                                       {QStringLiteral("_json"), QStringLiteral("true")},
                                                       {QStringLiteral("passive"), QStringLiteral("true")},
                                                       {QStringLiteral("hidden"), QStringLiteral("false")}});
}

bool WebLogin::isSignedInPage(const QUrl& url) {
    return isAccountPage(url, kSecurityHomePath);
}

bool WebLogin::isAccountCookie(const QNetworkCookie& cookie) {
    // Only secure cookies count, and only when their domain, without a leading dot, equals the
    // account host; cookies of any other host on the page are skipped.
    if (!cookie.isSecure()) return false;
    QString domain = cookie.domain();
    if (domain.startsWith(QLatin1Char('.'))) domain.remove(0, 1);
    return !domain.isEmpty() && domain.compare(Deployment::instance().accountHost, Qt::CaseInsensitive) == 0;
}

void WebLogin::init(SignInPage* page) {
    ULO_LOG_INFO("start WebLogin::init");
    // The same page again keeps its existing connections, so the signals are not connected twice.
    if (page_ && page_ == page) {
        qWarning("webview not changed:%p", static_cast<void*>(page));
    } else {
        // Signals of the previous page stop reaching this object.
        if (page_) disconnect(page_, nullptr, this, nullptr);
        page_ = page;
        // A logout load in the view left behind is none of the new one's:
        // the logout ends with it.
        if (logoutLoading_) {
            logoutLoading_ = false;
            logoutWait_->stop();
            logoutEndWait_->stop();
            emit logoutEnded();
        }
        if (page) {
            // The script is registered as soon as the page exists, and runs
            // at the end of every load from then on.
            connect(page, &SignInPage::ready, this, &WebLogin::registerPageScript);
            connect(page, &SignInPage::loaded, this, &WebLogin::onLoadFinished);
            // A page that is already ready emitted ready before the connection was made, so the
            // script is registered now.
            if (page->isReady()) registerPageScript();
        }
    }
    ULO_LOG_INFO("start WebLogin::init end");
}

void WebLogin::registerPageScript() {
    if (!page_) return;
    // The file is read on each registration; an empty or missing file registers nothing.
    const QString script = ClientUtility::readFileText(scriptPath_);
    if (script.isEmpty()) {
        qWarning("page script not found: %s", qUtf8Printable(scriptPath_));
        return;
    }
    page_->registerScript(script);
}

void WebLogin::login() {
    ULO_LOG_INFO("start WebLogin::login");
    loggingIn_ = true;
    // While the page still loads the logout address, the sign-in waits up to kLogoutPageWaitMs;
    // endLogoutLoad then loads the sign-in page.
    if (logoutLoading_ && page_) {
        signInWaiting_ = true;
        logoutWait_->start();
    } else {
        loadSignInPage();
    }
    ULO_LOG_INFO("start WebLogin::login end");
}

void WebLogin::loadSignInPage() {
    signInWaiting_ = false;
    if (page_)
        page_->load(signInPageUrl());
    else
        qWarning("web client is not ready");
}

void WebLogin::endLogoutLoad() {
    // ended guards the signal, so logoutEnded goes out once per logout load even when a timer and
    // a load end both reach here.
    const bool ended = logoutLoading_;
    logoutLoading_ = false;
    logoutWait_->stop();
    logoutEndWait_->stop();
    if (ended) emit logoutEnded();
    if (signInWaiting_) loadSignInPage();
}

bool WebLogin::logoutByWeb(const QString& userId) {
    // loggingIn_ is cleared so that reaching the home page during logout starts no cookie visit.
    loggingOut_ = true;
    loggingIn_ = false;
    // Values from an earlier visit are wiped before the logout starts.
    forgetTaken();
    if (!page_) {
        qWarning("web client is not ready");
        return false;
    }
    // A fully encoded URL holds neither quotes nor backslashes; escaped all the
    // same, since the user id comes from the service.
    QString target = logoutUrl(userId).toString(QUrl::FullyEncoded);
    target.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    // The escaped URL is assigned as a JavaScript string to top.location.href, so the top frame
    // navigates to it.
    page_->runScript(QStringLiteral("top.location.href=\"") + target + QLatin1Char('"'));
    // Set after the script is queued, and the end wait starts with it, so a logout page that never
    // finishes still ends the logout.
    logoutLoading_ = true;
    logoutEndWait_->start();
    return true;
}

void WebLogin::forgetTaken() {
    SecretText::wipe(passToken_);
    userId_.clear();
    deviceId_.clear();
}

void WebLogin::clearSession() {
    forgetTaken();
    // With no page there are no cookies to delete; the taken values are wiped either way.
    if (page_) page_->deleteAllCookies();
}

void WebLogin::onLoadFinished(int httpCode) {
    // The logout load has ended once the page shows its answer, the sign-in
    // page it leads back to, or a failure; the page it left may still report
    // its own end first.
    const bool logoutLoad = logoutLoading_;
    // Example: a 200 on some other account page does not end the logout load, while a 500 on any
    // page does, since 500/100 is 5.
    if (logoutLoading_ && page_) {
        const QUrl url = page_->url();
        if (httpCode / 100 != 2 || isAccountPage(url, kLogoutPath) || isAccountPage(url, kSignInPath)) endLogoutLoad();
    }
    if (httpCode / 100 != 2) {
        qWarning("on_loadFinished fail:%d", httpCode);
        // A logout ends on the sign-in page whatever the logout page
        // answered: its failure is no network error of the user's.
        if (logoutLoad) return;
        // Only 4xx and 5xx become a network error (HostNotFoundError); 0, meaning no answer, and
        // 3xx are only logged.
        if (httpCode / 100 == 4 || httpCode / 100 == 5) emit networkError(QNetworkReply::HostNotFoundError);
        return;
    }
    if (!page_) return;
    const QUrl url = page_->url();
    // visiting_ keeps a repeated load of the home page from starting a second visit during one.
    // visitCookies returns false when the page keeps no cookies yet, which leaves visiting_ clear
    // so the next load tries again.
    if (loggingIn_ && !visiting_ && isSignedInPage(url)) {
        forgetTaken();
        visiting_ = page_->visitCookies(url, this, this);
    }
    // logoutSuccess fires on the first load of the sign-in page after a logout was asked for.
    if (loggingOut_ && isAccountPage(url, kSignInPath)) {
        loggingOut_ = false;
        forgetTaken();
        emit logoutSuccess();
    }
}

void WebLogin::visitCookie(const QNetworkCookie& cookie) {
    if (!isAccountCookie(cookie)) return;
    const QByteArray name = cookie.name();
    const QString value = QString::fromUtf8(cookie.value());
    // Names are compared exactly and other cookies are ignored; a later cookie with the same name
    // replaces the earlier value.
    if (name == "passToken")
        passToken_ = SecretText::ownCopy(value);
    else if (name == "userId")
        userId_ = value;
    else if (name == "deviceId")
        deviceId_ = value;
}

void WebLogin::visitEnded() {
    visiting_ = false;
    // A visit that ends after the sign-in was given up or already reported sends nothing.
    if (!loggingIn_) return;
    if (passToken_.isEmpty() || userId_.isEmpty()) {
        // Without them the service login cannot succeed; the page stays.
        qWarning("sign-in page left no pass token cookies");
        return;
    }
    // Cleared before the emit, so only one passTokenGot goes out per sign-in.
    loggingIn_ = false;
    emit passTokenGot(passToken_, userId_, deviceId_);
    // Reported: the account keeps them from here on.
    forgetTaken();
}
