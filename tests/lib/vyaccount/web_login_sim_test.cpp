// The page sign-in end to end against the simulator: its sign-in page in the
// browser view (through the simulator's proxy, trusting its CA for the
// account hosts), the form filled and sent by script, the cookies visited,
// the service login, and a signed IoT request with the new token; a wrong
// password; the logout through the page.
#include "camera/cloud/room_list.h"
#include "camera/cloud/vyot_api.h"
#include "controls/browser_cookie_manager.h"
#include "controls/browser_engine.h"
#include "controls/browser_sign_in_page.h"
#include "controls/browser_web_view.h"
#include "support/message_capture.h"
#include "support/scoped_timings.h"
#include "support/sim_process.h"
#include "support/temp_work_dir.h"
#include "support/wait_for.h"
#include "utils/client_config.h"
#include "utils/client_utility.h"
#include "utils/deployment.h"
#include "vyaccount/vy_account.h"
#include "vyaccount/web_login.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QSignalSpy>
#include <QWebEnginePage>

#include <memory>

namespace {

// Sets the credentials through a static call on VyotApi, so they stay set for later requests in
// the process. It then sends one room list request and returns the first argument of
// getRoomListFinished. Callers only compare the result with 0.
int roomListWith(const QString& userId, const QString& serviceToken, const QString& ssecurity) {
    VyotApi::setCredentials(userId, serviceToken, ssecurity);
    VyotApi api;
    QSignalSpy spy(&api, &VyotApi::getRoomListFinished);
    api.getRoomList();
    // When waitFor gives up before the signal arrives, -100 is returned instead, so a timeout also
    // reads as "not 0".
    if (!waitFor([&spy] { return !spy.isEmpty(); })) return -100;
    return spy.first().at(0).toInt();
}

// One simulator process and one work directory serve the whole suite. Each test gets a fresh
// browser view and a fresh VyAccount, whose signals feed the counters below.
class WebLoginSimTest : public ::testing::Test {
protected:
    // Without a display this returns at once and sim_ stays null. SetUp checks the display before
    // it reads sim_, so such tests are skipped, not crashed. The deployment is loaded from the
    // simulator and applied before ClientConfig is initialised, so the client talks to the
    // simulator's hosts.
    static void SetUpTestSuite() {
        if (!XvfbDisplay::available()) return;
        // QSignalSpy and queued connections can only store arguments of registered types, and the
        // room list signal is spied on in roomListWith.
        qRegisterMetaType<RoomList>("RoomList");
        workDir_ = new TempWorkDir();
        sim_ = new SimProcess({QStringLiteral("--no-cameras")});
        // A simulator that failed to start leaves the rest unset. SetUp then fails with
        // sim_->error().
        if (!sim_->isReady()) return;
        Deployment::instance().load(sim_->deploymentPath());
        Deployment::instance().apply();
        suiteTimings_ = std::make_unique<ScopedTimings>(ScopedTimings::Config::Reset);
        ClientConfig::instance().init();
        // The demo credentials are read from the simulator's own state file, so the tests hold no
        // account of their own.
        const QJsonObject info = ClientUtility::readJsonFile(sim_->stateDir() + QStringLiteral("/sim.json")).object();
        demoUser_ = info.value(QLatin1String("demo_account")).toString();
        demoPassword_ = info.value(QLatin1String("demo_password")).toString();
    }
    // Deleting a null pointer does nothing, so this also holds when SetUpTestSuite returned early.
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
        delete workDir_;
        workDir_ = nullptr;
        suiteTimings_.reset();
    }

