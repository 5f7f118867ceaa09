/*
 * Start-up steps run by main: meta-types, the terminal answer to --help and --version,
 * translations, the style sheet, the version string, the one-time guide and the browser engine's
 * shutdown. Translations follow the client configuration file when it holds anything, else the
 * system locale, and the application translator is handed to the language switcher for later
 * reloads. The guide appears for a version not yet recorded or for a deletable placed manifest,
 * and the version is recorded afterwards.
 */
#include "app/startup.h"

#include "app/language.h"
#include "app/window/guide_window.h"
#include "app/window/language_switcher.h"
#include "camera/session/meta_types.h"
#include "controls/browser_engine.h"
#include "utils/app_info_store.h"
#include "utils/client_config.h"
#include "utils/client_utility.h"
#include "utils/structured_log.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocale>
#include <QPushButton>
#include <QTranslator>

#include <cstdio>

namespace startup {

void registerMetaTypes() {
    registerCameraMetaTypes();
    qRegisterMetaType<Language>("Language");
}

QString commandLineAnswer(const QByteArrayList& arguments) {
    // Starts at 1 to skip the program name; whichever of --help or --version comes first on the
    // line decides the answer.
    for (int i = 1; i < arguments.size(); ++i) {
        const QByteArray& a = arguments.at(i);
        if (a == "--deployment") {
            ++i;  // its value is not an option, whatever it looks like
        } else if (a == "--help" || a == "-h") {
            return QStringLiteral(
                "usage: ulocamera [--deployment FILE] [--help] [--version]\n"
                "Watch the cameras of an account: live video and sound, recordings, motors.\n"
                "  --deployment FILE  the deployment document (hosts, proxy, certificates to trust);\n"
                "                     default: $ULOCAMERA_DEPLOYMENT, else share/ulocamera/deployment.json of the\n"
                "                     installation or deployment.json beside the program\n"
                "  --help             this text\n"
                "  --version          the version\n");
        } else if (a == "--version") {
            return QStringLiteral("ULOCamera %1\n").arg(programVersion());
        }
    }
    // Empty means run the client; main prints only a non-empty answer.
    return QString();
}

namespace {
const QString kZhApp = QStringLiteral(":/res/lang/vcam_zh_CN.qm");
const QString kEnApp = QStringLiteral(":/res/lang/vcam_en_AM.qm");
const QString kZhWidgets = QStringLiteral(":/ULOWidgets/langs/ULOWidgets_zh.qm");
const QString kEnWidgets = QStringLiteral(":/ULOWidgets/langs/ULOWidgets_en.qm");
}  // namespace

TranslationChoice chooseTranslations(const QJsonDocument& config, const QString& localeName) {
    TranslationChoice choice;
    // A non-empty configuration decides alone: without a language key both files stay empty,
    // nothing is loaded and the locale is ignored.
    if (!config.isEmpty()) {
        const QJsonObject o = config.object();
        if (o.contains(QLatin1String("language"))) {
            // Only a value converting to 0 picks Chinese: 1 or "1" picks English, while a
            // non-numeric string converts to 0 and picks Chinese.
            const bool chinese = o.value(QLatin1String("language")).toVariant().toInt() == 0;
            choice.appFile = chinese ? kZhApp : kEnApp;
            choice.widgetsFile = chinese ? kZhWidgets : kEnWidgets;
        }
        return choice;
    }
    if (localeName.startsWith(QLatin1String("zh"))) {
        choice.appFile = kZhApp;
        choice.widgetsFile = kZhWidgets;
    } else if (localeName.startsWith(QLatin1String("en"))) {
        choice.appFile = kEnApp;
        choice.widgetsFile = kEnWidgets;
    } else {
        choice.appFile = kZhApp;
        choice.widgetsFile = kZhWidgets;
        choice.unknownLocale = true;
    }
    return choice;
}

void installTranslations(QApplication& app) {
    auto* appTranslator = new QTranslator(&app);
    const QString localeName = QLocale::system().name();
    const TranslationChoice choice =
        chooseTranslations(ClientUtility::readJsonFile(QLatin1String(ClientConfig::kConfigFile)), localeName);
    // A file that fails to load leaves this translator uninstalled, yet the switcher still
    // receives it.
    if (!choice.appFile.isEmpty() && appTranslator->load(choice.appFile))
        QApplication::installTranslator(appTranslator);
    // The language menu reloads this translator when the user switches.
    LanguageSwitcher::setAppTranslator(appTranslator);
    if (choice.unknownLocale) qWarning("unkown locale, use chinese language, %s", qUtf8Printable(localeName));

    auto* widgetsTranslator = new QTranslator(&app);
    if (!choice.widgetsFile.isEmpty() && widgetsTranslator->load(choice.widgetsFile))
        QApplication::installTranslator(widgetsTranslator);
}

void applyStyleSheet(QApplication& app) {
    QFile css(QStringLiteral(":/res/css/general.css"));
    if (!css.open(QIODevice::ReadOnly)) return;
    // Appended after any sheet already set; a missing resource leaves the style unchanged.
    app.setStyleSheet(app.styleSheet() + QString::fromUtf8(css.readAll()));
}

QString programVersion() {
    return QStringLiteral("%1.%2.%3").arg(ULO_VERSION_MAJOR).arg(ULO_VERSION_MINOR).arg(ULO_VERSION_PATCH);
}

bool showGuideOnce(QWidget* mainWindow, const QString& appDir, AppInfoStore& settings, const QString& version) {
    // Without a window nothing is shown or recorded.
    if (!mainWindow) return false;
    if (auto* zoom = mainWindow->findChild<QPushButton*>(QStringLiteral("QPushButtonZoom"))) {
        const QPoint p = zoom->mapToGlobal(QPoint(0, 0));
        std::printf("x = %d, y = %d\n", p.x(), p.y());
    }
    const QString group = QStringLiteral("guide");
    const QString key = QStringLiteral("shown_version");
    const QString placed = QStringLiteral("%1/guides.json").arg(appDir);
    const bool newVersion = settings.value(group, key).toString() != version;
    const bool placedDeletable = QFile::exists(placed) && QFileInfo(appDir).isWritable();
    // Shown if the recorded version differs from this one, or if guides.json sits in a writable
    // program directory; that placed file wins over the built-in manifest and is then deleted.
    if (!newVersion && !placedDeletable) return false;
    // The main window owns the guide as its Qt parent.
    auto* guide = new GuideWindow(mainWindow);
    guide->setCoveredWindow(mainWindow);
    guide->loadManifest(QFile::exists(placed) ? placed : QString::fromLatin1(kBuiltInGuide));
    if (QFile::exists(placed) && !QFile::remove(placed))
        ULO_LOG_WARN("cannot delete the shown guide manifest " << placed.toStdString());
    // Recorded even if the deletion failed, so at this version the guide comes back only while the
    // placed file stays deletable.
    settings.setValue(group, key, version);
    return true;
}

void shutdownBrowser() {
    if (!BrowserEngine::isInitialized()) return;
    ULO_LOG_INFO("begin cef shutdown");
    // Pages whose deletion is still queued go before the profile they use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    BrowserEngine::shutdown();
    ULO_LOG_INFO("end cef shutdown");
}

}  // namespace startup
