// The embedded browser against pages served over TLS on loopback, reached
// through a proxy as the deployment's pages are, on a private X display.
#include "controls/m_cef_web_view.h"
#include "browser_page_server.h"
#include "controls/m_cef_client_handler.h"
#include "controls/m_cef_cookie_manager.h"
#include "controls/m_cef_lib.h"
#include "support/message_capture.h"
#include "support/wait_for.h"
#include "utils/deployment.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWebEnginePage>

namespace {

// Host of the account pages. SetUpTestSuite makes it the deployment's account host, and most pages
// in these tests are loaded from it.
const QString kAccount = QLatin1String(BrowserPageServer::kAccountHost);

QUrl pageUrl(const QString& host, const QString& pathAndQuery) {
    return QUrl(QStringLiteral("https://") + host + pathAndQuery);
}

// Records each visited cookie as "name=value" and then "visit ended", in callback order. The
// cookie test relies on the last entry being the end marker. One instance is passed as both
// arguments of visitUrlCookies.
class CookieRecorder : public QObject, public MCefCookieVisitor {
public:
    void visitCookie(const QNetworkCookie& c) override {
        events << QString::fromUtf8(c.name()) + QLatin1Char('=') + QString::fromUtf8(c.value());
    }
    void visitEnded() override { events << QStringLiteral("visit ended"); }
    QStringList events;
};

class BrowserTest : public ::testing::Test {
protected:
    // Without a display this returns before creating the server, so server_ stays null. SetUp
    // checks the display before it touches server_.
    static void SetUpTestSuite() {
        if (!XvfbDisplay::available()) return;
        server_ = new BrowserPageServer();
        Deployment& d = Deployment::instance();
        d.accountHost = kAccount;
        d.accountApiHost = QStringLiteral("api.account.ulo.test");
        // Points the browser at the test server: its CA file for certificate checks and its proxy
        // for all traffic.
        d.caFile = server_->caFile();
        d.proxy = server_->proxyAddress();

        using sim::HttpRequest;
        using sim::HttpResponder;
        using sim::HttpResponse;
        // Registered once for the whole suite. Every handler ignores the request and answers from
        // fixed HTML.
        server_->page(QStringLiteral("/"), [](const HttpRequest&, const HttpResponder&) {
            return BrowserPageServer::html("<html><head><title>home</title></head><body>home</body></html>");
        });
        server_->page(QStringLiteral("/popup"), [](const HttpRequest&, const HttpResponder&) {
            return BrowserPageServer::html(
                "<html><body><a id=\"blank\" target=\"_blank\" href=\"/target?via=link\">go</a></body></html>");
        });
        server_->page(QStringLiteral("/target"), [](const HttpRequest&, const HttpResponder&) {
            return BrowserPageServer::html("<html><head><title>target</title></head><body>t</body></html>");
        });
        server_->page(QStringLiteral("/missing"), [](const HttpRequest&, const HttpResponder&) {
            // A 404 that still has a body. The load test expects
            // MCefClientHandler::kHttpErrorStatus for it, with no failure logged.
            return BrowserPageServer::html("<html><body>no such page</body></html>", 404);
        });
        // Deferred with no answer, so the request stays open until the view stops it; the
        // aborted-navigation test uses this.
        server_->page(QStringLiteral("/hang"),
                      [](const HttpRequest&, const HttpResponder&) { return HttpResponse::defer(); });
        // Four cookies with different scopes. The visit for "/pass/auth/security/home" expects
        // passToken, userId and shared, but not elsewhere, whose Path=/other does not cover that
        // path. passToken is Secure, so it must stay off plain http.
        server_->page(QStringLiteral("/cookies"), [](const HttpRequest&, const HttpResponder&) {
            HttpResponse r = BrowserPageServer::html("<html><body>cookies</body></html>");
            r.headers.append(sim::HttpHeader{"Set-Cookie", "passToken=pt-7; Path=/; Secure; HttpOnly"});
            r.headers.append(sim::HttpHeader{"Set-Cookie", "userId=42; Path=/"});
            r.headers.append(sim::HttpHeader{"Set-Cookie", "elsewhere=no; Path=/other"});
            r.headers.append(sim::HttpHeader{"Set-Cookie", "shared=yes; Domain=ulo.test; Path=/"});
            return r;
        });
    }
    // Also runs when no display existed; server_ is then null and deleting it does nothing.
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        ULO_REQUIRE_DISPLAY();
        ASSERT_TRUE(server_->isReady()) << server_->error().toStdString();
        view_ = new MCefWebView();
        // Keeps closing from deleting the widget, so the delete in TearDown is the only one.
        view_->setAttribute(Qt::WA_DeleteOnClose, false);
        view_->resize(800, 600);
        // Every load end of this view appends its status to codes_; load() and the tests read and
        // clear that list.
        QObject::connect(view_, &MCefWebView::loadFinished, [this](int code) { codes_ << code; });
        view_->show();
        // Each test starts only after the browser has reached Created, waiting up to 20 s.
        ASSERT_TRUE(waitFor([this] { return view_->state() == MCefWebView::Created; }, 20000));
    }
    void TearDown() override { delete view_; }

