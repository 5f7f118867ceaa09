// The embedded browser against pages served over TLS on loopback, reached
// through a proxy as the deployment's pages are, on a private X display.
#include "controls/browser_web_view.h"
#include "browser_page_server.h"
#include "controls/browser_client_handler.h"
#include "controls/browser_cookie_manager.h"
#include "controls/browser_engine.h"
#include "controls/browser_navigation_policy.h"
#include "controls/browser_page.h"
#include "support/message_capture.h"
#include "support/wait_for.h"
#include "user_click.h"
#include "utils/deployment.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWebEnginePage>

namespace {

// The account host the page server answers for; tests build addresses from it with pageUrl.
const QString kAccount = QLatin1String(BrowserPageServer::kAccountHost);

// Puts an https scheme before host and path, so pathAndQuery must begin with a slash, e.g.
// (kAccount, "/target?via=link").
QUrl pageUrl(const QString& host, const QString& pathAndQuery) {
    return QUrl(QStringLiteral("https://") + host + pathAndQuery);
}

// Records each reported cookie as "name=value", then a "visit ended" marker, in the order the
// callbacks arrive; the cookie test takes everything before the marker as the cookie list.
class CookieRecorder : public QObject, public BrowserCookieVisitor {
public:
    void visitCookie(const QNetworkCookie& c) override {
        events << QString::fromUtf8(c.name()) + QLatin1Char('=') + QString::fromUtf8(c.value());
    }
    void visitEnded() override { events << QStringLiteral("visit ended"); }
    QStringList events;
};

// One page server and one set of deployment settings serve the whole suite. Each test gets a fresh
// view, which must reach Created before the test body runs.
class BrowserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // With no display, server_ stays null and the deployment is left as it was.
        if (!XvfbDisplay::available()) return;
        server_ = new BrowserPageServer();
        Deployment& d = Deployment::instance();
        // Points the singleton deployment at the server: account hosts, its CA file and its proxy.
        // The view then reaches the loopback pages as it would reach the deployment's pages.
        d.accountHost = kAccount;
        d.accountApiHost = QStringLiteral("api.account.ulo.test");
        d.caFile = server_->caFile();
        d.proxy = server_->proxyAddress();

