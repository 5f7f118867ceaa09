// The page sign-in against account pages served over TLS behind a proxy:
// WebLogin on its own thread drives the browser view on the GUI thread.
#include "vyaccount/web_login.h"
#include "browser_page_server.h"
#include "controls/browser_cookie_manager.h"
#include "controls/browser_engine.h"
#include "controls/browser_navigation_policy.h"
#include "controls/browser_sign_in_page.h"
#include "controls/browser_web_view.h"
#include "support/message_capture.h"
#include "support/wait_for.h"
#include "utils/deployment.h"
#include "utils/http_utility.h"
#include "vyaccount/vy_account.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>
#include <QUrlQuery>
#include <QWebEnginePage>

namespace {

using sim::HttpRequest;
using sim::HttpResponder;
using sim::HttpResponse;

// The account host the page server serves over TLS. Deployment is pointed at it in SetUpTestSuite
// and in each SetUp.
const QString kAccount = QLatin1String(BrowserPageServer::kAccountHost);
// A distinctive value, so the tests can search log messages and Cookie headers for it.
const QByteArray kPassToken = "pt-4f1c9e-secret";

// The element ids match those that submit() fills and that the tests query. The error text is
// placed in the error element, and the form posts to the sign-in handler below.
QByteArray signInPage(const QByteArray& error) {
    return "<html><head><title>sign in</title></head><body>"
           "<form id=\"login-form\" method=\"post\" action=\"/pass/serviceLoginAuth\">"
           "<input id=\"user\" name=\"user\"><input id=\"password\" name=\"password\" type=\"password\">"
           "<button id=\"submit\" type=\"submit\">go</button></form><div id=\"error\">" +
           error + "</div></body></html>";
}

// The account service as the sign-in page sees it.
struct AccountPages {
    // The handlers capture this and read failPage and logoutStatus when each request arrives.
    // Tests change the answers simply by setting those fields.
    explicit AccountPages(BrowserPageServer* server) {
        server->page(QStringLiteral("/pass/serviceLogin"), [this](const HttpRequest&, const HttpResponder&) {
            // With failPage set the sign-in page answers 500, which the page-failure test expects
            // to become a network error.
            if (failPage) return BrowserPageServer::html("<html><body>down</body></html>", 500);
            return BrowserPageServer::html(signInPage(""));
        });
        // The request body is parsed as a URL-encoded form. Wrong credentials get the sign-in page
        // back with the error text. Right ones get a 302 to the home page that sets three Secure
        // cookies; isAccountCookie takes only secure cookies.
        server->page(QStringLiteral("/pass/serviceLoginAuth"), [](const HttpRequest& r, const HttpResponder&) {
            const QUrlQuery form(QString::fromUtf8(r.body));
            if (form.queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded) != QLatin1String("demo@vevodu.test") ||
                form.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded) != QLatin1String("ulo-demo-2026"))
                return BrowserPageServer::html(signInPage("wrong account or password"));
            HttpResponse res(302, QByteArray(), QByteArray());
            res.headers.append(sim::HttpHeader{"Set-Cookie", "passToken=" + kPassToken + "; Path=/; Secure"});
            res.headers.append(sim::HttpHeader{"Set-Cookie", "userId=1000123; Path=/; Secure"});
            res.headers.append(sim::HttpHeader{"Set-Cookie", "deviceId=wb_7a2; Path=/; Secure"});
            res.setHeader("Location", "https://account.ulo.test/pass/auth/security/home");
            return res;
        });
        server->page(QStringLiteral("/pass/auth/security/home"), [](const HttpRequest&, const HttpResponder&) {
            return BrowserPageServer::html("<html><body>signed in</body></html>");
        });
        // The raw query is kept so tests can read the userId and callback the logout sent.
        server->page(QStringLiteral("/pass/logout"), [this](const HttpRequest& r, const HttpResponder&) {
            logoutQuery = QString::fromUtf8(r.rawQuery);
            // The browser's request, not the account's own to the service.
            if (r.header("User-Agent") != HttpUtility::kUserAgent) logoutCookies << r.header("Cookie");
            // Any status other than 302 gets a page with that status and leaves the cookies in
            // place.
            if (logoutStatus != 302) return BrowserPageServer::html("<html><body>busy</body></html>", logoutStatus);
            HttpResponse res(302, QByteArray(), QByteArray());
            // Each of the three session cookies is expired with Max-Age=0, and the browser is sent
            // to the callback. With the root as callback, the root handler below then redirects to
            // the sign-in page.
            for (const char* name : {"passToken", "userId", "deviceId"})
                res.headers.append(sim::HttpHeader{"Set-Cookie", QByteArray(name) + "=; Path=/; Secure; Max-Age=0"});
            res.setHeader("Location", r.queryItem(QStringLiteral("callback")).toUtf8());
            return res;
        });
        // The root redirects to the sign-in page. That is how a logout whose callback is the root
        // ends on the sign-in path.
        server->page(QStringLiteral("/"), [](const HttpRequest&, const HttpResponder&) {
            HttpResponse res(302, QByteArray(), QByteArray());
            res.setHeader("Location",
                          "/pass/serviceLogin?sid=passport&_json=false&passive=true&hidden=fasle&_locale=zh_CN");
            return res;
        });
    }
    bool failPage = false;
    QString logoutQuery;
    // The Cookie header of each of the browser's requests to the logout
    // address.
    QList<QByteArray> logoutCookies;
    // 302 is the normal logout; any other value is returned as that status.
    int logoutStatus = 302;
};

