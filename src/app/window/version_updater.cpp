/*
 * Runs the update check. loadSettings restores the last answer and check time from StoredSettings,
 * and needsCheck decides from them whether to ask again. request sends one HTTPS GET to the
 * deployment's update host, and onCheckVersionFinished stores the parsed reply and emits
 * checkFinished. At most one request is in flight at a time, tracked by reply_. The clock and the
 * network timeout are file-level state, so tests can replace them for every instance.
 */
#include "app/window/version_updater.h"

#include "app/window/web_address.h"

#include "utils/client_utility.h"
#include "utils/deployment.h"
#include "utils/http_utility.h"
#include "utils/m_network_reply.h"
#include "utils/stored_settings.h"
#include "utils/structured_log.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

namespace {

// A function-local static, so the clock is built on first use, and setClockForTest replaces it for
// all updaters.
std::function<QDateTime()>& updaterClock() {
    static std::function<QDateTime()> c = [] { return QDateTime::currentDateTime(); };
    return c;
}

// Shared by every updater. setTimeoutForTest changes it for the requests that follow.
int g_timeoutMs = MNetworkReply::kDefaultTimeoutMs;

// The decision lines go to both logs.
void logDecision(const QString& line) {
    qInfo("%s", qUtf8Printable(line));
    ULO_LOG_INFO(line);
}

}  // namespace

VersionUpdater::VersionUpdater(QObject* parent) : QObject(parent) {
    // Read from the running executable's own file.
    localVersion_ = ClientUtility::fileVersion(QCoreApplication::applicationFilePath());
    // A program without the embedded version (a test binary) is the build's own.
    if (localVersion_.isNull()) localVersion_ = QVersionNumber(ULO_VERSION_MAJOR, ULO_VERSION_MINOR, ULO_VERSION_PATCH);
}

VersionUpdater::~VersionUpdater() = default;

void VersionUpdater::setClockForTest(std::function<QDateTime()> c) {
    updaterClock() = std::move(c);
}

void VersionUpdater::setUrlOpenerForTest(std::function<bool(const QUrl&)> opener) {
    WebAddress::setOpenerForTest(std::move(opener));
}

void VersionUpdater::setTimeoutForTest(int ms) {
    g_timeoutMs = ms;
}

void VersionUpdater::loadSettings() {
    // A missing or unparsable time gives an invalid QDateTime, which needsCheck treats as never
    // checked.
    checkTime_ = QDateTime::fromString(StoredSettings::kUpdateCheckTime.value(), Qt::ISODate);
    // Stored versions are cut to three parts, as fresh ones are, so the two compare alike.
    netVersion_ = cutToThree(StoredSettings::kUpdateVersion.value());
    url_ = StoredSettings::kUpdateUrl.value();
    if (!url_.isEmpty() && WebAddress::httpsOnly(url_).isEmpty()) {
        // Stored by an older client or edited: as good as no address, so the
        // service is asked again.
        qWarning("stored download address ignored, not an https address");
        url_.clear();
    }
    const int policy = StoredSettings::kUpdatePolicy.value();
    // An out-of-range policy falls back to PromptInMenu, the member's own default.
    if (policy < NoPrompt || policy > PromptAtStart) {
        qWarning("invalid update_policy value:%d", policy);
        policy_ = PromptInMenu;
    } else {
        policy_ = PromptPolicy(policy);
    }
    updateDays_ = StoredSettings::kUpdateDays.value();
}

bool VersionUpdater::needsCheck() const {
    if (!checkTime_.isValid()) {
        logDecision(QStringLiteral("first time to check version."));
        return true;
    }
    // daysTo counts calendar days, so checks at 23:59 and at 00:01 the next day are one day apart,
    // and with updateDays_ 1 that asks again.
    const qint64 days = checkTime_.daysTo(updaterClock()());
    if (days >= updateDays_) {
        logDecision(QStringLiteral("%1 days passed, and check version.").arg(days));
        return true;
    }
    // Reached only when the interval has not passed. A missing version or download address still
    // forces a request.
    if (netVersion_.isNull()) {
        logDecision(QStringLiteral(" version still not got, and check again."));
        return true;
    }
    if (url_.isEmpty()) {
        logDecision(QStringLiteral("version url is empty, and check again."));
        return true;
    }
    return false;
}