        using sim::HttpRequest;
        using sim::HttpResponder;
        using sim::HttpResponse;
        // Each handler returns a fixed answer; /popup and /links carry the element ids the tests
        // click (#open, #blank, #help, #plain).
        server_->page(QStringLiteral("/"), [](const HttpRequest&, const HttpResponder&) {
            return BrowserPageServer::html("<html><head><title>home</title></head><body>home</body></html>");
        });
        server_->page(QStringLiteral("/popup"), [](const HttpRequest&, const HttpResponder&) {
            return BrowserPageServer::html(
                "<html><body><a id=\"blank\" target=\"_blank\" href=\"/target?via=link\">go</a>"
                "<button id=\"open\" onclick=\"window.open('/target?via=open')\">open</button></body></html>");
        });
        server_->page(QStringLiteral("/target"), [](const HttpRequest&, const HttpResponder&) {
            return BrowserPageServer::html("<html><head><title>target</title></head><body>t</body></html>");
        });
        server_->page(QStringLiteral("/links"), [](const HttpRequest&, const HttpResponder&) {
            return BrowserPageServer::html(
                "<html><body><a id=\"help\" href=\"https://cdn.ulo.test/help\">help</a>"
                "<a id=\"plain\" href=\"http://news.ulo.test/\">news</a>"
                "<a id=\"blank\" target=\"_blank\" href=\"https://cdn.ulo.test/new\">new</a>"
                "</body></html>");
        });
        server_->page(QStringLiteral("/missing"), [](const HttpRequest&, const HttpResponder&) {
            return BrowserPageServer::html("<html><body>no such page</body></html>", 404);
        });
        // The answer is deferred, so the load stays pending until the abort test stops it.
        server_->page(QStringLiteral("/hang"),
                      [](const HttpRequest&, const HttpResponder&) { return HttpResponse::defer(); });
        // Four cookies: a Secure HttpOnly passToken, a plain userId, one limited to /other and one
        // for the parent domain. The visit test expects all but the /other one at a path under
        // /pass.
        server_->page(QStringLiteral("/cookies"), [](const HttpRequest&, const HttpResponder&) {
            HttpResponse r = BrowserPageServer::html("<html><body>cookies</body></html>");
            r.headers.append(sim::HttpHeader{"Set-Cookie", "passToken=pt-7; Path=/; Secure; HttpOnly"});
            r.headers.append(sim::HttpHeader{"Set-Cookie", "userId=42; Path=/"});
            r.headers.append(sim::HttpHeader{"Set-Cookie", "elsewhere=no; Path=/other"});
            r.headers.append(sim::HttpHeader{"Set-Cookie", "shared=yes; Domain=ulo.test; Path=/"});
            return r;
        });
    }
    // When setup was skipped, server_ is null and deleting it does nothing.
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    // Each test checks the display and the server first, then builds and shows a new view.
    void SetUp() override {
        ULO_REQUIRE_DISPLAY();
        ASSERT_TRUE(server_->isReady()) << server_->error().toStdString();
        // Addresses the view would hand to the desktop's browser are collected in outside_
        // instead; TearDown puts the opener back by passing nullptr.
        BrowserNavigationPolicy::setOutsideOpenerForTest([this](const QUrl& url) { outside_ << url; });
        view_ = new BrowserWebView();
        // TearDown deletes the view itself, so closing must not delete it too.
        view_->setAttribute(Qt::WA_DeleteOnClose, false);
        view_->resize(800, 600);
        // Every load end the view reports is appended to codes_ in order; load() and the tests
        // clear it and read from it.
        QObject::connect(view_, &BrowserWebView::loadFinished, [this](int code) { codes_ << code; });
        view_->show();
        // show() only requests the browser, so the test waits up to 20 s for the Created state
        // before using page().
        ASSERT_TRUE(waitFor([this] { return view_->state() == BrowserWebView::Created; }, 20000));
    }
    void TearDown() override {
        delete view_;
        BrowserNavigationPolicy::setOutsideOpenerForTest(nullptr);
    }

    // Loads url and returns the status of the first load end, -1 when none.
    int load(const QUrl& url, int ms = 20000) {
        // Clearing first makes the first code belong to this load. For /missing that gives
        // kHttpErrorStatus, not the 200 of an earlier page.
        codes_.clear();
        view_->loadUrl(url);
        // On a timeout the result is -1; otherwise it is the first code, even if later ends
        // arrive.
        if (!waitFor([this] { return !codes_.isEmpty(); }, ms)) return -1;
        return codes_.first();
    }

    // Runs js in the page and spins the event loop for up to 10 s for its result; with no result
    // in time, an empty QVariant comes back.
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

    // Waits for the engine's own end of the next load (our signal, when there
    // is one, comes first).
    bool waitEngineLoadEnd(const std::function<void()>& start) {
        // Used where the view reports no end of its own (about:blank, a stopped load), so a test
        // knows the engine has finished before it checks codes_.
        bool ended = false;
        // Connected before start() runs, so an end fired during start is not missed; disconnected
        // afterwards, so later loads no longer set the local flag.
        auto c = QObject::connect(view_->page(), &QWebEnginePage::loadFinished, [&](bool) { ended = true; });
        start();
        const bool ok = waitFor([&] { return ended; }, 20000);
        QObject::disconnect(c);
        return ok;
    }

    // Shared by every test of the suite: created in SetUpTestSuite and deleted in
    // TearDownTestSuite.
    static BrowserPageServer* server_;
    BrowserWebView* view_ = nullptr;
    QList<int> codes_;
    QList<QUrl> outside_;
};

BrowserPageServer* BrowserTest::server_ = nullptr;

