// The simulated account service through the running simulator: the sign-in
// page and its form, the JSON service login and its token step, sign-out,
// the control commands and the demo account options.
#include "page_sign_in.h"
#include "sim/sim_options.h"
#include "support/sim_process.h"
#include "support/temp_work_dir.h"
#include "utils/deployment.h"
#include "vyaccount/account_endpoints.h"
#include "vyaccount/service_login.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

const QString kDemoUser = QStringLiteral("demo@vevodu.test");
const QString kDemoPassword = QStringLiteral("ulo-demo-2026");

// Resolved against the deployment's account host, so it reaches the simulator only after a
// deployment from it has been loaded and applied.
QUrl accountUrl(const QString& pathAndQuery) {
    return QUrl(QStringLiteral("https://") + Deployment::instance().accountHost + pathAndQuery);
}

// Passes the page sign-in's pass token, user id and device id to passTokenCookies.
QList<QNetworkCookie> cookiesOf(const PageCookies& c) {
    return AccountEndpoints::passTokenCookies(c.passToken, c.userId, c.deviceId);
}

struct ServiceLoginAnswer {
    HttpResult http;
    QString ssecurity;
    long long nonce = 0;
    QString location;
    QJsonObject body;
};

ServiceLoginAnswer serviceLogin(const PageCookies& c) {
    ServiceLoginAnswer a;
    a.http = httpGet(AccountEndpoints::serviceLoginUrl(QStringLiteral("ombrixio"), c.userId), cookiesOf(c));
    ServiceLogin::extractSecurity(a.http.header("extension-pragma"), a.ssecurity, a.nonce);
    const int at = a.http.body.indexOf("&&&START&&&");
    // The JSON starts after "&&&START&&&", whose 11 characters are skipped. Without that marker,
    // body and location stay empty.
    if (at >= 0) a.body = QJsonDocument::fromJson(a.http.body.mid(at + 11)).object();
    a.location = a.body.value(QLatin1String("location")).toString();
    return a;
}

// Appends the percent-encoded clientSign to the ticket location, which already carries a query, as
// its "sts?" prefix shows below.
HttpResult tokenStep(const QString& location, const QString& sign) {
    return httpGet(QUrl::fromEncoded(location.toUtf8() + "&clientSign=" + QUrl::toPercentEncoding(sign)));
}

}  // namespace

// One simulator without cameras serves the whole suite, so accounts, pass tokens and tickets left
// by one test remain for the next. Each test therefore signs in afresh rather than reusing another
// test's cookies.
class SimAccountTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sim_ = new SimProcess({QStringLiteral("--no-cameras")});
        ASSERT_TRUE(sim_->isReady()) << qPrintable(sim_->error());
        ASSERT_TRUE(Deployment::instance().load(sim_->deploymentPath()));
        ASSERT_TRUE(Deployment::instance().apply());
    }
    static void TearDownTestSuite() {
        // Deleting the SimProcess stops the simulator.
        delete sim_;
        sim_ = nullptr;
    }
    static SimProcess* sim_;
};

SimProcess* SimAccountTest::sim_ = nullptr;

TEST_F(SimAccountTest, SignInPageHasTheFormAndEscapesWhatItEchoes) {
    QUrl url = AccountEndpoints::signInPageUrl();
    // Appends a parameter whose decoded value is a quote, a closing bracket and a script tag. The
    // page may echo it only as entities.
    url.setQuery(url.query(QUrl::FullyEncoded) + QStringLiteral("&x=%22%3E%3Cscript%3Ealert(1)%3C%2Fscript%3E"));
    const HttpResult page = httpGet(url);
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(page.header("Content-Type").startsWith("text/html"));
    const QString html = QString::fromUtf8(page.body);
    for (const char* part :
         {R"(<form id="login-form" method="post" action="/pass/serviceLoginAuth">)", R"(<input id="user" name="user")",
          R"(<input id="password" name="password" type="password")", R"(<button id="submit" type="submit">)",
          R"(<div id="error"></div>)", R"(<input type="hidden" name="sid" value="passport">)",
          R"(<input type="hidden" name="hidden" value="fasle">)",
          R"(<input type="hidden" name="_locale" value="zh_CN">)"})
        EXPECT_TRUE(html.contains(QLatin1String(part))) << part;
    // Together these require no raw script tag anywhere and the escaped form of the injected text
    // to be present.
    EXPECT_FALSE(html.contains(QLatin1String("<script>")));
    EXPECT_TRUE(html.contains(QLatin1String("&quot;&gt;&lt;script&gt;")));

    // "/" leads to the sign-in page, so a page-driven sign-out ends there.
    const HttpResult root = httpGet(accountUrl(QStringLiteral("/")));
    EXPECT_EQ(root.status, 302);
    EXPECT_EQ(QUrl(QString::fromUtf8(root.header("Location"))), AccountEndpoints::signInPageUrl());
}

