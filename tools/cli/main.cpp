// ulocamera-cli: checks a deployment without the window. Signs in with a
// session, loads the camera list, plays cameras for a while and prints what
// each one did.
#include "headless_runner.h"

#include "camera/cloud/vyot_api.h"
#include "camera/session/meta_types.h"
#include "platform/p2p_platform.h"
#include "utils/client_config.h"
#include "utils/client_utility.h"
#include "utils/deployment.h"
#include "utils/log_file.h"
#include "utils/structured_log.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonObject>
#include <QTextStream>

#include <memory>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ULOCamera"));
    QCoreApplication::setOrganizationName(QStringLiteral("vevodu"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plays a deployment's cameras without the window."));
    parser.addHelpOption();
    const QCommandLineOption deploymentOpt(QStringLiteral("deployment"), QStringLiteral("Deployment document."),
                                           QStringLiteral("file"));
    const QCommandLineOption sessionOpt(
        QStringLiteral("session"),
        QStringLiteral("JSON file with \"userId\", \"serviceToken\" and \"ssecurity\" of a signed-in session."),
        QStringLiteral("file"));
    const QCommandLineOption playOpt(
        QStringLiteral("play"), QStringLiteral("Comma-separated device ids to play (default: every online camera)."),
        QStringLiteral("dids"));
    const QCommandLineOption secondsOpt(QStringLiteral("seconds"), QStringLiteral("How long to play (default 10)."),
                                        QStringLiteral("n"), QStringLiteral("10"));
    const QCommandLineOption qualityOpt(QStringLiteral("quality"), QStringLiteral("Stream quality (default 2)."),
                                        QStringLiteral("q"), QStringLiteral("2"));
    const QCommandLineOption audioOpt(QStringLiteral("audio"), QStringLiteral("Play sound as well."));
    const QCommandLineOption timelineOpt(QStringLiteral("timeline"), QStringLiteral("Read the recordings list."));
    const QCommandLineOption logOpt(QStringLiteral("log"), QStringLiteral("Message log file (default: none)."),
                                    QStringLiteral("file"));
    parser.addOptions({deploymentOpt, sessionOpt, playOpt, secondsOpt, qualityOpt, audioOpt, timelineOpt, logOpt});
    // process() handles --help and unknown options itself, before any other setup runs.
    parser.process(app);

    registerCameraMetaTypes();
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Held until main returns, so the message log stays open for the whole run. Without --log, no
    // file is opened.
    std::unique_ptr<LogFile> log;
    if (parser.isSet(logOpt)) log = std::make_unique<LogFile>(parser.value(logOpt));
    // Set before initStructuredLog is called. log4 stays in scope until main returns.
    qputenv("ULOCAMERA_LOG_DIR", QByteArray("."));
    auto log4 = ulo::initStructuredLog(QCoreApplication::applicationDirPath());

    Deployment& deployment = Deployment::instance();
    // The path comes from locate(), which gets the raw arguments and the program directory. A
    // failure to load or apply it exits with code 2 before credentials or P2P libraries are
    // touched.
    const QString deploymentPath =
        Deployment::locate(QCoreApplication::arguments(), QCoreApplication::applicationDirPath());
    if (!deployment.load(deploymentPath) || !deployment.apply()) {
        err << "cannot use the deployment document " << deploymentPath << Qt::endl;
        return 2;
    }
    if (!parser.isSet(sessionOpt)) {
        err << "a --session file is required" << Qt::endl;
        return 2;
    }
    // A missing file, a missing field or an empty field all end in the same exit code 2.
    const QJsonObject session = ClientUtility::readJsonFile(parser.value(sessionOpt)).object();
    const QString userId = session.value(QLatin1String("userId")).toString();
    const QString serviceToken = session.value(QLatin1String("serviceToken")).toString();
    const QString ssecurity = session.value(QLatin1String("ssecurity")).toString();
    if (userId.isEmpty() || serviceToken.isEmpty() || ssecurity.isEmpty()) {
        err << "the session file needs userId, serviceToken and ssecurity" << Qt::endl;
        return 2;
    }
    VyotApi::setCredentials(userId, serviceToken, ssecurity);

    // Initialised only after every early return, so each path that initialises the P2P libraries
    // also reaches deinitP2PLibraries below.
    platform::initP2PLibraries(Deployment::instance().p2pDirectory);
    ClientConfig::instance().init();

    HeadlessRunner::Options options;
    // SkipEmptyParts drops stray commas: "a,,b," gives the two ids a and b.
    if (parser.isSet(playOpt)) options.dids = parser.value(playOpt).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // A non-numeric or non-positive value becomes 1 second. For example, "abc" reads as 0 and qMax
    // raises it to 1.
    options.seconds = qMax(1, parser.value(secondsOpt).toInt());
    // Not range-checked here; the runner passes it through videoQualityFromInt.
    options.quality = parser.value(qualityOpt).toInt();
    options.audio = parser.isSet(audioOpt);
    options.timeline = parser.isSet(timelineOpt);

    // On the stack, so the runner is still alive when deinitP2PLibraries runs after exec()
    // returns.
    HeadlessRunner runner(options, out);
    int exitCode = 0;
    // The runner's code becomes the process exit code: 0, 1 when a camera gave neither frames nor
    // errors, or 2 when the list failed to start.
    QObject::connect(&runner, &HeadlessRunner::finished, &app, [&](int code) {
        exitCode = code;
        app.quit();
    });
    runner.start();
    app.exec();
    platform::deinitP2PLibraries();
    return exitCode;
}