// Three outcomes. A served page ends with 200. A 404 answer ends with kHttpErrorStatus and no
// failure line. An unreachable host ends with 501 and a "Failed to load URL" line naming the
// address.
TEST_F(BrowserTest, LoadEndsReportStatusOfThePageTheErrorAnswerOrTheEngineErrorPage) {
    struct Case {
        QUrl url;
        int status;
        bool logsFailure;
    };
    const Case cases[] = {
        {pageUrl(kAccount, QStringLiteral("/")), 200, false},
        {pageUrl(kAccount, QStringLiteral("/missing")), BrowserClientHandler::kHttpErrorStatus, false},
        {pageUrl(QStringLiteral("down.ulo.test"), QStringLiteral("/")), 501, true},
    };
    // The unreachable host is one the view may show.
    Deployment& d = Deployment::instance();
    // down.ulo.test is made the API host so the policy lets the load through and the failure comes
    // from the network, not from a refusal.
    const QString apiHost = d.accountApiHost;
    d.accountApiHost = QStringLiteral("down.ulo.test");
    for (const Case& c : cases) {
        MessageCapture log;
        EXPECT_EQ(load(c.url), c.status) << c.url.toString().toStdString();
        EXPECT_EQ(log.contains(QStringLiteral("Failed to load URL ") + c.url.toString()), c.logsFailure)
            << c.url.toString().toStdString();
    }
    // Later tests share the singleton deployment, so the API host is put back.
    d.accountApiHost = apiHost;
}

// A window the user's click opens shows its page of the account hosts in the
// view itself (a script's window.open without a click opens nothing: see
// hostile_page_test.cpp).
TEST_F(BrowserTest, WindowOpenAndBlankTargetLoadInTheSameFrameAndOpenNoWindow) {
    // clicked is a selector on /popup, and via is the query value its target carries, so the
    // expected address shows which control loaded it.
    struct Case {
        const char* name;
        QString clicked;
        QString via;
    };
    const Case cases[] = {
        {"window.open", QStringLiteral("#open"), QStringLiteral("open")},
        {"target=_blank link", QStringLiteral("#blank"), QStringLiteral("link")},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(load(pageUrl(kAccount, QStringLiteral("/popup"))), 200) << c.name;
        // The count of top-level widgets before the click shows that the click added no window.
        const int windowsBefore = QApplication::topLevelWidgets().size();
        codes_.clear();
        ASSERT_TRUE(userClick(view_, c.clicked)) << c.name;
        ASSERT_TRUE(waitFor([this] { return !codes_.isEmpty(); })) << c.name;
        EXPECT_EQ(codes_.first(), 200) << c.name;
        EXPECT_EQ(view_->currentUrl(), pageUrl(kAccount, QStringLiteral("/target?via=") + c.via)) << c.name;
        EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore) << c.name;
        // Waits up to 5 s for the client handler to report no popups.
        EXPECT_TRUE(waitFor([this] { return view_->clientHandler()->popupCount() == 0; }, 5000)) << c.name;
    }
}