TEST_F(SimAccountTest, WrongAccountStaysOnThePageWithoutCookies) {
    // The cases are a wrong password, an unknown user, an empty password, an empty form, and a
    // password that opens the demo account below but not this other account.
    const QPair<QString, QString> cases[] = {
        {kDemoUser, QStringLiteral("not-the-password")},
        {QStringLiteral("nobody@vevodu.test"), kDemoPassword},
        {kDemoUser, QString()},
        {QString(), QString()},
        // One account's password does not open another.
        {QStringLiteral("grandma@vevodu.test"), QStringLiteral("demo-password-1")},
    };
    for (const auto& c : cases) {
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("user"), c.first);
        form.addQueryItem(QStringLiteral("password"), c.second);
        form.addQueryItem(QStringLiteral("sid"), QStringLiteral("passport"));
        const HttpResult r = httpPostForm(accountUrl(QStringLiteral("/pass/serviceLoginAuth")), form);
        EXPECT_EQ(r.status, 200) << qPrintable(c.first);
        // Checked twice: no parsed cookies and no raw Set-Cookie header.
        EXPECT_TRUE(r.setCookies.isEmpty()) << qPrintable(c.first);
        EXPECT_TRUE(r.header("Set-Cookie").isEmpty());
        EXPECT_TRUE(r.body.contains(R"(<div id="error">Wrong account name or password)")) << qPrintable(c.first);
        EXPECT_TRUE(r.body.contains(R"(<form id="login-form")"));
    }
}

TEST_F(SimAccountTest, RightAccountSetsThePassTokenCookiesAndRedirects) {
    struct Case {
        QString user, password, userId;
    };
    // The demo account accepts two passwords, and both lead to the same user id.
    const Case cases[] = {
        {kDemoUser, kDemoPassword, QStringLiteral("1620000001")},
        {kDemoUser, QStringLiteral("demo-password-1"), QStringLiteral("1620000001")},
        {QStringLiteral("grandma@vevodu.test"), QStringLiteral("grandma-password-7"), QStringLiteral("1620000777")},
    };
    for (const Case& c : cases) {
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("user"), c.user);
        form.addQueryItem(QStringLiteral("password"), c.password);
        const HttpResult r = httpPostForm(accountUrl(QStringLiteral("/pass/serviceLoginAuth")), form);
        ASSERT_EQ(r.status, 302) << qPrintable(c.user);
        EXPECT_EQ(r.header("Location"), "https://account.vevodu.test/pass/auth/security/home");
        // There must be exactly three cookies, each secure, HTTP-only, for the whole site and with
        // no expiry.
        ASSERT_EQ(r.setCookies.size(), 3);
        for (const QNetworkCookie& cookie : r.setCookies) {
            EXPECT_TRUE(cookie.isSecure()) << cookie.name().constData();
            EXPECT_TRUE(cookie.isHttpOnly()) << cookie.name().constData();
            EXPECT_EQ(cookie.path(), QStringLiteral("/"));
            EXPECT_TRUE(cookie.isSessionCookie());
        }
        EXPECT_EQ(r.cookie("userId"), c.userId);
        EXPECT_GE(r.cookie("passToken").size(), 32);
        EXPECT_FALSE(r.cookie("deviceId").isEmpty());
    }
    // The page helper signs in once more, and its cookies must open the account home page that
    // names the demo user.
    const PageCookies c = signInOnPage(kDemoUser, kDemoPassword);
    ASSERT_TRUE(c.ok());
    const HttpResult home = httpGet(accountUrl(QStringLiteral("/pass/auth/security/home")), cookiesOf(c));
    EXPECT_EQ(home.status, 200);
    EXPECT_TRUE(home.body.contains("Demo User"));
}