    // The view must not delete itself when closed, because TearDown deletes it explicitly. codes_
    // records each finished load and loadsStarted_ counts navigations.
    void SetUp() override {
        ULO_REQUIRE_DISPLAY();
        ASSERT_TRUE(sim_->isReady()) << sim_->error().toStdString();
        ASSERT_FALSE(demoUser_.isEmpty());
        view_ = new BrowserWebView();
        view_->setAttribute(Qt::WA_DeleteOnClose, false);
        view_->resize(900, 700);
        QObject::connect(view_, &BrowserWebView::loadFinished, [this](int code) { codes_ << code; });
        QObject::connect(view_, &BrowserWebView::loadStarted, [this] { ++loadsStarted_; });
        view_->show();
        account_ = new VyAccount();
        // Each account signal only bumps a counter. Tests compare counters before and after a step
        // rather than waiting on the signals directly.
        QObject::connect(account_, &VyAccount::loggedIn, [this](const QString&) { ++logins_; });
        QObject::connect(account_, &VyAccount::serviceLoggedIn, [this] { ++serviceLogins_; });
        QObject::connect(account_, &VyAccount::loggedOut, [this] { ++logouts_; });
    }
    void TearDown() override {
        delete account_;
        delete view_;
    }

    // Waits up to 20 s for at least one finished load since codes_ was last cleared, with the view
    // on the given path. Callers clear codes_ first, so an earlier load of the same path does not
    // count.
    bool onPage(const QString& path) {
        return waitFor([&] { return !codes_.isEmpty() && view_->currentUrl().path() == path; }, 20000);
    }

    // Fills the page's user and password fields and clicks submit from script. codes_ is cleared
    // so the next wait only sees the form's answer.
    void submit(const QString& user, const QString& password) {
        codes_.clear();
        view_->runScript(QStringLiteral("document.getElementById('user').value='%1';"
                                        "document.getElementById('password').value='%2';"
                                        "document.getElementById('submit').click();")
                             .arg(user, password));
    }

    // runJavaScript answers asynchronously, so the event loop is spun until the callback sets
    // done. If no answer comes within 10 s the result stays an empty string, which the tests'
    // non-empty checks treat as a failure.
    QString pageText(const QString& js) {
        QString result;
        bool done = false;
        view_->page()->runJavaScript(js, [&](const QVariant& v) {
            result = v.toString();
            done = true;
        });
        waitFor([&] { return done; }, 10000);
        return result;
    }

    // Starts the web login on the view, waits for the sign-in page, and submits the demo
    // credentials. Success means serviceLoggedIn fired within 30 s; it is false already if the
    // sign-in page never loads.
    bool signIn() {
        codes_.clear();
        account_->loginByWeb(BrowserSignInPage::of(view_));
        if (!onPage(QStringLiteral("/pass/serviceLogin"))) return false;
        submit(demoUser_, demoPassword_);
        return waitFor([&] { return serviceLogins_ > 0; }, 30000);
    }

    // Declared inline, so it needs no definition outside the class, unlike the raw static pointers
    // below.
    static inline std::unique_ptr<ScopedTimings> suiteTimings_;
    static TempWorkDir* workDir_;
    static SimProcess* sim_;
    static QString demoUser_;
    static QString demoPassword_;
    BrowserWebView* view_ = nullptr;
    VyAccount* account_ = nullptr;
    // Load results since the last clear; tests only check whether it is empty.
    QList<int> codes_;
    int logins_ = 0;
    int serviceLogins_ = 0;
    int logouts_ = 0;
    int loadsStarted_ = 0;
};

TempWorkDir* WebLoginSimTest::workDir_ = nullptr;
SimProcess* WebLoginSimTest::sim_ = nullptr;
QString WebLoginSimTest::demoUser_;
QString WebLoginSimTest::demoPassword_;

TEST_F(WebLoginSimTest, DemoAccountSignsInOnThePageAndItsTokenSignsARoomListRequest) {
    // Captures every log message written during the test, so the loop below can check that no
    // secret reached the log.
    MessageCapture log;
    ASSERT_TRUE(signIn());
    EXPECT_EQ(logins_, 1);
    EXPECT_EQ(view_->currentUrl().path(), QStringLiteral("/pass/auth/security/home"));
    ASSERT_FALSE(account_->serviceToken().isEmpty());
    // A 0 result means the simulator accepted a request signed with the freshly issued token.
    EXPECT_EQ(roomListWith(account_->userId(), account_->serviceToken(), account_->ssecurity()), 0);
    const QString passToken = account_->accountRecord().value(QLatin1String("pass_token")).toString();
    ASSERT_FALSE(passToken.isEmpty());
    for (const QString& m : log.messages()) {
        EXPECT_FALSE(m.contains(passToken)) << m.toStdString();
        EXPECT_FALSE(m.contains(account_->serviceToken())) << m.toStdString();
        EXPECT_FALSE(m.contains(account_->ssecurity())) << m.toStdString();
        EXPECT_FALSE(m.contains(demoPassword_)) << m.toStdString();
    }
}