void VersionUpdater::loadAndCheck() {
    loadSettings();
    if (needsCheck()) request();
}

void VersionUpdater::checkNow() {
    // Reads the settings only when neither a check time nor an address is held yet, so a later
    // manual check keeps what is in memory.
    if (checkTime_.isNull() && url_.isEmpty()) loadSettings();
    // Without an update host there is nothing to ask; the answer is still
    // given, later, like a failed check, so the caller has one path.
    if (!request()) QTimer::singleShot(0, this, [this] { emit checkFinished(false); });
}

bool VersionUpdater::request() {
    const QString host = Deployment::instance().updateHost;
    // While a reply is pending, no second request is sent and requests_ is not counted. The
    // pending reply's one checkFinished answers both callers.
    if (reply_) return true;  // its answer serves this request too
    // Checked after reply_, so a missing host is reported only when nothing is pending.
    if (host.isEmpty()) return false;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPath(QLatin1String(kPath));
    url.setQuery(QLatin1String(kQuery));
    QNetworkRequest req(url);
    HttpUtility::setUserAgent(req);
    // Redirects are followed, but never from https down to http.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The manager is made on the first request, reused after that, and owned by this object.
    if (!manager_) manager_ = new QNetworkAccessManager(this);
    ++requests_;
    reply_ = manager_->get(req);
    // The watchdog is given the reply and the shared timeout, and no pointer to it is kept here.
    new MNetworkReply(reply_, g_timeoutMs);
    connect(reply_, &QNetworkReply::finished, this, &VersionUpdater::onCheckVersionFinished);
    return true;
}

void VersionUpdater::onCheckVersionFinished() {
    QNetworkReply* reply = reply_;
    // Cleared before any signal, so a request started from a checkFinished handler is not taken
    // for the pending one.
    reply_ = nullptr;
    if (!reply) return;
    // deleteLater leaves the reply readable for the rest of this function.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qWarning("onCheckVersionFinished: reply error %s", qUtf8Printable(reply->errorString()));
        ULO_LOG_WARN("onCheckVersionFinished: reply error");
        emit checkFinished(false);
        return;
    }
    // The time is written for any reply that arrived without a network error, before its body is
    // checked. A network failure leaves the stored time as it was.
    StoredSettings::kUpdateCheckTime.setValue(updaterClock()().toString(Qt::ISODate));
    checkTime_ = updaterClock()();

    UpdateReply parsed;
    if (!UpdateReply::parse(reply->readAll(), localVersion_, &parsed)) {
        // Nothing usable: the next start asks again.
        qWarning("onCheckVersionFinished: no version or download address in the reply");
        emit checkFinished(false);
        return;
    }
    const QVersionNumber version = parsed.version;
    const PromptPolicy policy = PromptPolicy(parsed.policy);
    // downloadHostText and openDownloadUrl read url_ from here on.
    url_ = parsed.url;
    StoredSettings::kUpdateVersion.setValue(version.toString());
    StoredSettings::kUpdatePolicy.setValue(int(policy));
    StoredSettings::kUpdateUrl.setValue(url_);
    // Memory is updated after the settings are written, and checkFinished(true) comes last, so its
    // handlers see the new version.
    onNetVersionGot(version, policy);
    emit checkFinished(true);
}

void VersionUpdater::onNetVersionGot(QVersionNumber version, VersionUpdater::PromptPolicy policy) {
    netVersion_ = version;
    policy_ = policy;
}

bool VersionUpdater::hasNewerVersion() const {
    // A null net version is never newer. 1.2.10 compares above 1.2.9, since QVersionNumber
    // compares part by part as numbers.
    return !netVersion_.isNull() && QVersionNumber::compare(netVersion_, localVersion_) > 0;
}

QString VersionUpdater::promptTitle() {
    return tr("Current Version");
}

QString VersionUpdater::newerVersionText() const {
    return tr("current_version:%1, new version:%2, update it?").arg(localVersion_.toString(), netVersion_.toString());
}

QString VersionUpdater::latestVersionText() const {
    return tr("current_version:%1, already latest").arg(localVersion_.toString());
}

QString VersionUpdater::downloadHostText() const {
    // Empty when WebAddress refuses url_, which makes shouldPromptAtStart false.
    return WebAddress::hostText(url_);
}

bool VersionUpdater::openDownloadUrl() const {
    return WebAddress::open(url_, "download address");
}
