// The account against the simulated account service, over verified TLS
// through the deployment's proxy: the sign-in from the page's cookies and
// from a cached record up to a signed IoT request with the new token, every
// way the service login can fail, the user card, sign-out, and no secret in
// any log or file.
#include "camera/cloud/room_list.h"
#include "camera/cloud/vyot_api.h"
#include "page_sign_in.h"
#include "support/message_capture.h"
#include "support/scoped_timings.h"
#include "support/sim_process.h"
#include "support/temp_work_dir.h"
#include "support/wait_for.h"
#include "utils/client_config.h"
#include "utils/deployment.h"
#include "utils/log_file.h"
#include "utils/structured_log.h"
#include "vyaccount/account_endpoints.h"
#include "vyaccount/service_login.h"
#include "vyaccount/vy_account.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The account the simulator's account service knows. kDemoUserId and kDemoNick are the uid and
// card name it answers with.
const QString kDemoUser = QStringLiteral("demo@vevodu.test");
const QString kDemoPassword = QStringLiteral("ulo-demo-2026");
const QString kDemoUserId = QStringLiteral("1620000001");
const QString kDemoNick = QStringLiteral("Demo User");
// Shortened watchdog so that the hanging service login ends quickly.
constexpr int kTestTimeoutMs = 1500;

// Every signal of one account, recorded on the test's thread in arrival order.
class AccountEvents : public QObject {
public:
    // One recorded signal. args holds its string arguments; error holds the code of a networkError
    // and is 0 for every other signal.
    struct Event {
        QString name;
        QStringList args;
        int error = 0;
    };

    explicit AccountEvents(VyAccount* a) {
        connect(a, &VyAccount::loggedIn, this, [this](const QString& uid) { add("login", {uid}); });
        connect(a, &VyAccount::loggedOut, this, [this] { add("logout"); });
        connect(a, &VyAccount::userCardGot, this, [this](const QString& nick, const QString& icon) {
            add("card", {nick, icon});
        });
        connect(a, &VyAccount::serviceLoggedIn, this, [this] { add("service"); });
        // The enum is stored as an int in error, so tests compare it with int(...).
        connect(a, &VyAccount::networkError, this, [this](QNetworkReply::NetworkError e) { add("neterror", {}, e); });
        connect(a, &VyAccount::cacheLoginFailed, this, [this] { add("autofail"); });
        connect(a, &VyAccount::webLoginFailed, this, [this] { add("webfail"); });
    }

    // ::waitFor names the free polling helper, which this member of the same name would otherwise
    // hide.
    bool waitFor(const char* name, int ms = 20000) const {
        return ::waitFor([this, name] { return count(name) > 0; }, ms);
    }
    int count(const char* name) const {
        int n = 0;
        for (const Event& e : events_) n += e.name == QLatin1String(name);
        return n;
    }
    // For a name never seen, this returns an empty Event: no args, error 0.
    Event first(const char* name) const {
        for (const Event& e : events_)
            if (e.name == QLatin1String(name)) return e;
        return {};
    }
    // Names in arrival order. Tests join them into failure messages and check which signal came
    // first.
    QStringList names() const {
        QStringList out;
        for (const Event& e : events_) out << e.name;
        return out;
    }

private:
    void add(const char* name, const QStringList& args = {}, int error = 0) {
        events_.append({QLatin1String(name), args, error});
    }
    QList<Event> events_;
};

// The room list through the IoT cloud with the given credentials: the
// request's result code.
int roomListWith(const QString& userId, const QString& serviceToken, const QString& ssecurity) {
    // Sets the static credentials VyotApi signs with, then asks for the room list. Returns the
    // result code: 0 accepted, 1 refused by the cloud. Returns -100 if nothing came back in time,
    // a value none of the tests expects.
    VyotApi::setCredentials(userId, serviceToken, ssecurity);
    VyotApi api;
    QSignalSpy spy(&api, &VyotApi::getRoomListFinished);
    api.getRoomList();
    if (!waitFor([&spy] { return !spy.isEmpty(); })) return -100;
    return spy.first().at(0).toInt();
}

}  // namespace