    // Loads url and returns the status of the first load end, -1 when none.
    int load(const QUrl& url, int ms = 20000) {
        codes_.clear();
        view_->loadUrl(url);
        if (!waitFor([this] { return !codes_.isEmpty(); }, ms)) return -1;
        return codes_.first();
    }

    // Spins until the script's callback has run. If it has not run within 10 s, an invalid
    // QVariant is returned and the timeout itself is not reported.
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
        bool ended = false;
        auto c = QObject::connect(view_->page(), &QWebEnginePage::loadFinished, [&](bool) { ended = true; });
        start();
        const bool ok = waitFor([&] { return ended; }, 20000);
        QObject::disconnect(c);
        return ok;
    }

    // One server for all tests in the suite; it is created in SetUpTestSuite and deleted in
    // TearDownTestSuite.
    static BrowserPageServer* server_;
    MCefWebView* view_ = nullptr;
    QList<int> codes_;
};

BrowserPageServer* BrowserTest::server_ = nullptr;

// Expected results: a page gives 200, an HTTP error answer gives kHttpErrorStatus, and an engine
// failure gives 501. Only the engine failure logs "Failed to load URL " followed by the URL.
TEST_F(BrowserTest, LoadEndsReportStatusOfThePageTheErrorAnswerOrTheEngineErrorPage) {
    struct Case {
        QUrl url;
        int status;
        bool logsFailure;
    };
    const Case cases[] = {
        {pageUrl(kAccount, QStringLiteral("/")), 200, false},
        {pageUrl(kAccount, QStringLiteral("/missing")), MCefClientHandler::kHttpErrorStatus, false},
        {pageUrl(QStringLiteral("down.ulo.test"), QStringLiteral("/")), 501, true},
    };
    for (const Case& c : cases) {
        // A fresh capture each time, so each case's log check sees only that case's messages.
        MessageCapture log;
        EXPECT_EQ(load(c.url), c.status) << c.url.toString().toStdString();
        EXPECT_EQ(log.contains(QStringLiteral("Failed to load URL ") + c.url.toString()), c.logsFailure)
            << c.url.toString().toStdString();
    }
}

// Both triggers must navigate this view to /target. Each must report a 200 load end, open no
// top-level widget, and bring the handler's popup count back to 0 within 5 s.
TEST_F(BrowserTest, WindowOpenAndBlankTargetLoadInTheSameFrameAndOpenNoWindow) {
    struct Case {
        const char* name;
        QString trigger;
        QString via;
    };
    const Case cases[] = {
        {"window.open", QStringLiteral("window.open('/target?via=open')"), QStringLiteral("open")},
        {"target=_blank link", QStringLiteral("document.getElementById('blank').click()"), QStringLiteral("link")},
    };
    for (const Case& c : cases) {
        // Reloading /popup on every pass puts the _blank link back in place and gives both cases
        // the same starting page.
        ASSERT_EQ(load(pageUrl(kAccount, QStringLiteral("/popup"))), 200) << c.name;
        const int windowsBefore = QApplication::topLevelWidgets().size();
        codes_.clear();
        view_->runScript(c.trigger);
        ASSERT_TRUE(waitFor([this] { return !codes_.isEmpty(); })) << c.name;
        EXPECT_EQ(codes_.first(), 200) << c.name;
        EXPECT_EQ(view_->currentUrl(), pageUrl(kAccount, QStringLiteral("/target?via=") + c.via)) << c.name;
        EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore) << c.name;
        EXPECT_TRUE(waitFor([this] { return view_->clientHandler()->popupCount() == 0; }, 5000)) << c.name;
    }
}

