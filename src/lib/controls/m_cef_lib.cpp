/*
 * Sets up the web engine once per process. The first MCefLib builds a shared private part, which
 * writes the engine's switches into the environment and creates an off-the-record profile plus a
 * cookie manager over its store. Later instances and the static accessors reach that part through
 * a weak pointer. A global strong pointer keeps it alive until shutdown() drops it, and the part
 * is destroyed once the last MCefLib holding it also goes. isInitialized stays true from the first
 * construction on, as this file never clears it.
 */
#include "controls/m_cef_lib.h"

#include "controls/m_cef_cookie_manager.h"
#include "utils/deployment.h"
#include "utils/structured_log.h"

#include <QColor>
#include <QCoreApplication>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <unistd.h>

// One engine set-up per process; its profile outlives the widgets.
class MCefLibPrivate {
public:
    explicit MCefLibPrivate(const MBrowserSettings& settings);
    ~MCefLibPrivate();

    QWebEngineProfile* profile = nullptr;
    MCefCookieManager* cookies = nullptr;
    uint32_t background = 0;
};

namespace {
bool g_initialized = false;
// Weak, so the accessors never extend the part's life. Once the part is gone, lock() yields null
// and the accessors return null or 0.
std::weak_ptr<MCefLibPrivate> g_private;
std::shared_ptr<MCefLibPrivate> g_keepAlive;  // until shutdown()
}  // namespace

QByteArray MCefLib::engineSwitches(const QString& proxy, bool runningAsRoot) {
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

MCefLibPrivate::MCefLibPrivate(const MBrowserSettings& settings) {
    // The engine reads its switches once, when the first profile comes up.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QByteArray ours = MCefLib::engineSwitches(Deployment::instance().proxy, ::geteuid() == 0);
    // Appends to switches already present in the environment rather than replacing them. With
    // neither, the variable is written empty.
    if (!ours.isEmpty()) flags = flags.isEmpty() ? ours : flags + ' ' + ours;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    // No storage name: off the record, so no disk cache and cookies in memory.
    profile = new QWebEngineProfile();
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    // Null settings fields leave the engine's defaults in place.
    if (settings.user_agent) profile->setHttpUserAgent(QString::fromUtf8(settings.user_agent));
    if (settings.locale) profile->setHttpAcceptLanguage(QString::fromUtf8(settings.locale));
    profile->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
    // Lets pages ask for new windows, which MCefPage::createWindow then hands to the client
    // handler.
    profile->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    background = settings.background_color;
    cookies = new MCefCookieManager(profile->cookieStore());
    g_initialized = true;
}

// The cookie manager is deleted before the profile whose cookie store it was given.
MCefLibPrivate::~MCefLibPrivate() {
    delete cookies;
    delete profile;
}

MCefLib::MCefLib(const MBrowserSettings& settings) {
    ULO_LOG_INFO("create mcef lib instance");
    // Reuses the live part while any instance or the keep-alive still holds it. Otherwise a new
    // one is built, so the settings passed to later instances are ignored.
    d_ = g_private.lock();
    if (!d_) {
        d_ = std::make_shared<MCefLibPrivate>(settings);
        g_private = d_;
        // The keep-alive holds the part even while no MCefLib exists, until shutdown().
        g_keepAlive = d_;
    }
}

MCefLib::~MCefLib() = default;

bool MCefLib::isInitialized() {
    return g_initialized;
}

QWebEngineProfile* MCefLib::profile() {
    const auto d = g_private.lock();
    return d ? d->profile : nullptr;
}

MCefCookieManager* MCefLib::cookieManager() {
    const auto d = g_private.lock();
    return d ? d->cookies : nullptr;
}

uint32_t MCefLib::backgroundColor() {
    const auto d = g_private.lock();
    return d ? d->background : 0;
}

// Drops only the keep-alive; the part lives on until every MCefLib holding it is destroyed.
void MCefLib::shutdown() {
    g_keepAlive.reset();
}
