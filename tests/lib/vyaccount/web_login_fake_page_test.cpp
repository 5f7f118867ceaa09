// The page sign-in against a sign-in page without a browser: WebLogin on the
// account thread, the page on this (the GUI) thread, the loads' ends and the
// cookies given by the test.
#include "fake_sign_in_page.h"
#include "support/message_capture.h"
#include "support/wait_for.h"
#include "utils/deployment.h"
#include "vyaccount/web_login.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

namespace {

// SetUp makes this the deployment's account host, so pages built by page() on it count as the
// account's own.
const QString kAccount = QStringLiteral("account.ulo.test");
const QString kScript = QStringLiteral("/* the page script */ window.signedIn = true;");

// Built from parts so each test can vary the scheme and host separately from the path.
QUrl page(const QString& path, const QString& scheme = QStringLiteral("https"), const QString& host = kAccount) {
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    url.setPath(path);
    return url;
}

// The defaults give a Secure cookie for the account host on path "/", which sentTo delivers to any
// https page there.
QNetworkCookie cookie(const QByteArray& name, const QByteArray& value, const QString& domain = kAccount,
                      bool secure = true) {
    QNetworkCookie c(name, value);
    c.setDomain(domain);
    c.setPath(QStringLiteral("/"));
    c.setSecure(secure);
    return c;
}

QList<QNetworkCookie> signedInCookies() {
    // The three cookies the sign-in reports; these values are what the tests expect from
    // passTokenGot.
    return {cookie("passToken", "pt-fake-secret"), cookie("userId", "1000123"), cookie("deviceId", "wb_7a2")};
}

class WebLoginFakePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        Deployment::instance().accountHost = kAccount;
        ASSERT_TRUE(dir_.isValid());
        const QString path = dir_.filePath(QStringLiteral("vyaccount.js"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kScript.toUtf8());
        file.close();

        // WebLogin is configured here and then moved; its signals connect to receiver_, which
        // lives on this thread, so the slots run here through queued calls.
        thread_.setObjectName(QStringLiteral("account"));
        thread_.start();
        login_ = new WebLogin();
        login_->setScriptPath(path);
        login_->moveToThread(&thread_);
        QObject::connect(login_, &WebLogin::passTokenGot, &receiver_, [this](QString pt, QString uid, QString did) {
            tokens_ << QStringList{pt, uid, did};
        });
        QObject::connect(login_, &WebLogin::logoutSuccess, &receiver_, [this] { ++logouts_; });
        QObject::connect(login_, &WebLogin::logoutEnded, &receiver_, [this] { ++logoutEnds_; });
        QObject::connect(login_, &WebLogin::networkError, &receiver_,
                         [this](QNetworkReply::NetworkError e) { errors_ << int(e); });
    }
    void TearDown() override {
        // Deletes WebLogin on its own thread and waits for that before the thread quits; quitting
        // first would leave no event loop to run the deletion.
        QMetaObject::invokeMethod(
            login_, [l = login_] { delete l; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    void onAccountThread(std::function<void()> f) {
        // Blocks until f has run on the account thread, then settles so that whatever f queued
        // back onto this thread also runs.
        QMetaObject::invokeMethod(login_, std::move(f), Qt::BlockingQueuedConnection);
        settle();
    }
    // Lets every hop between the two threads run out.
    void settle() {
        // Each round waits until the account thread has run what was queued to it, then runs this
        // thread's queued events; four rounds let chains of back-and-forth hops finish.
        for (int i = 0; i < 4; ++i) {
            QMetaObject::invokeMethod(
                login_, [] {}, Qt::BlockingQueuedConnection);
            QCoreApplication::processEvents();
        }
    }
    void init(SignInPage* p) {
        onAccountThread([this, p] { login_->init(p); });
    }
    void finishLoad(const QUrl& url, int code) {
        // Emits loaded here at once; settle lets WebLogin react on its thread, and any page calls
        // it queues then run here.
        page_.finishLoad(url, code);
        settle();
    }
    // Shows the sign-in page and ends on url with the page's cookies.
    void signInEndingOn(const QUrl& url, const QList<QNetworkCookie>& cookies) {
        // The page is ready before init, so the script is registered at init; the
        // script-registration test covers the other order.
        page_.becomeReady();
        init(&page_);
        onAccountThread([this] { login_->login(); });
        // The first load ends on the sign-in page itself; the cookies are set only afterwards, so
        // the visit for the final page sees them.
        finishLoad(WebLogin::signInPageUrl(), 200);
        page_.cookies = cookies;
        finishLoad(url, 200);
    }
    void logOut() {
        onAccountThread([this] { loggedOut_ = login_->logoutByWeb(QStringLiteral("1000123")); });
    }

    QTemporaryDir dir_;
    FakeSignInPage page_;
    QThread thread_;
    WebLogin* login_ = nullptr;
    QObject receiver_;
    QList<QStringList> tokens_;
    int logouts_ = 0;
    int logoutEnds_ = 0;
    QList<int> errors_;
    bool loggedOut_ = false;
};

TEST_F(WebLoginFakePageTest, SignInReportsTheAccountHostsCookiesOnceThroughQueuedCalls) {
    MessageCapture log;
    QList<QNetworkCookie> cookies = signedInCookies();
    // A neighbour's cookies for the parent domain, and one sent in the clear,
    // ride along with the account's own.
    cookies << cookie("passToken", "pt-neighbour", QStringLiteral(".ulo.test"))
            << cookie("userId", "666", kAccount, false);
    // Only the account host's Secure cookies are reported: the parent-domain passToken and the
    // cleartext userId must not replace them.
    signInEndingOn(page(QStringLiteral("/pass/auth/security/home")), cookies);

    ASSERT_EQ(tokens_.size(), 1);
    EXPECT_EQ(tokens_.first(), (QStringList{"pt-fake-secret", "1000123", "wb_7a2"}));
    // The script comes before the first load because the page was already ready at init.
    EXPECT_EQ(page_.calls.value(0), QStringLiteral("script ") + kScript);
    EXPECT_EQ(page_.calls.value(1), QStringLiteral("load ") + WebLogin::signInPageUrl().toString());
    // The third call visits the cookies of the page the load ended on.
    EXPECT_TRUE(
        page_.calls.value(2).startsWith(QStringLiteral("visit https://account.ulo.test/pass/auth/security/home")));
    // Every call came from the account thread and ran here, queued.
    for (QThread* caller : page_.callers()) EXPECT_EQ(caller, &thread_);
    // The pass token's value must not appear in any captured log message.
    EXPECT_FALSE(log.contains(QStringLiteral("pt-fake-secret")));

    // Reported once: another end on the same page reports nothing more.
    finishLoad(page(QStringLiteral("/pass/auth/security/home")), 200);
    EXPECT_EQ(tokens_.size(), 1);
}

TEST_F(WebLoginFakePageTest, APageThatIsNoSignInOrLacksTheCookiesReportsNothing) {
    struct Case {
        const char* what;
        QUrl url;
        QList<QNetworkCookie> cookies;
    };
    // Each case misses one condition: an http page, a path that only shares a prefix, a sibling
    // host, no pass token (mid(1) drops the first cookie), or cookies set only for the parent
    // domain.
    const QList<Case> cases = {
        {"plain http", page(QStringLiteral("/pass/auth/security/home"), QStringLiteral("http")), signedInCookies()},
        {"another path", page(QStringLiteral("/pass/auth/security/homes")), signedInCookies()},
        {"another host",
         page(QStringLiteral("/pass/auth/security/home"), QStringLiteral("https"), QStringLiteral("evil.ulo.test")),
         signedInCookies()},
        {"no pass token", page(QStringLiteral("/pass/auth/security/home")), signedInCookies().mid(1)},
        {"only the neighbour's",
         page(QStringLiteral("/pass/auth/security/home")),
         {cookie("passToken", "pt-neighbour", QStringLiteral("ulo.test")),
          cookie("userId", "666", QStringLiteral("ulo.test"))}},
    };
    for (const Case& c : cases) {
        // The fixture is shared by all cases, so calls is cleared; tokens_ and errors_ are not, so
        // one case that reports makes every later case fail too.
        page_.calls.clear();
        signInEndingOn(c.url, c.cookies);
        EXPECT_TRUE(tokens_.isEmpty()) << c.what;
        EXPECT_TRUE(errors_.isEmpty()) << c.what;
    }
}

TEST_F(WebLoginFakePageTest, WithoutACookieStoreTheSignInWaitsForTheNextLoad) {
    // visitCookies returns false, so the end of the load brings no visit; the next load end, once
    // cookies are kept, reports the tokens.
    page_.keepsCookies = false;
    signInEndingOn(page(QStringLiteral("/pass/auth/security/home")), signedInCookies());
    EXPECT_TRUE(tokens_.isEmpty());
    page_.keepsCookies = true;
    finishLoad(page(QStringLiteral("/pass/auth/security/home")), 200);
    EXPECT_EQ(tokens_.size(), 1);
}

TEST_F(WebLoginFakePageTest, FailedLoadsAreNetworkErrorsExceptDuringALogout) {
    struct Case {
        int code;
        bool logout;
        bool error;
        int logoutEnds;
    };
    // Outside a logout, 404 and 503 become HostNotFoundError while 0 and 302 do not; during a
    // logout, none of them is an error and each ends the logout once.
    const Case cases[] = {
        {404, false, true, 0}, {503, false, true, 0}, {0, false, false, 0}, {302, false, false, 0},
        {404, true, false, 1}, {503, true, false, 1}, {0, true, false, 1},
    };
    page_.becomeReady();
    init(&page_);
    for (const Case& c : cases) {
        errors_.clear();
        logoutEnds_ = 0;
        // The logout starts before login, so the load that ends belongs to a sign-in asked for
        // while the logout runs.
        if (c.logout) logOut();
        onAccountThread([this] { login_->login(); });
        finishLoad(WebLogin::signInPageUrl(), c.code);
        EXPECT_EQ(errors_, c.error ? QList<int>{int(QNetworkReply::HostNotFoundError)} : QList<int>{})
            << c.code << " logout " << c.logout;
        EXPECT_EQ(logoutEnds_, c.logoutEnds) << c.code << " logout " << c.logout;
    }
}

TEST_F(WebLoginFakePageTest, LogoutGoesThroughThePageAndEndsOnTheSignInPage) {
    signInEndingOn(page(QStringLiteral("/pass/auth/security/home")), signedInCookies());
    ASSERT_EQ(tokens_.size(), 1);
    page_.calls.clear();

    logOut();
    EXPECT_TRUE(loggedOut_);
    ASSERT_EQ(page_.calls.size(), 1);
    // The logout is a single script run that sends the top frame to the encoded logout URL.
    EXPECT_EQ(page_.calls.first(), QStringLiteral("run top.location.href=\"") +
                                       WebLogin::logoutUrl(QStringLiteral("1000123")).toString(QUrl::FullyEncoded) +
                                       QLatin1Char('"'));
    // The logout request carries the cookies: they stay until it is done.
    EXPECT_EQ(page_.cookies.size(), 3);

    // The page it leaves reports its own end first.
    finishLoad(page(QStringLiteral("/pass/auth/security/home")), 200);
    // The end of the page being left neither ends the logout nor reports the tokens again.
    EXPECT_EQ(logoutEnds_, 0);
    EXPECT_EQ(tokens_.size(), 1);
    finishLoad(page(QStringLiteral("/pass/logout")), 200);
    // The logout page's end gives logoutEnded, but logoutSuccess waits for the load of the sign-in
    // page that follows.
    EXPECT_EQ(logoutEnds_, 1);
    EXPECT_EQ(logouts_, 0);
    finishLoad(WebLogin::signInPageUrl(), 200);
    EXPECT_EQ(logouts_, 1);
    EXPECT_EQ(logoutEnds_, 1);

    // clearSession queues deleteAllCookies, which empties the page's cookies when it runs here
    // during settle.
    onAccountThread([this] { login_->clearSession(); });
    EXPECT_EQ(page_.calls.last(), QStringLiteral("delete cookies"));
    EXPECT_TRUE(page_.cookies.isEmpty());
}

TEST_F(WebLoginFakePageTest, ASignInDuringALogoutLoadsOnceTheLogoutPageHasEnded) {
    page_.becomeReady();
    init(&page_);
    logOut();
    page_.calls.clear();
    onAccountThread([this] { login_->login(); });
    // While the logout runs, a sign-in queues no load; the load is issued only once the logout
    // page has ended.
    EXPECT_TRUE(page_.calls.isEmpty());
    finishLoad(page(QStringLiteral("/pass/logout")), 200);
    EXPECT_EQ(logoutEnds_, 1);
    EXPECT_EQ(page_.calls, QStringList{QStringLiteral("load ") + WebLogin::signInPageUrl().toString()});
}

TEST_F(WebLoginFakePageTest, ThePageScriptIsRegisteredOnceThePageIsReady) {
    init(&page_);
    // Without a ready page, init queues nothing; the script follows the ready signal.
    EXPECT_TRUE(page_.calls.isEmpty());
    page_.becomeReady();
    settle();
    EXPECT_EQ(page_.calls, QStringList{QStringLiteral("script ") + kScript});
}

TEST_F(WebLoginFakePageTest, AnotherPageEndsTheLogoutOfTheOneBefore) {
    page_.becomeReady();
    init(&page_);
    logOut();
    FakeSignInPage other;
    // Moving to another page ends the pending logout at once.
    init(&other);
    EXPECT_EQ(logoutEnds_, 1);
    // The first page no longer reaches the sign-in.
    finishLoad(page(QStringLiteral("/pass/logout")), 404);
    EXPECT_EQ(logoutEnds_, 1);
    EXPECT_TRUE(errors_.isEmpty());
    // Detaches WebLogin from other before other is destroyed at the end of this test.
    init(nullptr);
}

TEST_F(WebLoginFakePageTest, WithoutAPageNothingIsLoadedAndTheLogoutIsRefused) {
    MessageCapture log;
    init(nullptr);
    onAccountThread([this] { login_->login(); });
    // Without a page, login only logs a message.
    EXPECT_TRUE(log.contains(QStringLiteral("web client is not ready")));
    logOut();
    // logoutByWeb returns false, and no logoutEnded follows.
    EXPECT_FALSE(loggedOut_);
    EXPECT_EQ(logoutEnds_, 0);
}

}  // namespace