// The view has no address bar: whatever a page does, its main frame stays on
// the account hosts over https; links elsewhere go to the desktop's browser.
TEST_F(BrowserTest, PagesCannotTakeTheViewOffTheAccountHosts) {
    // Any plain http request through the proxy gets a page with a form. A case that reached plain
    // http would then show up in codes_ or in plainRequests.
    server_->proxy().setPlainAnswerer([](const QByteArray&, const QUrl&) -> QByteArray {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 34\r\nConnection: close\r\n\r\n"
               "<html><form>password</form></html>";
    });
    struct Case {
        const char* why;
        QString trigger;  // a script, or "#id": the user clicks that element
        QUrl outside;     // what the desktop's browser is given, if anything
    };
    const Case cases[] = {
        {"script to plain http", QStringLiteral("location.href='http://news.ulo.test/login'"), QUrl()},
        {"script to a data: page", QStringLiteral("location.href='data:text/html,<form>password</form>'"), QUrl()},
        {"script to a program resource", QStringLiteral("location.href='qrc:/res/css/general.css'"), QUrl()},
        {"script to another https host", QStringLiteral("location.href='https://cdn.ulo.test/'"), QUrl()},
        {"link to another https host", QStringLiteral("#help"), QUrl(QStringLiteral("https://cdn.ulo.test/help"))},
        {"link to plain http", QStringLiteral("#plain"), QUrl(QStringLiteral("http://news.ulo.test/"))},
        {"link to a new window", QStringLiteral("#blank"), QUrl(QStringLiteral("https://cdn.ulo.test/new"))},
        // The same links followed by the page's script, not by the user.
        {"script following a link to another host", QStringLiteral("document.getElementById('help').click()"), QUrl()},
        {"script following a link to a new window", QStringLiteral("document.getElementById('blank').click()"), QUrl()},
        {"window.open of plain http", QStringLiteral("window.open('http://news.ulo.test/open')"), QUrl()},
    };
    // Each case starts from a fresh load of /links, so the address, codes and request counts are
    // measured against that page.
    const QUrl links = pageUrl(kAccount, QStringLiteral("/links"));
    for (const Case& c : cases) {
        ASSERT_EQ(load(links), 200) << c.why;
        outside_.clear();
        codes_.clear();
        // Request counts taken before the trigger; any rise means the page reached plain http or
        // the cdn host.
        const int plainBefore = server_->proxy().plainRequests();
        const int cdnBefore = server_->requests(QStringLiteral("cdn.ulo.test"));
        MessageCapture log;
        if (c.trigger.startsWith(QLatin1Char('#')))
            ASSERT_TRUE(userClick(view_, c.trigger)) << c.why;
        else
            view_->runScript(c.trigger);
        // Refused, or handed to the desktop's browser.
        waitFor(
            [&] {
                // Stops at the first sign of an outcome (an outside open, a load end or a refusal
                // line), or after 5 s.
                return !outside_.isEmpty() || !codes_.isEmpty() || log.contains(QStringLiteral("refused")) ||
                       log.contains(QStringLiteral("no click of the user"));
            },
            5000);
        // Extra time lets a late navigation or request show up before the checks.
        spinFor(300);
        // The main frame must still be at /links, compared as strings.
        EXPECT_EQ(view_->page()->url().toString(), links.toString()) << c.why;
        EXPECT_TRUE(codes_.isEmpty()) << c.why;
        EXPECT_EQ(server_->proxy().plainRequests(), plainBefore) << c.why;
        EXPECT_EQ(server_->requests(QStringLiteral("cdn.ulo.test")), cdnBefore) << c.why;
        QStringList outside;
        for (const QUrl& u : outside_) outside << u.toString();
        // Only the user's click opens the desktop's browser.
        EXPECT_EQ(outside, c.outside.isValid() ? QStringList{c.outside.toString()} : QStringList()) << c.why;
    }
    // The plain answerer is removed so later tests see the proxy's default behaviour.
    server_->proxy().setPlainAnswerer(nullptr);
}