// The script counts its runs in window.__runs. After a load the count must be 2: one run when the
// document is created, before a body exists, and one at the end. data-runs is written only by the
// second run, so it reads "2". On about:blank there is no load end from the view and the script
// must not run at all.
TEST_F(BrowserTest, RegisteredScriptRunsAtLoadStartAndEndButNeverOnAboutBlank) {
    view_->registerScript(
        QStringLiteral("window.__runs = (window.__runs || 0) + 1;"
                       "if (document.body) document.body.setAttribute('data-runs', String(window.__runs));"));
    ASSERT_EQ(load(pageUrl(kAccount, QStringLiteral("/"))), 200);
    // Once when the document was created (no body yet), once at the end.
    EXPECT_EQ(eval(QStringLiteral("window.__runs")).toInt(), 2);
    EXPECT_EQ(eval(QStringLiteral("document.body.getAttribute('data-runs')")).toString(), QStringLiteral("2"));

    codes_.clear();
    ASSERT_TRUE(waitEngineLoadEnd([this] { view_->loadUrl(QUrl(QStringLiteral("about:blank"))); }));
    // Leaves 200 ms for a late load-end signal before checking that none came.
    spinFor(200);
    EXPECT_TRUE(codes_.isEmpty()) << "about:blank reported a load end";
    EXPECT_EQ(eval(QStringLiteral("typeof window.__runs")).toString(), QStringLiteral("undefined"));
}

TEST_F(BrowserTest, AbortedNavigationWritesNothingAndReportsNothing) {
    ASSERT_EQ(load(pageUrl(kAccount, QStringLiteral("/"))), 200);
    MessageCapture log;
    const int before = server_->requests(kAccount);
    codes_.clear();
    // The server's request count must rise before stop() is called, so the stop cancels a request
    // already in flight. Afterwards no status may be reported and no load failure logged.
    ASSERT_TRUE(waitEngineLoadEnd([&] {
        view_->loadUrl(pageUrl(kAccount, QStringLiteral("/hang")));
        // A fatal assertion here returns only from the lambda; the outer wait still runs.
        ASSERT_TRUE(waitFor([&] { return server_->requests(kAccount) > before; }));
        view_->stop();
    }));
    spinFor(200);
    EXPECT_TRUE(codes_.isEmpty());
    EXPECT_FALSE(log.contains(QStringLiteral("Failed to load URL")));
}

// Only a host the deployment treats as an account host, whose certificate names it and chains to
// the deployment's CA, may load. The others must answer 501, reach no server request and log a
// refusal for that host.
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
        // Account-host cases other than kAccount are made account hosts through accountApiHost.
        // For example, othersign.ulo.test replaces api.account.ulo.test, while kAccount and
        // cdn.ulo.test keep the original value.
        d.accountApiHost = c.asAccountHost && c.host != kAccount ? c.host : apiHost;
        MessageCapture log;
        const int status = load(pageUrl(c.host, QStringLiteral("/")));
        EXPECT_EQ(status, c.loads ? 200 : 501) << c.why;
        EXPECT_EQ(server_->requests(c.host) > 0, c.loads) << c.why;
        if (!c.loads) {
            EXPECT_TRUE(log.contains(QStringLiteral("certificate error refused for ") + c.host)) << c.why;
        }
    }
    // Puts the original API host back so later tests see the suite's deployment.
    d.accountApiHost = apiHost;
}

TEST_F(BrowserTest, CookieVisitListsTheCookiesOfTheUrlThenEnds) {
    ASSERT_EQ(load(pageUrl(kAccount, QStringLiteral("/cookies"))), 200);
    CookieRecorder recorder;
    ASSERT_TRUE(MCefLib::cookieManager()->visitUrlCookies(pageUrl(kAccount, QStringLiteral("/pass/auth/security/home")),
                                                          &recorder, &recorder));
    ASSERT_TRUE(waitFor([&] { return recorder.events.contains(QStringLiteral("visit ended")); }, 5000));
    // Drops the final entry, the end marker, whose position is checked below. The rest is sorted
    // because the visit order is not part of the expectation.
    QStringList cookies = recorder.events.mid(0, recorder.events.size() - 1);
    cookies.sort();
    EXPECT_EQ(cookies, (QStringList{QStringLiteral("passToken=pt-7"), QStringLiteral("shared=yes"),
                                    QStringLiteral("userId=42")}));
    EXPECT_EQ(recorder.events.last(), QStringLiteral("visit ended"));
    // Secure cookies stay off plain http.
    const QList<QNetworkCookie> plain =
        MCefLib::cookieManager()->cookiesForUrl(QUrl(QStringLiteral("http://account.ulo.test/")));
    for (const QNetworkCookie& c : plain) EXPECT_NE(c.name(), QByteArray("passToken"));
}