// Fixture with one simulator started without cameras, shared by the whole suite. The deployment is
// applied and the account timeout shortened once. TearDown puts the account service back to normal
// after each test, so a fault a test set is gone even if the test failed halfway.
class AccountSimTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Registers RoomList so it can travel in queued signals and be held by a QSignalSpy.
        qRegisterMetaType<RoomList>("RoomList");
        workDir_ = new TempWorkDir();
        sim_ = new SimProcess({QStringLiteral("--no-cameras")});
        // A fatal failure here stops the suite's setup, and gtest then fails every test in it.
        ASSERT_TRUE(sim_->isReady()) << qPrintable(sim_->error());
        ASSERT_TRUE(Deployment::instance().load(sim_->deploymentPath()));
        ASSERT_TRUE(Deployment::instance().apply());
        suiteTimings_ = std::make_unique<ScopedTimings>(ScopedTimings::Config::Reset);
        ClientConfig::instance().init();
        // Lets the hanging-service case end in 1.5 s. TearDownTestSuite sets it back with 0.
        AccountEndpoints::setTimeoutMsForTest(kTestTimeoutMs);
    }
    static void TearDownTestSuite() {
        AccountEndpoints::setTimeoutMsForTest(0);
        delete sim_;
        sim_ = nullptr;
        delete workDir_;
        workDir_ = nullptr;
        suiteTimings_.reset();
    }
    void TearDown() override {
        // Clears any account fault, then restores the real icon, undoing
        // EmptyIconStillGivesTheCard.
        sim_->control("POST", QStringLiteral("account_fault"), {{QStringLiteral("mode"), QStringLiteral("clear")}});
        sim_->control("POST", QStringLiteral("account_icon"), {{QStringLiteral("empty"), false}});
    }

    // Each call signs in on the page again and returns fresh cookies. EXPECT_TRUE, not
    // ASSERT_TRUE, because gtest's fatal assertions only work in functions returning void.
    static PageCookies pageSignIn() {
        const PageCookies c = signInOnPage(kDemoUser, kDemoPassword);
        EXPECT_TRUE(c.ok());
        return c;
    }
    // Hands the page's cookies to the account as the browser's cookie visit does.
    static void deliverCookies(VyAccount* account, const PageCookies& c) {
        // Queued by name, so the slot runs on the account's thread once the event loop turns,
        // which happens inside the test's waitFor.
        QMetaObject::invokeMethod(account, "onPasstokenGot", Qt::QueuedConnection, Q_ARG(QString, c.passToken),
                                  Q_ARG(QString, c.userId), Q_ARG(QString, c.deviceId));
    }
    // The four members the account caches, all as text; the icon is left empty.
    static QJsonObject cachedRecord(const PageCookies& c, const QString& name = kDemoNick) {
        return QJsonObject{{QStringLiteral("name"), name},
                           {QStringLiteral("uid"), c.userId},
                           {QStringLiteral("pass_token"), c.passToken},
                           {QStringLiteral("user_icon"), QString()}};
    }
    static void setFault(const QString& mode) {
        // In a helper, a failed ASSERT returns only from the helper, not from the test.
        ASSERT_EQ(sim_->control("POST", QStringLiteral("account_fault"), {{QStringLiteral("mode"), mode}}), 200);
    }

    // An inline static; the other two statics are defined outside the class.
    static inline std::unique_ptr<ScopedTimings> suiteTimings_;
    static TempWorkDir* workDir_;
    static SimProcess* sim_;
};

TempWorkDir* AccountSimTest::workDir_ = nullptr;
SimProcess* AccountSimTest::sim_ = nullptr;