// The page server and its handlers are shared by the suite. Each test gets its own view, plus a
// WebLogin running on an account thread while the view stays on the GUI thread.
class WebLoginTest : public ::testing::Test {
protected:
    // Deployment is pointed at the page server's CA file and proxy, so the view reaches the test
    // hosts over TLS.
    static void SetUpTestSuite() {
        if (!XvfbDisplay::available()) return;
        server_ = new BrowserPageServer();
        pages_ = new AccountPages(server_);
        Deployment& d = Deployment::instance();
        d.accountHost = kAccount;
        d.accountApiHost = QStringLiteral("api.account.ulo.test");
        d.caFile = server_->caFile();
        d.proxy = server_->proxyAddress();
    }
    static void TearDownTestSuite() {
        delete pages_;
        delete server_;
        pages_ = nullptr;
        server_ = nullptr;
    }

    void SetUp() override {
        ULO_REQUIRE_DISPLAY();
        ASSERT_TRUE(server_->isReady()) << server_->error().toStdString();
        // Reset each time, since the page-failure test changes the account host.
        Deployment::instance().accountHost = kAccount;
        pages_->failPage = false;
        pages_->logoutStatus = 302;
        pages_->logoutCookies.clear();
        view_ = new BrowserWebView();
        view_->setAttribute(Qt::WA_DeleteOnClose, false);
        view_->resize(800, 600);
        QObject::connect(view_, &BrowserWebView::loadFinished, [this](int code) { codes_ << code; });
        view_->show();

        // The thread must be running before login_ is moved onto it, so queued calls from
        // onAccountThread are executed.
        thread_.setObjectName(QStringLiteral("account"));
        thread_.start();
        login_ = new WebLogin();
        login_->setScriptPath(qEnvironmentVariable("ULO_SOURCE_DIR") +
                              QStringLiteral("/resources/html/scripts/vyaccount.js"));
        login_->moveToThread(&thread_);
        // Queued to this thread, as the account's signals reach the window.
        QObject::connect(login_, &WebLogin::passTokenGot, &receiver_, [this](QString pt, QString uid, QString did) {
            tokens_ = QStringList{pt, uid, did};
        });
        QObject::connect(login_, &WebLogin::logoutSuccess, &receiver_, [this] { ++logouts_; });
        QObject::connect(login_, &WebLogin::networkError, &receiver_,
                         [this](QNetworkReply::NetworkError e) { errors_ << int(e); });
        // The sign-in page wrapper is made here on the GUI thread and handed by value to init on
        // the account thread.
        onAccountThread([this, page = BrowserSignInPage::of(view_)] { login_->init(page); });
    }
    // login_ is deleted on its own thread, and the blocking queued call waits until that is done.
    // Only then is the thread stopped, and the view deleted last.
    void TearDown() override {
        if (login_)
            QMetaObject::invokeMethod(
                login_, [l = login_] { delete l; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
        delete view_;
    }

    // invokeMethod with a functor runs it in login_'s thread. It is queued and returns at once, so
    // callers wait on signals or loads afterwards.
    void onAccountThread(std::function<void()> f) { QMetaObject::invokeMethod(login_, std::move(f)); }

    // Same rule as onPage in the simulator test: a finished load since the last clear, on the
    // given path, within 20 s.
    bool waitLoad(const QString& path) {
        return waitFor([&] { return !codes_.isEmpty() && view_->currentUrl().path() == path; }, 20000);
    }

    void submit(const QString& user, const QString& password) {
        codes_.clear();
        view_->runScript(QStringLiteral("document.getElementById('user').value='%1';"
                                        "document.getElementById('password').value='%2';"
                                        "document.getElementById('submit').click();")
                             .arg(user, password));
    }

    // Returns an invalid QVariant if the page does not answer within 10 s.
    QVariant eval(const QString& js) {
        QVariant result;
        bool done = false;
        view_->page()->runJavaScript(js, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        waitFor([&] { return done; }, 10000);
        return result;
    }

    // On failure it records which loads finished and the final URL, so a timeout shows how far the
    // sign-in got.
    bool signIn() {
        codes_.clear();
        onAccountThread([this] { login_->login(); });
        if (!waitLoad(QStringLiteral("/pass/serviceLogin"))) return false;
        submit(QStringLiteral("demo@vevodu.test"), QStringLiteral("ulo-demo-2026"));
        const bool ok = waitFor([&] { return !tokens_.isEmpty(); }, 20000);
        if (!ok) {
            QStringList seen;
            for (int c : codes_) seen << QString::number(c);
            ADD_FAILURE() << "no pass token; loads " << seen.join(QLatin1Char(',')).toStdString() << " ending on "
                          << view_->currentUrl().toString().toStdString();
        }
        return ok;
    }

    static BrowserPageServer* server_;
    static AccountPages* pages_;
    BrowserWebView* view_ = nullptr;
    QThread thread_;
    WebLogin* login_ = nullptr;
    QObject receiver_;
    QList<int> codes_;
    QStringList tokens_;
    int logouts_ = 0;
    QList<int> errors_;
};

BrowserPageServer* WebLoginTest::server_ = nullptr;
AccountPages* WebLoginTest::pages_ = nullptr;

// A test on an X display reaches no session bus: D-Bus would otherwise start
// one of its own for the display, whose keyring then asks on that display
// for a password (and holds the desktop's secrets, not the test's).
TEST(TestSessionBus, ATestOnTheDisplayReachesNoSessionBus) {
    // The test is skipped without a display. It expects the session bus query to fail and no
    // secrets service to be listed.
    ULO_REQUIRE_DISPLAY();
    QProcess ping;
    ping.start(QStringLiteral("dbus-send"),
               {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--reply-timeout=5000"),
                QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus.ListActivatableNames")});
    // Allows up to 20 s, covering dbus-send's own 5 s reply timeout.
    ASSERT_TRUE(ping.waitForFinished(20000));
    EXPECT_NE(ping.exitCode(), 0) << ping.readAllStandardOutput().constData();
    EXPECT_FALSE(ping.readAllStandardOutput().contains("org.freedesktop.secrets"));
}

TEST_F(WebLoginTest, SignInOnThePageReportsThePassTokenCookiesAndLogsNoneOfThem) {
    MessageCapture log;
    ASSERT_TRUE(signIn());
    // The three values are exactly the cookies set by the sign-in handler.
    EXPECT_EQ(tokens_,
              (QStringList{QString::fromLatin1(kPassToken), QStringLiteral("1000123"), QStringLiteral("wb_7a2")}));
    EXPECT_EQ(view_->currentUrl().path(), QStringLiteral("/pass/auth/security/home"));
    // The page script ran in the page.
    EXPECT_EQ(eval(QStringLiteral("document.documentElement.getAttribute('data-vy-native')")).toString(),
              QStringLiteral("1"));
    for (const QString& m : log.messages())
        EXPECT_FALSE(m.contains(QString::fromLatin1(kPassToken))) << m.toStdString();
    // A reload of the page does not sign in a second time.
    tokens_.clear();
    codes_.clear();
    view_->reload();
    ASSERT_TRUE(waitLoad(QStringLiteral("/pass/auth/security/home")));
    spinFor(300);
    EXPECT_TRUE(tokens_.isEmpty());
}

TEST_F(WebLoginTest, WrongPasswordStaysOnTheSignInPage) {
    codes_.clear();
    onAccountThread([this] { login_->login(); });
    ASSERT_TRUE(waitLoad(QStringLiteral("/pass/serviceLogin")));
    submit(QStringLiteral("demo@vevodu.test"), QStringLiteral("not-the-password"));
    // The form posts to the sign-in handler, which answers with the page itself. The path
    // therefore ends on that handler, not on the sign-in page.
    ASSERT_TRUE(waitLoad(QStringLiteral("/pass/serviceLoginAuth")));
    spinFor(300);
    EXPECT_TRUE(tokens_.isEmpty());
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('error').textContent")).toString(),
              QStringLiteral("wrong account or password"));
    // A rejected password is no network error.
    EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(WebLoginTest, LogoutThroughThePageEndsOnTheSignInPageWithTheCookiesGone) {
    ASSERT_TRUE(signIn());
    // The userId passed here must appear in the logout query, as the checks below require.
    onAccountThread([this] { login_->logoutByWeb(QStringLiteral("1000123")); });
    ASSERT_TRUE(waitFor([&] { return logouts_ == 1; }, 20000));
    // The logout's callback is the root, which redirects to the sign-in page.
    EXPECT_EQ(view_->currentUrl().path(), QStringLiteral("/pass/serviceLogin"));
    const QUrlQuery q(pages_->logoutQuery);
    EXPECT_EQ(q.queryItemValue(QStringLiteral("userId")), QStringLiteral("1000123"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("callback"), QUrl::FullyDecoded),
              QStringLiteral("https://account.ulo.test/"));
    EXPECT_TRUE(BrowserEngine::cookieManager()
                    ->cookiesForUrl(QUrl(QStringLiteral("https://account.ulo.test/pass/auth/security/home")))
                    .isEmpty());
}

// The account's logout through the page: the page's logout request carries
// the session's cookies (they go only once it is done), and whatever the
// logout page answers, the logout ends (no network error) and the next
// sign-in shows the form.
TEST_F(WebLoginTest, AccountLogoutSendsTheSessionsCookiesAndEndsOnTheSignInPage) {
    // Each case uses a fresh VyAccount on the shared view. loggingOut limits the error check to
    // errors raised between logout and the cookie check.
    struct Case {
        const char* name;
        int logoutStatus;
    };
    const Case cases[] = {{"the logout goes through", 302}, {"the service is busy", 503}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pages_->logoutStatus = c.logoutStatus;
        pages_->logoutCookies.clear();
        VyAccount account;
        int logouts = 0;
        bool loggingOut = false;
        QList<int> errorsInLogout;
        QObject::connect(&account, &VyAccount::loggedOut, &receiver_, [&] { ++logouts; });
        QObject::connect(&account, &VyAccount::networkError, &receiver_, [&](QNetworkReply::NetworkError e) {
            if (loggingOut) errorsInLogout << int(e);
        });
        codes_.clear();
        account.loginByWeb(BrowserSignInPage::of(view_));
        ASSERT_TRUE(waitLoad(QStringLiteral("/pass/serviceLogin")));
        submit(QStringLiteral("demo@vevodu.test"), QStringLiteral("ulo-demo-2026"));
        // The cookies were taken (the service login after them goes nowhere
        // here).
        ASSERT_TRUE(waitFor([&] { return !account.userId().isEmpty(); }, 20000));

        loggingOut = true;
        account.logout();
        ASSERT_TRUE(waitFor([&] { return logouts == 1; }, 20000));
        // The first logout request must still carry the pass token, showing the cookies are only
        // removed after it.
        ASSERT_FALSE(pages_->logoutCookies.isEmpty());
        EXPECT_TRUE(pages_->logoutCookies.first().contains("passToken=" + kPassToken))
            << pages_->logoutCookies.first().constData();
        EXPECT_TRUE(errorsInLogout.isEmpty());
        // The cookie store empties asynchronously, so it is polled for up to 5 s.
        EXPECT_TRUE(waitFor(
            [] {
                return BrowserEngine::cookieManager()
                    ->cookiesForUrl(QUrl(QStringLiteral("https://account.ulo.test/pass/auth/security/home")))
                    .isEmpty();
            },
            5000));
        loggingOut = false;

        // As the window does on the logout: the sign-in page, with its form.
        codes_.clear();
        account.loginByWeb(BrowserSignInPage::of(view_));
        ASSERT_TRUE(waitLoad(QStringLiteral("/pass/serviceLogin")));
        spinFor(300);
        EXPECT_EQ(view_->currentUrl().path(), QStringLiteral("/pass/serviceLogin"));
        EXPECT_EQ(eval(QStringLiteral("document.getElementById('login-form') ? 'form' : ''")).toString(),
                  QStringLiteral("form"));
        EXPECT_EQ(logouts, 1);
    }
}

// A 500 from the account host and an unreachable host both surface as a single HostNotFoundError.
// Each also logs its own on_loadFinished warning.
TEST_F(WebLoginTest, PageFailuresBecomeNetworkErrors) {
    struct Case {
        const char* why;
        QString host;
        bool failPage;
        QString warning;
    };
    const Case cases[] = {
        {"server error page", kAccount, true, QStringLiteral("on_loadFinished fail:500")},
        {"host unreachable", QStringLiteral("down.ulo.test"), false, QStringLiteral("on_loadFinished fail:501")},
    };
    for (const Case& c : cases) {
        errors_.clear();
        // The host is changed for this test only; SetUp restores it for the next.
        Deployment::instance().accountHost = c.host;
        pages_->failPage = c.failPage;
        MessageCapture log;
        onAccountThread([this] { login_->login(); });
        ASSERT_TRUE(waitFor([&] { return !errors_.isEmpty(); }, 20000))
            << c.why << " loads " << codes_.size() << " " << (codes_.isEmpty() ? 0 : codes_.last()) << " "
            << log.messages().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(errors_, QList<int>{int(QNetworkReply::HostNotFoundError)}) << c.why;
        EXPECT_TRUE(log.contains(c.warning)) << c.why;
    }
}

// Someone on the network answers a plain-http navigation of the view with a
// redirect to the account host's home page over http, setting cookies of
// their own: the sign-in does not take them.
TEST_F(WebLoginTest, PlainHttpAnswerWithTheHomePathAndCookiesIsNoSignIn) {
    // The proxy's plain-http answerer plays the network. The home path gets a page that sets
    // forged cookies, and any other address is redirected to that home path over plain http.
    const QByteArray forged = "pt-forged-by-the-network";
    server_->proxy().setPlainAnswerer([forged](const QByteArray&, const QUrl& url) -> QByteArray {
        if (url.host() == QLatin1String("account.ulo.test") && url.path() == QLatin1String("/pass/auth/security/home"))
            return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nSet-Cookie: passToken=" + forged +
                   "; Path=/\r\nSet-Cookie: userId=666; Path=/\r\nSet-Cookie: deviceId=evil; Path=/\r\n"
                   "Content-Length: 24\r\nConnection: close\r\n\r\n<html>signed in?</html>\n";
        return "HTTP/1.1 302 Found\r\nLocation: http://account.ulo.test/pass/auth/security/home\r\n"
               "Content-Length: 0\r\nConnection: close\r\n\r\n";
    });
    codes_.clear();
    onAccountThread([this] { login_->login(); });
    ASSERT_TRUE(waitLoad(QStringLiteral("/pass/serviceLogin")));
    // Plain requests counted from here on. More than one past this point means the redirect was
    // also followed.
    const int before = server_->proxy().plainRequests();
    codes_.clear();
    MessageCapture log;
    QList<QUrl> outside;
    BrowserNavigationPolicy::setOutsideOpenerForTest([&outside](const QUrl& url) { outside << url; });
    // Any plain-http address the page is sent to.
    view_->runScript(QStringLiteral("location.href='http://news.ulo.test/today'"));
    // Any outcome ends the wait: the redirect followed, a token reported, an outside open, or a
    // refusal logged. Its result is not checked; only the token check below decides the test.
    waitFor(
        [&] {
            return server_->proxy().plainRequests() > before + 1 || !tokens_.isEmpty() || !outside.isEmpty() ||
                   log.contains(QStringLiteral("navigation refused"));
        },
        10000);
    // Gives a late token report time to arrive before the hooks are removed and tokens_ is
    // checked.
    spinFor(500);
    BrowserNavigationPolicy::setOutsideOpenerForTest(nullptr);
    server_->proxy().setPlainAnswerer(nullptr);
    EXPECT_TRUE(tokens_.isEmpty()) << tokens_.join(QLatin1Char(',')).toStdString();
}

// A URL counts as signed in only when it uses https, the account host (in any case), the default
// port, no user info, and exactly the home path. An explicit :443 passes and :8443 fails.
TEST(WebLoginRules, OnlyTheAccountHostsHomePageOverTlsIsASignIn) {
    Deployment::instance().accountHost = kAccount;
    struct Case {
        const char* url;
        bool signedIn;
    };
    const Case cases[] = {
        {"https://account.ulo.test/pass/auth/security/home", true},
        {"https://ACCOUNT.ulo.test/pass/auth/security/home?x=1", true},
        {"https://account.ulo.test:443/pass/auth/security/home", true},
        {"http://account.ulo.test/pass/auth/security/home", false},
        {"https://account.ulo.test:8443/pass/auth/security/home", false},
        {"https://account.ulo.test.evil.test/pass/auth/security/home", false},
        {"https://evil.test/pass/auth/security/home", false},
        {"https://account.ulo.test/x/pass/auth/security/home", false},
        {"https://account.ulo.test/pass/auth/security/homepage", false},
        {"https://user@account.ulo.test/pass/auth/security/home", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WebLogin::isSignedInPage(QUrl(QString::fromLatin1(c.url))), c.signedIn) << c.url;
}

// A cookie is taken only when it is Secure and its domain is the account host, with or without a
// leading dot. A cookie for the parent domain or a sibling host is refused.
TEST(WebLoginRules, OnlySecureCookiesOfTheAccountHostAreTaken) {
    Deployment::instance().accountHost = kAccount;
    struct Case {
        const char* domain;
        bool secure;
        bool taken;
    };
    const Case cases[] = {
        {"account.ulo.test", true, true},   {".account.ulo.test", true, true},
        {"account.ulo.test", false, false},  // set over plain http
        {".ulo.test", true, false},          // a neighbour's cookie for the parent domain
        {"cdn.ulo.test", true, false},      {"", true, false},
    };
    for (const Case& c : cases) {
        QNetworkCookie cookie("passToken", "pt");
        cookie.setDomain(QString::fromLatin1(c.domain));
        cookie.setSecure(c.secure);
        EXPECT_EQ(WebLogin::isAccountCookie(cookie), c.taken) << c.domain << " secure " << c.secure;
    }
}

// A second init with the view WebLogin already has is logged as "webview not changed:".
TEST_F(WebLoginTest, TheSameViewTwiceIsKept) {
    MessageCapture log;
    onAccountThread([this, page = BrowserSignInPage::of(view_)] { login_->init(page); });
    EXPECT_TRUE(waitFor([&] { return log.contains(QStringLiteral("webview not changed:")); }, 5000));
}

}  // namespace