TEST_F(SimAccountTest, TokenStepChecksTheSignatureAndTakesATicketOnce) {
    const PageCookies c = signInOnPage(kDemoUser, kDemoPassword);
    ASSERT_TRUE(c.ok());
    const ServiceLoginAnswer first = serviceLogin(c);
    ASSERT_EQ(first.http.status, 200);
    ASSERT_FALSE(first.ssecurity.isEmpty());
    // The nonce must stay below 2^53, so a double holds it exactly.
    EXPECT_LT(first.nonce, 1LL << 53);
    // toInt(-1) makes a missing code fail instead of reading as 0.
    EXPECT_EQ(first.body.value(QLatin1String("code")).toInt(-1), 0);
    EXPECT_TRUE(first.location.startsWith(QLatin1String("https://account.vevodu.test/pass/sts?")));

    // A wrong signature is refused and burns the ticket.
    EXPECT_EQ(tokenStep(first.location, ServiceLogin::clientSign(first.nonce + 1, first.ssecurity)).status, 403);
    // The same ticket with the right signature is still refused, which shows that the failed
    // attempt consumed it.
    EXPECT_EQ(tokenStep(first.location, ServiceLogin::clientSign(first.nonce, first.ssecurity)).status, 403);

    // With a new ticket, the right signature succeeds once and its replay is refused.
    const ServiceLoginAnswer second = serviceLogin(c);
    const HttpResult ok = tokenStep(second.location, ServiceLogin::clientSign(second.nonce, second.ssecurity));
    ASSERT_EQ(ok.status, 200);
    EXPECT_FALSE(ok.cookie("serviceToken").isEmpty());
    EXPECT_EQ(tokenStep(second.location, ServiceLogin::clientSign(second.nonce, second.ssecurity)).status, 403);
}

TEST_F(SimAccountTest, ServiceLoginNeedsALivePassToken) {
    const PageCookies c = signInOnPage(kDemoUser, kDemoPassword);
    ASSERT_TRUE(c.ok());
    // These are three variants of a live sign-in: a random pass token, the other account's user id
    // with the demo token, and no token at all.
    PageCookies forged = c;
    forged.passToken = QStringLiteral("forged-%1").arg(QRandomGenerator::global()->generate());
    PageCookies otherUser = c;
    otherUser.userId = QStringLiteral("1620000777");
    PageCookies noToken = c;
    noToken.passToken.clear();
    // Each gets status 200 but code 70016, with no security header and no location. This is the
    // same code that follows sign-out and an injected account fault.
    for (const PageCookies& bad : {forged, otherUser, noToken}) {
        const ServiceLoginAnswer a = serviceLogin(bad);
        EXPECT_EQ(a.http.status, 200);
        EXPECT_TRUE(a.http.header("extension-pragma").isEmpty());
        EXPECT_EQ(a.body.value(QLatin1String("code")).toInt(), 70016);
        EXPECT_TRUE(a.location.isEmpty());
    }
}

TEST_F(SimAccountTest, LogoutEndsThePassTokenAndFollowsOnlyLocalCallbacks) {
    const PageCookies c = signInOnPage(kDemoUser, kDemoPassword);
    ASSERT_TRUE(c.ok());
    // A ticket taken before the sign-out, to show that it dies together with the pass token.
    const ServiceLoginAnswer pending = serviceLogin(c);
    ASSERT_FALSE(pending.location.isEmpty());

    const HttpResult out = httpGet(AccountEndpoints::logoutUrl(c.userId), cookiesOf(c));
    EXPECT_EQ(out.status, 302);
    EXPECT_EQ(out.header("Location"), "https://account.vevodu.test/");
    int expired = 0;
    // A cookie counts as cleared when its value is empty and its expiry lies in the past, and all
    // three sign-in cookies must be cleared.
    for (const QNetworkCookie& cookie : out.setCookies)
        expired += cookie.value().isEmpty() && cookie.expirationDate().isValid() &&
                   cookie.expirationDate() < QDateTime::currentDateTimeUtc();
    EXPECT_EQ(expired, 3);
    // The ticket handed out before the sign-out and the pass token are dead.
    EXPECT_EQ(tokenStep(pending.location, ServiceLogin::clientSign(pending.nonce, pending.ssecurity)).status, 403);
    EXPECT_EQ(serviceLogin(c).body.value(QLatin1String("code")).toInt(), 70016);

    // Signs in anew because the first pass token is dead. A callback on another host then gets a
    // plain 200 answer with no Location header.
    const PageCookies again = signInOnPage(kDemoUser, kDemoPassword);
    QUrl offHost = AccountEndpoints::logoutUrl(again.userId);
    offHost.setQuery(QStringLiteral("userId=%1&callback=https%3A%2F%2Felsewhere.test%2F").arg(again.userId));
    const HttpResult json = httpGet(offHost, cookiesOf(again));
    EXPECT_EQ(json.status, 200);
    EXPECT_TRUE(json.header("Location").isEmpty());
}