TEST_F(AccountSimTest, PageSignInEndsWithATokenTheCloudAccepts) {
    const PageCookies cookies = pageSignIn();
    auto account = std::make_unique<VyAccount>();
    AccountEvents events(account.get());
    deliverCookies(account.get(), cookies);

    // On failure, the message lists every signal seen so far.
    ASSERT_TRUE(events.waitFor("service")) << qPrintable(events.names().join(QLatin1Char(',')));
    ASSERT_TRUE(events.waitFor("card"));
    EXPECT_EQ(events.first("login").args, QStringList{kDemoUserId});
    // loggedIn is the very first signal of a page sign-in.
    EXPECT_EQ(events.names().indexOf(QStringLiteral("login")), 0);
    const AccountEvents::Event card = events.first("card");
    EXPECT_EQ(card.args.at(0), kDemoNick);
    // The card's second argument is base64 image data; it must decode to a 32×32 picture.
    const QImage icon = QImage::fromData(QByteArray::fromBase64(card.args.at(1).toLatin1()));
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(events.count("neterror") + events.count("autofail"), 0);

    EXPECT_EQ(account->userId(), kDemoUserId);
    EXPECT_FALSE(account->serviceToken().isEmpty());
    EXPECT_FALSE(account->ssecurity().isEmpty());
    const QJsonObject record = account->accountRecord();
    EXPECT_EQ(record.value(QLatin1String("pass_token")).toString(), cookies.passToken);
    EXPECT_EQ(record.value(QLatin1String("name")).toString(), kDemoNick);
    EXPECT_EQ(record.value(QLatin1String("user_icon")).toString(), card.args.at(1));

    // The cloud accepts the new service token with ssecurity (result 0).
    EXPECT_EQ(roomListWith(account->userId(), account->serviceToken(), account->ssecurity()), 0);
    // The card and its picture came over TLS.
    EXPECT_TRUE(sim_->log().contains(QStringLiteral("GET api.account.vevodu.test /pass/usersCard 200 (tls)")));
    EXPECT_TRUE(
        sim_->log().contains(QStringLiteral("GET api.account.vevodu.test /pass/icon/1620000001.png 200 (tls)")));
}

TEST_F(AccountSimTest, UntrustedCertificateIsRefused) {
    const PageCookies cookies = pageSignIn();
    const QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
    QSslConfiguration untrusted = trusted;
    // Only the system CAs remain, so the simulator's certificate can no longer be verified.
    untrusted.setCaCertificates(QSslConfiguration::systemCaCertificates());
    QSslConfiguration::setDefaultConfiguration(untrusted);
    MessageCapture messages;
    ServiceLogin login;
    QSignalSpy network(&login, &ServiceLogin::networkError);
    QSignalSpy ok(&login, &ServiceLogin::serviceLoggedIn);
    login.login(QLatin1String(VyAccount::kServiceId), cookies.userId, cookies.deviceId, cookies.passToken);
    // Waits for either outcome, so a success would end the wait too and then fail below.
    const bool reported = waitFor([&] { return !network.isEmpty() || !ok.isEmpty(); });
    // Restored before any assertion, so a failure cannot leave later tests with the untrusted
    // configuration.
    QSslConfiguration::setDefaultConfiguration(trusted);
    ASSERT_TRUE(reported);
    EXPECT_TRUE(ok.isEmpty());
    ASSERT_EQ(network.size(), 1);
    EXPECT_EQ(network.first().at(0).value<QNetworkReply::NetworkError>(), QNetworkReply::SslHandshakeFailedError);
    EXPECT_TRUE(
        messages.contains(QStringLiteral("handle ssl errors for: https://account.vevodu.test/pass/serviceLogin")));
    EXPECT_TRUE(messages.contains(QStringLiteral("ssl error: ")));
    // The failed request's query, which carries the user id, is not in the messages.
    EXPECT_FALSE(messages.contains(QStringLiteral("userId=")));
}

TEST_F(AccountSimTest, CachedRecordSignsInWithoutThePage) {
    const PageCookies cookies = pageSignIn();
    auto account = std::make_unique<VyAccount>();
    AccountEvents events(account.get());
    // The cached name differs from the service's nick, so a card carrying it can only come from
    // the cache.
    ASSERT_TRUE(account->loadCachedAccount(cachedRecord(cookies, QStringLiteral("Cached Name"))));
    account->loginByCache();

    ASSERT_TRUE(events.waitFor("service")) << qPrintable(events.names().join(QLatin1Char(',')));
    // The cached card first, before any network answer.
    EXPECT_EQ(events.names().first(), QStringLiteral("card"));
    EXPECT_EQ(events.first("card").args.at(0), QStringLiteral("Cached Name"));
    // A cached sign-in sends no loggedIn.
    EXPECT_EQ(events.count("login"), 0);
    EXPECT_EQ(roomListWith(account->userId(), account->serviceToken(), account->ssecurity()), 0);
}