// After a wrong password the sign-in page must answer again. It must do so without a login, and
// the error text and form must still be shown.
TEST_F(WebLoginSimTest, WrongPasswordStaysOnTheSignInPage) {
    codes_.clear();
    account_->loginByWeb(BrowserSignInPage::of(view_));
    ASSERT_TRUE(onPage(QStringLiteral("/pass/serviceLogin")));
    submit(demoUser_, demoPassword_ + QStringLiteral("-wrong"));
    // On timeout the last 3000 characters of the simulator's log are printed to show what it did.
    ASSERT_TRUE(waitFor([&] { return !codes_.isEmpty(); }, 20000)) << sim_->log().right(3000).toStdString();
    // Gives a late loggedIn time to arrive before logins_ is checked.
    spinFor(500);
    EXPECT_EQ(logins_, 0);
    EXPECT_TRUE(view_->currentUrl().path().startsWith(QStringLiteral("/pass/serviceLogin")))
        << view_->currentUrl().toString().toStdString();
    EXPECT_FALSE(pageText(QStringLiteral("document.getElementById('error').textContent")).trimmed().isEmpty());
    EXPECT_FALSE(pageText(QStringLiteral("document.getElementById('login-form') ? 'form' : ''")).isEmpty());
}

TEST_F(WebLoginSimTest, LogoutThroughThePageEndsOnTheSignInPageAndTheTokenIsRefused) {
    ASSERT_TRUE(signIn());
    // Saved before logout, because the account clears them on logout (the next test checks that).
    const QString uid = account_->userId(), token = account_->serviceToken(), secret = account_->ssecurity();
    codes_.clear();
    account_->logout();
    ASSERT_TRUE(waitFor([&] { return logouts_ > 0; }, 20000));
    ASSERT_TRUE(onPage(QStringLiteral("/pass/serviceLogin")));
    spinFor(300);
    EXPECT_EQ(logouts_, 1);
    // Any non-zero result, including the -100 of a timeout, counts as the old token being refused.
    EXPECT_NE(roomListWith(uid, token, secret), 0);
}

// The service never hears of the logout (both logout requests fail): the
// client forgets the account all the same, and the next sign-in on the page
// starts from the sign-in form, not from the previous user's cookies.
TEST_F(WebLoginSimTest, FailedLogoutStillForgetsTheAccountAndTheBrowsersCookies) {
    ASSERT_TRUE(signIn());
    const QString home =
        QStringLiteral("https://") + Deployment::instance().accountHost + QStringLiteral("/pass/auth/security/home");
    // Cookies must exist here, so that their absence later shows the logout removed them.
    ASSERT_FALSE(BrowserEngine::cookieManager()->cookiesForUrl(QUrl(home)).isEmpty());
    // Every request to the logout path on the account host now gets a 503.
    ASSERT_TRUE(sim_->setFault({{QStringLiteral("host"), Deployment::instance().accountHost},
                                {QStringLiteral("path"), QStringLiteral("/pass/logout")},
                                {QStringLiteral("mode"), QStringLiteral("status")},
                                {QStringLiteral("status"), 503}}));
    codes_.clear();
    account_->logout();
    ASSERT_TRUE(waitFor([&] { return logouts_ > 0; }, 20000));
    EXPECT_TRUE(account_->userId().isEmpty());
    EXPECT_TRUE(account_->serviceToken().isEmpty());
    EXPECT_TRUE(account_->ssecurity().isEmpty());
    EXPECT_TRUE(account_->accountRecord().value(QLatin1String("pass_token")).toString().isEmpty());
    // The cookie store empties asynchronously, so its state is polled for up to 5 s.
    EXPECT_TRUE(waitFor([&] { return BrowserEngine::cookieManager()->cookiesForUrl(QUrl(home)).isEmpty(); }, 5000));
    // Faults are cleared before the second sign-in, so it reaches the real pages.
    sim_->clearFaults();

    // A second sign-in in the same process shows the form and signs in no one
    // by itself.
    const int loginsBefore = logins_;
    codes_.clear();
    account_->loginByWeb(BrowserSignInPage::of(view_));
    ASSERT_TRUE(onPage(QStringLiteral("/pass/serviceLogin"))) << view_->currentUrl().toString().toStdString();
    // Leaves time for any sign-in from leftover cookies to happen, so the unchanged logins_ means
    // something.
    spinFor(500);
    EXPECT_EQ(logins_, loginsBefore);
    EXPECT_FALSE(pageText(QStringLiteral("document.getElementById('login-form') ? 'form' : ''")).isEmpty());
}