TEST_F(SimAccountTest, ControlCommandsCheckTheirArguments) {
    QJsonObject reply;
    // An unknown mode, no mode, and a rejected account_icon argument each give 400.
    EXPECT_EQ(
        sim_->control("POST", QStringLiteral("account_fault"), {{QStringLiteral("mode"), QStringLiteral("x")}}, &reply),
        400);
    EXPECT_EQ(sim_->control("POST", QStringLiteral("account_fault"), {}, &reply), 400);
    EXPECT_EQ(sim_->control("POST", QStringLiteral("account_icon"), {{QStringLiteral("empty"), QStringLiteral("yes")}},
                            &reply),
              400);
    // A fault applies to the next service login only.
    const PageCookies c = signInOnPage(kDemoUser, kDemoPassword);
    // Mode code_error applies once: the first service login after it gets 70016, and the second
    // gets code 0.
    ASSERT_EQ(sim_->control("POST", QStringLiteral("account_fault"),
                            {{QStringLiteral("mode"), QStringLiteral("code_error")}}),
              200);
    EXPECT_EQ(serviceLogin(c).body.value(QLatin1String("code")).toInt(), 70016);
    EXPECT_EQ(serviceLogin(c).body.value(QLatin1String("code")).toInt(-1), 0);
}

TEST_F(SimAccountTest, LogNamesNoSecret) {
    const PageCookies c = signInOnPage(kDemoUser, kDemoPassword);
    const ServiceLoginAnswer a = serviceLogin(c);
    const HttpResult ok = tokenStep(a.location, ServiceLogin::clientSign(a.nonce, a.ssecurity));
    ASSERT_EQ(ok.status, 200);
    const QString log = sim_->log();
    // The log must record the session with its user id but contain none of the exchange's secrets:
    // pass token, ssecurity, service token, password and client sign.
    EXPECT_TRUE(log.contains(QLatin1String("account: session issued for 1620000001")));
    for (const QString& secret : {c.passToken, a.ssecurity, ok.cookie("serviceToken"), kDemoPassword,
                                  ServiceLogin::clientSign(a.nonce, a.ssecurity)})
        EXPECT_FALSE(log.contains(secret));
    EXPECT_FALSE(log.contains(QLatin1String("ticket=")));
}

// A plain TEST rather than the suite fixture: it parses the options first, then starts its own
// simulator with them.
TEST(SimAccountOptions, DemoAccountFromTheCommandLine) {
    const QStringList args = {QStringLiteral("--demo-account"), QStringLiteral("tester@vevodu.test"),
                              QStringLiteral("--demo-password=pw-from-options")};
    sim::SimOptions options;
    QString message;
    // Both option forms are accepted: a value as the next argument, and name=value.
    ASSERT_EQ(sim::SimOptions::parse(
                  QStringList{QStringLiteral("sim"), QStringLiteral("--state-dir"), QStringLiteral("d")} + args,
                  &options, &message),
              sim::SimOptions::Parse::Run);
    EXPECT_EQ(options.demoAccount, QStringLiteral("tester@vevodu.test"));
    EXPECT_EQ(options.demoPassword, QStringLiteral("pw-from-options"));
    // An empty value after = is a parse error, not an empty password.
    EXPECT_EQ(sim::SimOptions::parse({QStringLiteral("sim"), QStringLiteral("--state-dir"), QStringLiteral("d"),
                                      QStringLiteral("--demo-password=")},
                                     &options, &message),
              sim::SimOptions::Parse::Error);

    // This uses its own state directory and simulator, and sim.json records the account and
    // password that simulator took.
    SimProcess sim(args + QStringList{QStringLiteral("--no-cameras")});
    ASSERT_TRUE(sim.isReady()) << qPrintable(sim.error());
    QFile state(QDir(sim.stateDir()).filePath(QStringLiteral("sim.json")));
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(state.readAll()).object();
    EXPECT_EQ(json.value(QLatin1String("demo_account")).toString(), QStringLiteral("tester@vevodu.test"));
    EXPECT_EQ(json.value(QLatin1String("demo_password")).toString(), QStringLiteral("pw-from-options"));
    // The process-wide Deployment is switched to this simulator before signing in.
    ASSERT_TRUE(Deployment::instance().load(sim.deploymentPath()));
    ASSERT_TRUE(Deployment::instance().apply());
    // The account from the options gets user id 1620000001, the same id the suite's demo account
    // has. The default demo credentials then stop working.
    EXPECT_EQ(signInOnPage(QStringLiteral("tester@vevodu.test"), QStringLiteral("pw-from-options")).userId,
              QStringLiteral("1620000001"));
    EXPECT_FALSE(signInOnPage(kDemoUser, kDemoPassword).ok());
}