TEST_F(AccountSimTest, CachedRecordNeedsEveryMemberAsText) {
    // A record built from made-up cookie values. Its members are all text, so it loads.
    const QJsonObject good = cachedRecord({QStringLiteral("pt"), QStringLiteral("1"), QString()});
    VyAccount account;
    ASSERT_TRUE(account.loadCachedAccount(good));
    // For each member, the record is tried with the member missing, and then with the member as
    // the number 7.
    for (const char* key : {"name", "uid", "pass_token", "user_icon"}) {
        QJsonObject missing = good;
        missing.remove(QLatin1String(key));
        QJsonObject notText = good;
        notText.insert(QLatin1String(key), 7);
        EXPECT_FALSE(account.loadCachedAccount(missing)) << key;
        EXPECT_FALSE(account.loadCachedAccount(notText)) << key;
    }
    // After all the refused loads, the record is still the one good load gave, so a refused record
    // replaces nothing.
    EXPECT_EQ(account.accountRecord(), good);
}

// Each fault of the service login, through the account in both sign-ins:
// the service's refusals end the cached sign-in in cacheLoginFailed and the
// page's in webLoginFailed; network failures are networkError in both.
TEST_F(AccountSimTest, ServiceLoginFailures) {
    struct Case {
        const char* mode;
        const char* warning;  // what ServiceLogin writes
        bool network;         // networkError instead of a refusal
    };
    // The first four are refusals by the service; http_500 and hang fail on the network.
    const Case cases[] = {
        {"no_pragma", "not found extension-pragma", false},
        {"bad_pragma", "invalid format: ", false},
        {"code_error", "login fail: service login refused", false},
        {"no_service_token", "serviceToken is empty", false},
        {"http_500", "onAuthInfoReply: reply error", true},
        {"hang", "reply timeout, and abort it", true},
    };
    for (const Case& c : cases) {
        for (const bool cached : {true, false}) {
            SCOPED_TRACE(std::string(c.mode) + (cached ? " cached" : " page"));
            // Fresh cookies are taken before the fault is set, so only the service login that
            // follows meets it.
            const PageCookies cookies = pageSignIn();
            MessageCapture messages;
            auto account = std::make_unique<VyAccount>();
            AccountEvents events(account.get());
            setFault(QLatin1String(c.mode));
            if (cached) {
                ASSERT_TRUE(account->loadCachedAccount(cachedRecord(cookies)));
                account->loginByCache();
            } else {
                deliverCookies(account.get(), cookies);
            }
            if (c.network) {
                // The 10 s wait is well beyond the 1.5 s watchdog set for the suite.
                ASSERT_TRUE(events.waitFor("neterror", 10000)) << qPrintable(events.names().join(QLatin1Char(',')));
                if (QLatin1String(c.mode) == QLatin1String("hang")) {
                    // A hang ends in the watchdog's abort, which Qt reports as a cancelled
                    // operation.
                    EXPECT_EQ(events.first("neterror").error, int(QNetworkReply::OperationCanceledError));
                }
                EXPECT_EQ(events.count("autofail") + events.count("webfail"), 0);
            } else if (cached) {
                ASSERT_TRUE(events.waitFor("autofail", 10000)) << qPrintable(events.names().join(QLatin1Char(',')));
                EXPECT_EQ(events.count("neterror") + events.count("webfail"), 0);
            } else {
                ASSERT_TRUE(events.waitFor("webfail", 10000)) << qPrintable(events.names().join(QLatin1Char(',')));
                EXPECT_TRUE(messages.contains(QStringLiteral("account service login fail in web")));
                EXPECT_EQ(events.count("autofail") + events.count("neterror"), 0);
            }
            // Each fault leaves its own warning line from ServiceLogin.
            EXPECT_TRUE(messages.contains(QLatin1String(c.warning))) << qPrintable(messages.messages().join('\n'));
            EXPECT_EQ(events.count("service"), 0);
            // No fault may leave a service token behind.
            EXPECT_TRUE(account->serviceToken().isEmpty());
        }
    }
}

TEST_F(AccountSimTest, FaultedServiceLoginRegistersNoSession) {
    // The token step answered without "serviceToken": nothing usable was
    // issued, and the next service login works again.
    const PageCookies cookies = pageSignIn();
    // ServiceLogin is driven directly. A refused login must not spoil the next login on the same
    // object.
    ServiceLogin login;
    QSignalSpy fail(&login, &ServiceLogin::serviceLoginFailed);
    QSignalSpy ok(&login, &ServiceLogin::serviceLoggedIn);
    setFault(QStringLiteral("no_service_token"));
    login.login(QLatin1String(VyAccount::kServiceId), cookies.userId, cookies.deviceId, cookies.passToken);
    ASSERT_TRUE(waitFor([&] { return !fail.isEmpty(); }));
    login.login(QLatin1String(VyAccount::kServiceId), cookies.userId, cookies.deviceId, cookies.passToken);
    // The second login, without the fault, succeeds. The first one failed exactly once.
    ASSERT_TRUE(waitFor([&] { return !ok.isEmpty(); }));
    EXPECT_EQ(fail.size(), 1);
    const QString token = ok.first().at(0).toString();
    // serviceLoggedIn carries the token first and ssecurity second; the cloud accepts them.
    EXPECT_EQ(roomListWith(cookies.userId, token, ok.first().at(1).toString()), 0);
}

