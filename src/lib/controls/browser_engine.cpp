/*
 * Holds one process-wide engine set-up: the settings taken by the first BrowserEngine, and the
 * profile and cookie manager built when a page first asks for the profile. A weak pointer lets the
 * static accessors find the set-up; a second, strong pointer keeps it alive until shutdown(). Each
 * instance also holds its own strong pointer. Bringing it up sets the engine's switches in the
 * environment before the profile is created, then creates an in-memory profile and the cookie
 * manager.
 */
#include "controls/browser_engine.h"

#include "controls/browser_cookie_manager.h"
#include "utils/deployment.h"
#include "utils/structured_log.h"

#include <QColor>
#include <QGuiApplication>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <unistd.h>

// One engine set-up per process; its profile outlives the widgets. The
// engine itself comes up when the first page needs it.
class BrowserEnginePrivate {
public:
    explicit BrowserEnginePrivate(const BrowserSettings& settings);
    ~BrowserEnginePrivate();
    void bringUp();

    QByteArray userAgent;
    QByteArray locale;
    bool hasUserAgent = false;
    bool hasLocale = false;
    uint32_t background = 0;
    QWebEngineProfile* profile = nullptr;
    BrowserCookieManager* cookies = nullptr;
};

namespace {
bool g_initialized = false;
// Lets the static accessors reach the set-up without owning it; they see null once no strong
// pointer is left.
std::weak_ptr<BrowserEnginePrivate> g_private;
std::shared_ptr<BrowserEnginePrivate> g_keepAlive;  // until shutdown()
}  // namespace

QByteArray BrowserEngine::engineSwitches(const QString& proxy, bool runningAsRoot) {
    QByteArrayList switches;
    if (!proxy.isEmpty()) {
        const QUrl url(proxy, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty() && url.port() > 0)
            switches << "--proxy-server=" + QStringLiteral("http://%1:%2").arg(url.host()).arg(url.port()).toLatin1();
        else
            qCritical("browser: deployment proxy is not a valid http://host:port address, pages connect directly");
    }
    if (runningAsRoot) switches << "--no-sandbox";
    return switches.join(' ');
}

bool BrowserEngine::platformCanShowPages() {
    const QString platform = QGuiApplication::platformName();
    // An empty platform name also counts as unable to draw.
    return !platform.isEmpty() && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

BrowserEnginePrivate::BrowserEnginePrivate(const BrowserSettings& settings)
    : hasUserAgent(settings.user_agent != nullptr),
      hasLocale(settings.locale != nullptr),
      background(settings.background_color) {
    if (hasUserAgent) userAgent = settings.user_agent;
    if (hasLocale) locale = settings.locale;
}

void BrowserEnginePrivate::bringUp() {
    // Only the first call builds anything; later calls return at once.
    if (profile) return;
    // The engine reads its switches once, when the first profile comes up.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QByteArray ours = BrowserEngine::engineSwitches(Deployment::instance().proxy, ::geteuid() == 0);
    // The switches are appended to any flags already in the environment, which stay in force.
    if (!ours.isEmpty()) flags = flags.isEmpty() ? ours : flags + ' ' + ours;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    // Set only for root, matching the --no-sandbox switch that engineSwitches adds.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    // No storage name: off the record, so no disk cache and cookies in memory.
    profile = new QWebEngineProfile();
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    if (hasUserAgent) profile->setHttpUserAgent(QString::fromUtf8(userAgent));
    if (hasLocale) profile->setHttpAcceptLanguage(QString::fromUtf8(locale));
    profile->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
    profile->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    cookies = new BrowserCookieManager(profile->cookieStore());
    // Set only here, so it stays false for a run in which no page asked for the profile.
    g_initialized = true;
}

BrowserEnginePrivate::~BrowserEnginePrivate() {
    // The cookie manager goes before the profile that owns its store.
    delete cookies;
    delete profile;
}

BrowserEngine::BrowserEngine(const BrowserSettings& settings) {
    ULO_LOG_INFO("create mcef lib instance");
    // A later instance reuses the live set-up, and its own settings are ignored.
    d_ = g_private.lock();
    if (!d_) {
        d_ = std::make_shared<BrowserEnginePrivate>(settings);
        g_private = d_;
        g_keepAlive = d_;
    }
}

BrowserEngine::~BrowserEngine() = default;

bool BrowserEngine::isInitialized() {
    return g_initialized;
}

QWebEngineProfile* BrowserEngine::profile() {
    // Brings the engine up on first use. It returns null only when no instance and no keep-alive
    // pointer remain.
    const auto d = g_private.lock();
    if (!d) return nullptr;
    d->bringUp();
    return d->profile;
}

BrowserCookieManager* BrowserEngine::cookieManager() {
    const auto d = g_private.lock();
    return d ? d->cookies : nullptr;
}

uint32_t BrowserEngine::backgroundColor() {
    const auto d = g_private.lock();
    return d ? d->background : 0;
}

void BrowserEngine::shutdown() {
    // Drops only the keep-alive pointer. The profile is deleted once the last BrowserEngine
    // instance is gone too.
    g_keepAlive.reset();
}