// A sign-in asked for while the page is still on its way to the logout
// address waits for it, so the logout's answer never lands over the sign-in
// form; a logout page that never answers holds the form back only a while.
TEST_F(WebLoginSimTest, ASignInRightAfterALogoutShowsTheFormOverTheLogoutPage) {
    // fault names the simulator fault mode on the logout address, and withinMs bounds the wait for
    // the form. The hanging case needs WebLogin::kLogoutPageWaitMs plus an 8 s margin, since the
    // form only comes once that wait runs out.
    struct Case {
        const char* name;
        const char* fault;  // on the logout address, or none
        int withinMs;
    };
    const Case cases[] = {
        {"the logout goes through", nullptr, 20000},
        {"the service refuses it", "status", 20000},
        {"the logout page never answers", "hang", WebLogin::kLogoutPageWaitMs + 8000},
    };
    // Only the first round signs in here. Every round ends by submitting the form again, so each
    // case starts signed in, as the check below requires.
    ASSERT_TRUE(signIn());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(account_->userId().isEmpty());
        if (c.fault) {
            QJsonObject fault{{QStringLiteral("host"), Deployment::instance().accountHost},
                              {QStringLiteral("path"), QStringLiteral("/pass/logout")},
                              {QStringLiteral("mode"), QLatin1String(c.fault)}};
            // The status mode needs the status to answer with, here 503.
            if (QLatin1String(c.fault) == QLatin1String("status")) fault.insert(QStringLiteral("status"), 503);
            ASSERT_TRUE(sim_->setFault(fault));
        }
        const int loginsBefore = logins_, serviceLoginsBefore = serviceLogins_;
        codes_.clear();
        // A snapshot of loadsStarted_, so the wait below sees the logout's own navigation rather
        // than an older one.
        const int started = loadsStarted_;
        account_->logout();
        // The page is on its way to the logout address.
        ASSERT_TRUE(waitFor([&] { return loadsStarted_ > started; }, 10000));
        account_->loginByWeb(BrowserSignInPage::of(view_));
        EXPECT_TRUE(waitFor([&] { return !codes_.isEmpty() && view_->currentUrl().path() == "/pass/serviceLogin"; },
                            c.withinMs))
            << view_->currentUrl().toString().toStdString();
        // Whatever the logout's own page does later must not replace it.
        spinFor(1000);
        EXPECT_EQ(view_->currentUrl().path().toStdString(), "/pass/serviceLogin");
        EXPECT_FALSE(pageText(QStringLiteral("document.getElementById('login-form') ? 'form' : ''")).isEmpty());
        EXPECT_EQ(logins_, loginsBefore);
        sim_->clearFaults();
        // The next round starts signed in on this form.
        submit(demoUser_, demoPassword_);
        // The round ends only once the service login after the resubmitted form has happened, so
        // the next logout has a session to end.
        ASSERT_TRUE(waitFor([&] { return serviceLogins_ > serviceLoginsBefore; }, 30000));
    }
}

}  // namespace