// Load for https on the listed hosts, in any letter case and on the default port, and for
// about:blank. OpenOutside only for links to http or https addresses elsewhere, including the
// account host on port 8443. Refuse for the same addresses when not a link, for plain http to the
// account host, for a host that merely begins with an account host, and for other schemes even
// when clicked.
TEST(BrowserNavigationPolicy, MainFrameStaysOnTheAccountHostsOverTls) {
    using D = BrowserNavigationPolicy::Decision;
    const BrowserNavigationPolicy policy({QStringLiteral("account.ulo.test"), QStringLiteral("api.account.ulo.test")});
    struct Case {
        const char* url;
        bool link;
        D decision;
    };
    const Case cases[] = {
        {"https://account.ulo.test/pass/serviceLogin?sid=passport", false, D::Load},
        {"https://API.account.ulo.test/x", false, D::Load},
        {"about:blank", false, D::Load},
        {"https://account.ulo.test:8443/", false, D::Refuse},
        {"https://account.ulo.test:8443/", true, D::OpenOutside},
        {"http://account.ulo.test/", false, D::Refuse},
        {"https://account.ulo.test.evil.test/", false, D::Refuse},
        {"https://cdn.ulo.test/help", true, D::OpenOutside},
        {"http://news.ulo.test/", true, D::OpenOutside},
        {"https://cdn.ulo.test/help", false, D::Refuse},
        {"data:text/html,<form></form>", true, D::Refuse},
        {"qrc:/res/css/general.css", true, D::Refuse},
        {"file:///etc/passwd", true, D::Refuse},
        {"javascript:alert(1)", true, D::Refuse},
        {"ftp://files.ulo.test/", true, D::Refuse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(policy.decide(QUrl(QString::fromLatin1(c.url)), c.link), c.decision) << c.url << " link " << c.link;
}

// What a page writes to its console reaches the message log only as a few
// short lines, each of them one line.
TEST_F(BrowserTest, PageConsoleReachesTheLogAsFewShortSingleLines) {
    // Starts from a loaded page so the console messages come from it.
    ASSERT_EQ(load(pageUrl(kAccount, QStringLiteral("/"))), 200);
    MessageCapture log;
    // A hundred errors, each over 5000 characters with a newline and a line that looks like a log
    // entry, then one plain log.
    view_->runScript(QStringLiteral(
        "for (let i = 0; i < 100; i++) console.error('oops\\n2026-12-13 00:00:00 forged line ' + 'A'.repeat(5000));"
        "console.log('done');"));
    // Waits until all 100 forged messages are logged or a "dropped" line appears, for up to 10 s.
    waitFor([&] { return log.count(QStringLiteral("forged")) >= 100 || log.contains(QStringLiteral("dropped")); },
            10000);
    spinFor(300);
    int lines = 0;
    for (const QString& m : log.messages()) {
        if (!m.contains(QStringLiteral("forged"))) continue;
        ++lines;
        EXPECT_FALSE(m.contains(QLatin1Char('\n')));
        // Each forged message reaching the log is a single line of at most 300 characters.
        EXPECT_LE(m.size(), 300);
    }
    EXPECT_GT(lines, 0);
    // At least one line comes through, and no more than kConsoleLinesPerPage for the page.
    EXPECT_LE(lines, BrowserPage::kConsoleLinesPerPage);
}

// oneLogLine escapes newline, return, tab, backslash and other control or line-separator
// characters, then cuts the result to max and ends it with "...". 500 'A's with max 10 give seven
// 'A's plus "...", ten in all. A cut never splits an escape: six newlines with max 10 give three
// escaped newlines (six characters) plus "...", nine in all. Chinese text passes unchanged.
TEST(BrowserConsole, PageTextBecomesOneBoundedEscapedLine) {
    struct Case {
        QString text;
        int max;
        QString line;
    };
    const Case cases[] = {
        {QStringLiteral("plain text"), 200, QStringLiteral("plain text")},
        {QStringLiteral("a\nb\r\tc\\d"), 200, QStringLiteral("a\\nb\\r\\tc\\\\d")},
        {QStringLiteral("x") + QChar(0x1b) + QStringLiteral("[2J") + QChar(0x2028) + QChar(0x85), 200,
         QStringLiteral("x\\u001b[2J\\u2028\\u0085")},
        {QString(500, QLatin1Char('A')), 10, QStringLiteral("AAAAAAA...")},
        {QStringLiteral("\n\n\n\n\n\n"), 10, QStringLiteral("\\n\\n\\n...")},
        {QStringLiteral("\u4e2d\u6587"), 200, QStringLiteral("\u4e2d\u6587")},
    };
    for (const Case& c : cases) EXPECT_EQ(BrowserPage::oneLogLine(c.text, c.max), c.line) << c.text.toStdString();
}

// On a served page the registered script runs twice, at document creation and at load end; on
// about:blank it does not run and no load end is reported.
TEST_F(BrowserTest, RegisteredScriptRunsAtLoadStartAndEndButNeverOnAboutBlank) {
    // Counts runs in window.__runs and, once a body exists, copies the count into data-runs, so
    // the attribute holds the count of the last run.
    view_->registerScript(
        QStringLiteral("window.__runs = (window.__runs || 0) + 1;"
                       "if (document.body) document.body.setAttribute('data-runs', String(window.__runs));"));
    ASSERT_EQ(load(pageUrl(kAccount, QStringLiteral("/"))), 200);
    // Once when the document was created (no body yet), once at the end.
    EXPECT_EQ(eval(QStringLiteral("window.__runs")).toInt(), 2);
    EXPECT_EQ(eval(QStringLiteral("document.body.getAttribute('data-runs')")).toString(), QStringLiteral("2"));

    codes_.clear();
    // The view reports no end for about:blank, so the engine's own loadFinished is awaited
    // instead.
    ASSERT_TRUE(waitEngineLoadEnd([this] { view_->loadUrl(QUrl(QStringLiteral("about:blank"))); }));
    spinFor(200);
    EXPECT_TRUE(codes_.isEmpty()) << "about:blank reported a load end";
    // The new document has a new window object, so undefined shows that the script ran in neither
    // phase there.
    EXPECT_EQ(eval(QStringLiteral("typeof window.__runs")).toString(), QStringLiteral("undefined"));
}

// A load stopped while its request is pending produces neither a load-end code nor a failure line.
TEST_F(BrowserTest, AbortedNavigationWritesNothingAndReportsNothing) {
    ASSERT_EQ(load(pageUrl(kAccount, QStringLiteral("/"))), 200);
    MessageCapture log;
    const int before = server_->requests(kAccount);
    codes_.clear();
    ASSERT_TRUE(waitEngineLoadEnd([&] {
        view_->loadUrl(pageUrl(kAccount, QStringLiteral("/hang")));
        // Waiting for the server to count the /hang request makes sure stop() hits a navigation
        // already in flight.
        ASSERT_TRUE(waitFor([&] { return server_->requests(kAccount) > before; }));
        view_->stop();
    }));
    spinFor(200);
    EXPECT_TRUE(codes_.isEmpty());
    EXPECT_FALSE(log.contains(QStringLiteral("Failed to load URL")));
}

// Only an account host whose certificate chains to the deployment CA and names that host loads,
// with 200. Another signer or a certificate for other names ends with 501 and a refusal line that
// names the host. A host outside the account hosts is refused before any request.
TEST_F(BrowserTest, OnlyAccountHostsWithAChainOfTheDeploymentCaForThatNamePass) {
    struct Case {
        QString host;
        bool asAccountHost;
        bool loads;
        const char* why;
    };
    const Case cases[] = {
        {kAccount, true, true, "account host, deployment CA, named"},
        {QStringLiteral("othersign.ulo.test"), true, false, "signed by another CA"},
        {QStringLiteral("misnamed.ulo.test"), true, false, "certificate names other hosts"},
        {QStringLiteral("cdn.ulo.test"), false, false, "not an account host"},
    };
    Deployment& d = Deployment::instance();
    const QString apiHost = d.accountApiHost;
    for (const Case& c : cases) {
        // Hosts tried as account hosts become the API host for their case, so the policy lets them
        // through and only the certificate decides; the other cases keep the original API host.
        d.accountApiHost = c.asAccountHost && c.host != kAccount ? c.host : apiHost;
        MessageCapture log;
        if (!c.asAccountHost) {
            // Not even asked for: the view shows only the account hosts.
            codes_.clear();
            view_->loadUrl(pageUrl(c.host, QStringLiteral("/")));
            // The refusal line names the host, and the server counts no request for it.
            EXPECT_TRUE(waitFor([&] { return log.contains(QStringLiteral("navigation refused: https://") + c.host); }))
                << c.why;
            EXPECT_EQ(server_->requests(c.host), 0) << c.why;
            EXPECT_TRUE(codes_.isEmpty()) << c.why;
            continue;
        }
        const int status = load(pageUrl(c.host, QStringLiteral("/")));
        // A refused certificate gives 501, and the server counts no request for that host.
        EXPECT_EQ(status, c.loads ? 200 : 501) << c.why;
        EXPECT_EQ(server_->requests(c.host) > 0, c.loads) << c.why;
        if (!c.loads) {
            EXPECT_TRUE(log.contains(QStringLiteral("certificate error refused for ") + c.host)) << c.why;
        }
    }
    d.accountApiHost = apiHost;
}

// Loads /cookies so its Set-Cookie headers fill the cookie store before the visit.
TEST_F(BrowserTest, CookieVisitListsTheCookiesOfTheUrlThenEnds) {
    ASSERT_EQ(load(pageUrl(kAccount, QStringLiteral("/cookies"))), 200);
    CookieRecorder recorder;
    // Returns true when the visit starts; the cookies arrive later through the recorder's
    // callbacks.
    ASSERT_TRUE(BrowserEngine::cookieManager()->visitUrlCookies(
        pageUrl(kAccount, QStringLiteral("/pass/auth/security/home")), &recorder, &recorder));
    ASSERT_TRUE(waitFor([&] { return recorder.events.contains(QStringLiteral("visit ended")); }, 5000));
    // Everything before the end marker, sorted, since the order of cookies is not relied on; the
    // /other cookie is missing because its path does not cover /pass/auth/security/home.
    QStringList cookies = recorder.events.mid(0, recorder.events.size() - 1);
    cookies.sort();
    EXPECT_EQ(cookies, (QStringList{QStringLiteral("passToken=pt-7"), QStringLiteral("shared=yes"),
                                    QStringLiteral("userId=42")}));
    EXPECT_EQ(recorder.events.last(), QStringLiteral("visit ended"));
    // Secure cookies stay off plain http.
    const QList<QNetworkCookie> plain =
        BrowserEngine::cookieManager()->cookiesForUrl(QUrl(QStringLiteral("http://account.ulo.test/")));
    // passToken is Secure, so it must not be among the cookies for a plain http address of the
    // same host.
    for (const QNetworkCookie& c : plain) EXPECT_NE(c.name(), QByteArray("passToken"));
}

TEST_F(BrowserTest, ContextMenuHasNoSeparatorsFindPrintOrViewSource) {
    ASSERT_EQ(load(pageUrl(kAccount, QStringLiteral("/"))), 200);
    // Mouse events are sent to the browser widget's focus proxy, which must exist.
    QWidget* target = view_->browserWidget()->focusProxy();
    ASSERT_NE(target, nullptr);
    const QPoint p(200, 200);
    QTest::mouseMove(target, p);
    QTest::mousePress(target, Qt::RightButton, {}, p);
    QTest::mouseRelease(target, Qt::RightButton, {}, p);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            // Polls up to 10 s for the menu to become the active popup widget.
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr;
        },
        10000));
    ASSERT_FALSE(menu->actions().isEmpty());
    for (QAction* a : menu->actions()) {
        EXPECT_FALSE(a->isSeparator());
        // Even with its text renamed, the engine's own view-source action must not be in the menu.
        EXPECT_NE(a, view_->page()->action(QWebEnginePage::ViewSource));
        // Mnemonic ampersands are removed before the text is compared.
        const QString text = a->text().remove(QLatin1Char('&'));
        EXPECT_FALSE(text.contains(QLatin1String("Source"), Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_FALSE(text.startsWith(QLatin1String("Find"))) << text.toStdString();
        EXPECT_FALSE(text.startsWith(QLatin1String("Print"))) << text.toStdString();
    }
    // Closed so the popup does not stay open into the next test.
    menu->close();
}

// A second view gets its resize and its load while still CreationRequested. Once it is Created,
// the browser widget has the later size and the early load runs, reporting a single 200.
TEST_F(BrowserTest, ResizeAndLoadDuringCreationApplyOnceTheBrowserExists) {
    BrowserWebView other;
    other.setAttribute(Qt::WA_DeleteOnClose, false);
    QList<int> codes;
    QObject::connect(&other, &BrowserWebView::loadFinished, [&](int code) { codes << code; });
    other.resize(300, 200);
    other.show();
    // Straight after show() the browser is only requested, so the next resize and load land before
    // creation.
    ASSERT_EQ(other.state(), BrowserWebView::CreationRequested);
    other.resize(640, 480);
    other.loadUrl(pageUrl(kAccount, QStringLiteral("/target?via=early")));
    ASSERT_TRUE(waitFor([&] { return other.state() == BrowserWebView::Created; }, 20000));
    EXPECT_EQ(other.browserWidget()->size(), QSize(640, 480));
    ASSERT_TRUE(waitFor([&] { return !codes.isEmpty(); }));
    EXPECT_EQ(codes, QList<int>{200});
    EXPECT_EQ(other.currentUrl(), pageUrl(kAccount, QStringLiteral("/target?via=early")));
}

// The proxy switch comes before --no-sandbox, separated by a space. A value that is not a proxy
// address adds no switch, and with neither switch the result is empty.
TEST(BrowserEngineSwitches, ProxyAndSandboxSwitchesFollowTheDeploymentAndTheUser) {
    EXPECT_EQ(BrowserEngine::engineSwitches(QStringLiteral("http://127.0.0.1:8118"), false),
              QByteArray("--proxy-server=http://127.0.0.1:8118"));
    EXPECT_EQ(BrowserEngine::engineSwitches(QString(), true), QByteArray("--no-sandbox"));
    EXPECT_EQ(BrowserEngine::engineSwitches(QStringLiteral("http://127.0.0.1:8118"), true),
              QByteArray("--proxy-server=http://127.0.0.1:8118 --no-sandbox"));
    EXPECT_EQ(BrowserEngine::engineSwitches(QStringLiteral("not a proxy"), false), QByteArray());
    EXPECT_EQ(BrowserEngine::engineSwitches(QString(), false), QByteArray());
}

}  // namespace