TEST_F(AccountSimTest, EmptyIconStillGivesTheCard) {
    // The simulator now serves an empty picture for the icon.
    ASSERT_EQ(sim_->control("POST", QStringLiteral("account_icon"), {{QStringLiteral("empty"), true}}), 200);
    MessageCapture messages;
    auto account = std::make_unique<VyAccount>();
    AccountEvents events(account.get());
    deliverCookies(account.get(), pageSignIn());
    ASSERT_TRUE(events.waitFor("card"));
    // The card still arrives, with the nick and an empty icon.
    EXPECT_EQ(events.first("card").args, (QStringList{kDemoNick, QString()}));
    EXPECT_TRUE(messages.contains(QStringLiteral("user icon is empty")));
}

TEST_F(AccountSimTest, LogoutRevokesTheSessionAndThePassToken) {
    const PageCookies cookies = pageSignIn();
    auto account = std::make_unique<VyAccount>();
    AccountEvents events(account.get());
    deliverCookies(account.get(), cookies);
    ASSERT_TRUE(events.waitFor("service"));
    ASSERT_TRUE(events.waitFor("card"));
    const QString userId = account->userId();
    const QString token = account->serviceToken();
    const QString ssecurity = account->ssecurity();
    ASSERT_EQ(roomListWith(userId, token, ssecurity), 0);

    account->logout();
    ASSERT_TRUE(events.waitFor("logout"));
    // Spins 300 ms so that a second loggedOut would have time to arrive and be counted.
    spinFor(300);
    EXPECT_EQ(events.count("logout"), 1);
    EXPECT_TRUE(account->serviceToken().isEmpty());
    EXPECT_TRUE(account->ssecurity().isEmpty());

    // The old token is refused by the cloud.
    EXPECT_EQ(roomListWith(userId, token, ssecurity), 1);
    // And the old pass token signs in no more: a cached sign-in with it fails.
    auto again = std::make_unique<VyAccount>();
    AccountEvents againEvents(again.get());
    ASSERT_TRUE(again->loadCachedAccount(cachedRecord(cookies)));
    again->loginByCache();
    EXPECT_TRUE(againEvents.waitFor("autofail"));
    EXPECT_EQ(againEvents.count("service"), 0);
}

// A sign-out overwrites the account's own buffers of the pass token, the
// service token and ssecurity: they are still there, zeroed, not given back
// to the heap with the secrets in them.
TEST_F(AccountSimTest, LogoutOverwritesTheAccountsSecretBuffers) {
    const PageCookies cookies = pageSignIn();
    auto account = std::make_unique<VyAccount>();
    AccountEvents events(account.get());
    deliverCookies(account.get(), cookies);
    ASSERT_TRUE(events.waitFor("service"));
    const QString token = account->serviceToken();
    const QString ssecurity = account->ssecurity();
    // The raw bytes of the account's secret buffers.
    const QByteArray before = account->secretBuffersForTest();
    for (const QString& secret : {cookies.passToken, token, ssecurity}) {
        // At least 8 characters, so a match cannot be a chance hit on a short value.
        ASSERT_GE(secret.size(), 8);
        // A QString's raw storage is UTF-16, two bytes a character, which is the form the buffers
        // hold.
        const QByteArray utf16(reinterpret_cast<const char*>(secret.constData()), secret.size() * 2);
        EXPECT_TRUE(before.contains(utf16)) << "the account holds it in a buffer of its own";
    }

    account->logout();
    ASSERT_TRUE(events.waitFor("logout"));
    const QByteArray after = account->secretBuffersForTest();
    // An equal size means the same buffers are still there, overwritten rather than freed.
    EXPECT_EQ(after.size(), before.size()) << "a buffer was let go instead of overwritten";
    // Every byte is zero.
    EXPECT_EQ(after.count('\0'), after.size());
    EXPECT_TRUE(account->serviceToken().isEmpty());
    EXPECT_TRUE(account->accountRecord().value(QLatin1String("pass_token")).toString().isEmpty());
}

