#pragma once

#include "controls/browser_settings.h"

#include <QString>

#include <memory>

class QWebEngineProfile;
class BrowserCookieManager;
class BrowserEnginePrivate;

// The embedded browser engine of the process. The first instance takes the
// settings (user agent, locale, background colour); the engine itself (its
// switches and the in-memory profile) comes up when the first page is
// created, and later instances share it. It stays up until shutdown() at the
// end of the process, so the pages' cookies live exactly as long as the
// process.
class BrowserEngine {
public:
    explicit BrowserEngine(const BrowserSettings& settings);
    ~BrowserEngine();
    BrowserEngine(const BrowserEngine&) = delete;
    BrowserEngine& operator=(const BrowserEngine&) = delete;

    // Whether the engine came up during this run (read by the shutdown).
    static bool isInitialized();
    // The off-the-record profile every page uses, brought up on the first
    // call; null without an instance and after shutdown().
    static QWebEngineProfile* profile();
    // The profile's cookies, for visits by URL; null until the engine is up.
    static BrowserCookieManager* cookieManager();
    // Whether the platform can draw pages (not the offscreen or minimal one).
    static bool platformCanShowPages();
    // The page background of the settings.
    static uint32_t backgroundColor();
    // Releases the profile and its cookies. Every page must be gone.
    static void shutdown();

    // The switches handed to the engine when it starts: the deployment's
    // proxy for every page request and, for root, no sandbox (the engine's
    // sandbox cannot run as root). Exposed for the start-up check.
    static QByteArray engineSwitches(const QString& proxy, bool runningAsRoot);

private:
    std::shared_ptr<BrowserEnginePrivate> d_;
};