TEST_F(BrowserTest, ContextMenuHasNoSeparatorsFindPrintOrViewSource) {
    ASSERT_EQ(load(pageUrl(kAccount, QStringLiteral("/"))), 200);
    // The right-click goes to the browser widget's focus proxy, which must exist.
    QWidget* target = view_->browserWidget()->focusProxy();
    ASSERT_NE(target, nullptr);
    const QPoint p(200, 200);
    QTest::mouseMove(target, p);
    QTest::mousePress(target, Qt::RightButton, {}, p);
    QTest::mouseRelease(target, Qt::RightButton, {}, p);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr;
        },
        10000));
    ASSERT_FALSE(menu->actions().isEmpty());
    for (QAction* a : menu->actions()) {
        EXPECT_FALSE(a->isSeparator());
        EXPECT_NE(a, view_->page()->action(QWebEnginePage::ViewSource));
        // Mnemonic markers are removed so that texts such as "&Print" still match the checks
        // below.
        const QString text = a->text().remove(QLatin1Char('&'));
        EXPECT_FALSE(text.contains(QLatin1String("Source"), Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_FALSE(text.startsWith(QLatin1String("Find"))) << text.toStdString();
        EXPECT_FALSE(text.startsWith(QLatin1String("Print"))) << text.toStdString();
    }
    // Closes the popup so it does not stay open into the next test.
    menu->close();
}

// A second view receives a resize and a load while its browser is still being created. Once
// Created, it must have the last size (640x480, not 300x200) and exactly one load end, 200, for
// the early URL.
TEST_F(BrowserTest, ResizeAndLoadDuringCreationApplyOnceTheBrowserExists) {
    MCefWebView other;
    other.setAttribute(Qt::WA_DeleteOnClose, false);
    QList<int> codes;
    QObject::connect(&other, &MCefWebView::loadFinished, [&](int code) { codes << code; });
    other.resize(300, 200);
    other.show();
    // Checked right after show(), so creation has only been requested and is not finished yet.
    ASSERT_EQ(other.state(), MCefWebView::CreationRequested);
    other.resize(640, 480);
    other.loadUrl(pageUrl(kAccount, QStringLiteral("/target?via=early")));
    ASSERT_TRUE(waitFor([&] { return other.state() == MCefWebView::Created; }, 20000));
    EXPECT_EQ(other.browserWidget()->size(), QSize(640, 480));
    ASSERT_TRUE(waitFor([&] { return !codes.isEmpty(); }));
    EXPECT_EQ(codes, QList<int>{200});
    EXPECT_EQ(other.currentUrl(), pageUrl(kAccount, QStringLiteral("/target?via=early")));
}

// The proxy gives "--proxy-server=<proxy>" and the true flag gives "--no-sandbox". Both together
// are joined by a space, proxy first. An empty or unparsable proxy string adds no proxy switch.
TEST(BrowserEngineSwitches, ProxyAndSandboxSwitchesFollowTheDeploymentAndTheUser) {
    EXPECT_EQ(MCefLib::engineSwitches(QStringLiteral("http://127.0.0.1:8118"), false),
              QByteArray("--proxy-server=http://127.0.0.1:8118"));
    EXPECT_EQ(MCefLib::engineSwitches(QString(), true), QByteArray("--no-sandbox"));
    EXPECT_EQ(MCefLib::engineSwitches(QStringLiteral("http://127.0.0.1:8118"), true),
              QByteArray("--proxy-server=http://127.0.0.1:8118 --no-sandbox"));
    EXPECT_EQ(MCefLib::engineSwitches(QStringLiteral("not a proxy"), false), QByteArray());
    EXPECT_EQ(MCefLib::engineSwitches(QString(), false), QByteArray());
}

}  // namespace
