// ulocamera-bridge: shares the signed-in account's cameras over RTSP, without
// a window, so that any RTSP reader (a video recorder, a player) can watch
// them.
#include "bridge.h"
#include "platform/signal_watcher.h"
#include "sharing/bridge_credentials.h"

#include "camera/session/meta_types.h"
#include "platform/p2p_platform.h"
#include "utils/client_config.h"
#include "utils/deployment.h"
#include "utils/http_utility.h"
#include "utils/log_file.h"
#include "utils/structured_log.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QTextStream>
#include <QTranslator>

#include <algorithm>

#include <termios.h>
#include <unistd.h>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ULOCamera"));
    QCoreApplication::setOrganizationName(QStringLiteral("vevodu"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ULO_BRIDGE_VERSION));
    // Chinese for a Chinese locale; the texts are English otherwise.
    QTranslator translator;
    // The translator lives on main's stack for the whole run, as installTranslator keeps only a
    // pointer to it.
    if (QLocale::system().name().startsWith(QLatin1String("zh")) &&
        translator.load(QStringLiteral(":/res/lang/vcam_zh_CN.qm")))
        QCoreApplication::installTranslator(&translator);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("Bridge", "Shares the cameras of the account signed in with ulocamera over RTSP."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption listenOpt(
        QStringLiteral("listen"), QCoreApplication::translate("Bridge", "Address to listen on (default 127.0.0.1)."),
        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOpt(QStringLiteral("port"),
                                     QCoreApplication::translate("Bridge", "RTSP port (default 8554)."),
                                     QStringLiteral("n"), QStringLiteral("8554"));
    const QCommandLineOption lingerOpt(
        QStringLiteral("linger"),
        QCoreApplication::translate("Bridge", "Seconds a stream stays open after its last reader left (default 10)."),
        QStringLiteral("seconds"), QStringLiteral("10"));
    const QCommandLineOption wakeOpt(QStringLiteral("wake"),
                                     QCoreApplication::translate("Bridge", "Wake sleeping cameras up for a reader."));
    const QCommandLineOption listOpt(QStringLiteral("list"),
                                     QCoreApplication::translate("Bridge", "Print the addresses and exit."));
    const QCommandLineOption showPasswordOpt(
        QStringLiteral("show-password"),
        QCoreApplication::translate("Bridge", "With --list: print the RTSP password too (on a terminal only)."));
    const QCommandLineOption deploymentOpt(QStringLiteral("deployment"),
                                           QCoreApplication::translate("Bridge", "Deployment document."),
                                           QStringLiteral("file"));
    const QCommandLineOption setPinOpt(
        QStringLiteral("set-pin"),
        QCoreApplication::translate("Bridge",
                                    "Keep the pin code of a camera, read from the standard input (empty: forget it)."),
        QStringLiteral("device-id"));
    parser.addOptions({listenOpt, portOpt, lingerOpt, wakeOpt, listOpt, showPasswordOpt, setPinOpt, deploymentOpt});
    // process() handles --help and --version and rejects unknown options itself, ending the
    // process before the checks below.
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    Bridge::Options options;
    options.address = parser.value(listenOpt);
    bool portOk = false;
    bool lingerOk = false;
    options.port = parser.value(portOpt).toInt(&portOk);
    options.lingerSeconds = parser.value(lingerOpt).toInt(&lingerOk);
    options.wake = parser.isSet(wakeOpt);
    options.listOnly = parser.isSet(listOpt);
    options.showPassword = parser.isSet(showPasswordOpt);
    // Both texts must parse as integers: "--port abc" fails toInt, and "--linger -1" is out of
    // range; either ends with exit code 2 (Usage).
    if (!portOk || options.port < 0 || options.port > 65535 || !lingerOk || options.lingerSeconds < 0) {
        err << QCoreApplication::translate("Bridge", "--port takes 0 to 65535 and --linger a number of seconds.")
            << Qt::endl;
        return Bridge::Usage;
    }

    // The messages go to a log file, the terminal keeps the bridge's own
    // lines: ~/.local/share/vevodu/ULOCamera/bridge-log.txt.
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The Log directory is made before its path is exported for the structured log below.
    QDir().mkpath(dataDir + QStringLiteral("/Log"));
    LogFile logFile(dataDir + QStringLiteral("/bridge-log.txt"));
    qputenv("ULOCAMERA_LOG_DIR", (dataDir + QStringLiteral("/Log")).toLocal8Bit());
    auto log4 = ulo::initStructuredLog(QCoreApplication::applicationDirPath());

    // The pin path ends here with exit code 0, 2 or 6, before any deployment, network or P2P setup
    // is done.
    if (parser.isSet(setPinOpt)) {
        // Read, never taken from the command line, where others may see it.
        termios saved{};
        // Attributes are saved only for a terminal; with piped input there is no prompt and the
        // echo is left alone.
        const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
        if (terminal) {
            termios quiet = saved;
            // Clearing ECHO keeps the typed digits off the screen; the saved attributes are put
            // back once the line is read.
            quiet.c_lflag &= ~tcflag_t(ECHO);
            tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
            out << QCoreApplication::translate("Bridge", "Pin code: ") << Qt::flush;
        }
        const QString pin = QTextStream(stdin).readLine().trimmed();
        if (terminal) {
            tcsetattr(STDIN_FILENO, TCSANOW, &saved);
            // With echo off the user's Enter was not shown either, so a line break is written
            // here.
            out << Qt::endl;
        }
        // Empty asks to forget the pin; otherwise exactly four digit characters: "0427" passes,
        // "427", "12345" and "12a4" fail with exit code 2.
        const bool valid = pin.isEmpty() || (pin.size() == 4 && pin.toUInt() < 10000 &&
                                             std::all_of(pin.begin(), pin.end(), [](QChar c) { return c.isDigit(); }));
        if (!valid) {
            err << QCoreApplication::translate("Bridge", "A pin code is four digits.") << Qt::endl;
            return Bridge::Usage;
        }
        if (!BridgeCredentials::storePin(parser.value(setPinOpt), pin)) {
            err << QCoreApplication::translate("Bridge", "The pin code cannot be kept: no Secret Service answers.")
                << Qt::endl;
            return Bridge::NoSecrets;
        }
        return Bridge::Ok;
    }

    registerCameraMetaTypes();
    Deployment& deployment = Deployment::instance();
    const QString deploymentPath =
        Deployment::locate(QCoreApplication::arguments(), QCoreApplication::applicationDirPath());
    // Without a document the built-in hosts are used, as the window does.
    const bool loaded = deployment.load(deploymentPath);
    if ((!loaded && parser.isSet(deploymentOpt)) || !deployment.apply()) {
        err << QCoreApplication::translate("Bridge", "Cannot use the deployment document %1.").arg(deploymentPath)
            << Qt::endl;
        return Bridge::Usage;
    }
    // The manager is made before the bridge and deleted only after the bridge's scope has closed
    // and the shared pointer has been cleared.
    auto* network = new QNetworkAccessManager();
    HttpUtility::setSharedNetworkManager(network);
    platform::initP2PLibraries(Deployment::instance().p2pDirectory);
    ClientConfig::instance().init();

    int exitCode = Bridge::Ok;
    {
        Bridge bridge(options, out, err);
        // The bridge's own code becomes the exit code; a quit caused by a signal leaves exitCode
        // at 0.
        QObject::connect(&bridge, &Bridge::finished, &app, [&](int code) {
            exitCode = code;
            app.quit();
        });
        // SIGTERM or SIGINT: leave the event loop, the bridge's destructor
        // closes the readers' sessions and stops the server.
        platform::SignalWatcher signalWatcher;
        QObject::connect(&signalWatcher, &platform::SignalWatcher::received, &app, [&](int signalNumber) {
            qInfo("bridge: signal %d, shutting down", signalNumber);
            app.quit();
        });
        bridge.start();
        app.exec();
    }
    // Teardown runs in the reverse order of setup.
    platform::deinitP2PLibraries();
    HttpUtility::setSharedNetworkManager(nullptr);
    delete network;
    return exitCode;
}