TEST_F(AccountSimTest, CachedSignInWithoutARecordFailsAtOnce) {
    auto account = std::make_unique<VyAccount>();
    AccountEvents events(account.get());
    // Without a loaded record, cacheLoginFailed is expected at once, with no network round trip.
    account->loginByCache();
    EXPECT_TRUE(events.waitFor("autofail"));
}

// After a page sign-in, a cached sign-in and a sign-out with the message log
// and the structured log written to files, no secret the service issued is
// in any file the test wrote or in the simulator's log.
TEST_F(AccountSimTest, NoSecretInAnyLogOrFile) {
    TempWorkDir dir;
    const QString logDir = dir.file(QStringLiteral("Log"));
    // Points the structured log at the test's own directory, so its files are among those scanned.
    qputenv("ULOCAMERA_LOG_DIR", logDir.toLocal8Bit());
    // The shipped properties file goes into the test directory, which initStructuredLog is given
    // as its configuration directory.
    QFile::copy(QString::fromLocal8Bit(qgetenv("ULO_SOURCE_DIR")) + QStringLiteral("/resources/log4cplus.properties"),
                dir.file(QStringLiteral("log4cplus.properties")));
    QStringList secrets;
    {
        // The structured log and the message log live only inside this block, and are closed
        // before the files are read.
        auto structured = ulo::initStructuredLog(dir.path());
        LogFile log(dir.file(QStringLiteral("log.txt")));
        ASSERT_TRUE(log.isOpen());

        const PageCookies cookies = pageSignIn();
        auto account = std::make_unique<VyAccount>();
        AccountEvents events(account.get());
        deliverCookies(account.get(), cookies);
        ASSERT_TRUE(events.waitFor("service"));
        ASSERT_TRUE(events.waitFor("card"));
        // Secrets of the page sign-in: the pass token, the service token and ssecurity.
        secrets << cookies.passToken << account->serviceToken() << account->ssecurity();

        auto cached = std::make_unique<VyAccount>();
        AccountEvents cachedEvents(cached.get());
        // The second account loads the first account's record, so the cached sign-in uses the same
        // pass token.
        ASSERT_TRUE(cached->loadCachedAccount(account->accountRecord()));
        cached->loginByCache();
        ASSERT_TRUE(cachedEvents.waitFor("service"));
        secrets << cached->serviceToken() << cached->ssecurity();
        cached->logout();
        ASSERT_TRUE(cachedEvents.waitFor("logout"));
        // Both runs wrote their lines, as the proof that the scan reads logs.
        ASSERT_TRUE(QFile::exists(logDir + QStringLiteral("/ulocamera.log")));
        // Closes the appenders of both loggers so every line is in the files before the scan.
        log4cplus::Logger::getRoot().closeNestedAppenders();
        log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("DEFAULT")).closeNestedAppenders();
    }
    secrets << kDemoPassword;
    // Every secret is at least 8 characters, so a short or empty one cannot match by chance.
    for (const QString& s : secrets) ASSERT_GE(s.size(), 8);
    // What would show a query of the token step or a cookie value.
    const QStringList markers = {QStringLiteral("clientSign="), QStringLiteral("ticket="), QStringLiteral("passToken="),
                                 QStringLiteral("serviceToken=")};

    QStringList files;
    // Every file the test wrote, hidden ones and subdirectories included, plus the simulator's
    // log.
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files << QDir(sim_->stateDir()).filePath(QStringLiteral("sim.log"));
    bool sawLogLines = false;
    for (const QString& path : files) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
        const QByteArray text = f.readAll();
        // At least one file must hold a known log line; otherwise the scan proved nothing.
        sawLogLines = sawLogLines || text.contains("service_login getServiceTokenFinished");
        for (const QString& s : secrets) EXPECT_FALSE(text.contains(s.toLatin1())) << qPrintable(path);
        for (const QString& m : markers) EXPECT_FALSE(text.contains(m.toLatin1())) << qPrintable(path + ' ' + m);
    }
    EXPECT_TRUE(sawLogLines);
    // Unsets the log directory so later tests do not write into this test's directory.
    qunsetenv("ULOCAMERA_LOG_DIR");
}
