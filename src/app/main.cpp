// ULOCamera entry point: brings the client up in a fixed order, runs the
// event loop and tears everything down in reverse.
#include "app/startup.h"
#include "app/window/main_window.h"
#include "platform/browser_process.h"
#include "platform/crash_handler.h"
#include "platform/p2p_platform.h"
#include "utils/allocator_tuning.h"
#include "utils/app_info_store.h"
#include "utils/client_config.h"
#include "utils/deployment.h"
#include "utils/http_utility.h"
#include "utils/log_file.h"
#include "utils/structured_log.h"
#include "utils/thread_priority.h"

#include <QApplication>
#include <QIcon>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QTextCodec>

#include <cstdio>
#include <memory>

namespace {

// Data location before the identity is set: ~/.local/share/vevodu/ULOCamera.
QString structuredLogDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/vevodu/ULOCamera/Log");
}

}  // namespace

int main(int argc, char* argv[]) {
    // The allocator's settings hold only for threads started after them.
    AllocatorTuning::tuneAllocator();

    // 1. A sub-process of the embedded browser runs nothing of the client.
    QByteArrayList arguments;
    for (int i = 0; i < argc; ++i) arguments.append(QByteArray(argv[i]));
    if (platform::isBrowserSubprocess(arguments)) return platform::runBrowserSubprocess(argc, argv);
    // --help and --version answer on the terminal: no log file, no display.
    const QString answer = startup::commandLineAnswer(arguments);
    if (!answer.isEmpty()) {
        std::fputs(answer.toLocal8Bit().constData(), stdout);
        return 0;
    }

    // 2-3. Codec, then the message log before any Qt message.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    auto logFile = std::make_unique<LogFile>(QStringLiteral("log.txt"));

    // 4-5. Application object and crash handler. The sign-in page's engine
    // shares OpenGL contexts with the widgets, which must be asked for first.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto app = std::make_unique<QApplication>(argc, argv);
    platform::installCrashHandler();
    // This thread answers the user: picked soon after it wakes, even while
    // the decoders keep every processor busy.
    ThreadPriority::preferShortTurns();

    // 6. Structured log; its properties file may name ${ULOCAMERA_LOG_DIR}.
    qputenv("ULOCAMERA_LOG_DIR", structuredLogDir().toLocal8Bit());
    std::unique_ptr<log4cplus::Initializer> log4 = ulo::initStructuredLog(QCoreApplication::applicationDirPath());

    // 7-8. Meta-types and identity.
    startup::registerMetaTypes();
    QCoreApplication::setApplicationName(QStringLiteral("ULOCamera"));
    QCoreApplication::setOrganizationName(QStringLiteral("vevodu"));

    // 9-10. Settings store and log directory.
    AppInfoStore::instance().load(QCoreApplication::applicationDirPath());
    ulo::ensureLogDirectory();

    // Where the cloud and the cameras are, and which certificates to trust.
    Deployment& deployment = Deployment::instance();
    deployment.load(Deployment::locate(QCoreApplication::arguments(), QCoreApplication::applicationDirPath()));
    deployment.apply();

    // 11-13. Icon, translations, style sheet.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/res/icons/ReVovova.ico")));
    startup::installTranslations(*app);
    startup::applyStyleSheet(*app);

    // 14-16. Network manager, P2P libraries, client configuration.
    auto* network = new QNetworkAccessManager();
    HttpUtility::setSharedNetworkManager(network);
    platform::initP2PLibraries(Deployment::instance().p2pDirectory);
    ClientConfig::instance().init();

    // 17-19. Main window, first-run guide, event loop.
    auto* mainWindow = new MainWindow();
    auto* initCompleted = new QObject();
    const QString appDir = QCoreApplication::applicationDirPath();
    QObject::connect(mainWindow, &MainWindow::initCompleted, initCompleted, [mainWindow, appDir]() {
        startup::showGuideOnce(mainWindow, appDir, AppInfoStore::instance(), startup::programVersion());
    });
    mainWindow->show();
    const int code = app->exec();

    // Shutdown, in reverse.
    delete mainWindow;
    platform::deinitP2PLibraries();
    HttpUtility::setSharedNetworkManager(nullptr);
    delete network;
    startup::shutdownBrowser();
    ULO_LOG_INFO("exit app over");
    log4.reset();
    app.reset();
    logFile.reset();
    return code;
}
