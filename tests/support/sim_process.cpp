/*
 * Starts the simulator as a child process, waits for its ready line on standard output, then reads
 * its ports and CA file from sim.json in the state directory. isReady() turns true only when every
 * step succeeds; otherwise error_ says why. The constructor runs start() once, and the accessors
 * after it return what start() stored. control() speaks HTTP/1.1 over a blocking socket to the
 * control port, and setFault(), clearFaults() and requestCount() are built on it. The destructor
 * and terminate() stop the process the same way: SIGTERM, a wait, then a kill.
 */
#include "support/sim_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QUrlQuery>

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// With no directory given, a QTemporaryDir owned by this object supplies one and is removed with
// it. A given directory is made absolute, created if missing, and kept afterwards.
SimProcess::SimProcess(const QStringList& extraArgs, const QString& stateDir) {
    if (stateDir.isEmpty()) {
        tempDir_ = std::make_unique<QTemporaryDir>();
        stateDir_ = tempDir_->path();
    } else {
        stateDir_ = QDir(stateDir).absolutePath();
        QDir().mkpath(stateDir_);
    }
    start(extraArgs);
}

// ULOCAMERA_SIM_CLIPS, when set, wins over the state directory, so the simulators of one run share
// their encoded clips. Otherwise each simulator has its own clips subdirectory.
QString SimProcess::clipDir() const {
    const QString shared = qEnvironmentVariable("ULOCAMERA_SIM_CLIPS");
    return shared.isEmpty() ? QDir(stateDir_).filePath(QStringLiteral("clips")) : shared;
}

SimProcess::~SimProcess() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

// ULO_BINARY_DIR wins. Otherwise this climbs from the test program's directory and takes the first
// executable bin/ulocamera-sim, so BUILD/tests/x finds BUILD/bin/ulocamera-sim. At the root it
// falls back to the bare relative path, which start() then checks against the working directory.
QString SimProcess::executable() {
    const QString relative = QStringLiteral("bin/ulocamera-sim");
    if (!qEnvironmentVariableIsEmpty("ULO_BINARY_DIR"))
        return QDir(qEnvironmentVariable("ULO_BINARY_DIR")).filePath(relative);
    // Without the variable: the build tree that holds this test program.
    for (QDir dir(QCoreApplication::applicationDirPath());;) {
        if (QFileInfo(dir.filePath(relative)).isExecutable()) return dir.filePath(relative);
        if (!dir.cdUp()) return relative;
    }
}

void SimProcess::start(const QStringList& extraArgs) {
    if (!QFileInfo(executable()).isExecutable()) {
        error_ = QStringLiteral("no simulator at %1 (set ULO_BINARY_DIR to the build tree)").arg(executable());
        return;
    }
    process_.setProgram(executable());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ULOCAMERA_SIM_EXIT_WITH_PARENT"), QStringLiteral("1"));
    process_.setProcessEnvironment(env);
    process_.setArguments(QStringList{QStringLiteral("--state-dir"), stateDir_} + extraArgs);
    // Standard error is appended to sim.log, so a reused state directory keeps earlier runs'
    // output and error_ can quote the log. Standard output stays a pipe for the ready line.
    process_.setStandardErrorFile(QDir(stateDir_).filePath(QStringLiteral("sim.log")), QIODevice::Append);
    process_.setReadChannel(QProcess::StandardOutput);
    process_.start();
    if (!process_.waitForStarted(kReadyTimeoutMs)) {
        error_ = QStringLiteral("cannot start %1: %2").arg(executable(), process_.errorString());
        return;
    }

    const QByteArray marker = QByteArrayLiteral("ulocamera-sim ready: ");
    QByteArray out;
    QDeadlineTimer deadline(kReadyTimeoutMs);
    // Polls in 200 ms steps until the output holds both the marker and a newline. It gives up when
    // the process exits or when kReadyTimeoutMs passes after waitForStarted.
    while (!out.contains('\n') || !out.contains(marker)) {
        if (process_.state() == QProcess::NotRunning || deadline.hasExpired()) {
            error_ = QStringLiteral("the simulator did not get ready (%1); its log:\n%2")
                         .arg(process_.state() == QProcess::NotRunning ? QStringLiteral("it exited")
                                                                       : QStringLiteral("time-out"),
                              log());
            return;
        }
        process_.waitForReadyRead(200);
        out += process_.readAllStandardOutput();
    }
    // The deployment path is the rest of the marker's line: for "ulocamera-sim ready: PATH\n" it
    // is PATH, trimmed.
    const int at = out.indexOf(marker) + marker.size();
    deploymentPath_ = QString::fromUtf8(out.mid(at, out.indexOf('\n', at) - at)).trimmed();

    const QJsonObject state =
        QJsonDocument::fromJson(readFile(QDir(stateDir_).filePath(QStringLiteral("sim.json")))).object();
    caFile_ = state.value(QLatin1String("ca_file")).toString();
    controlPort_ = quint16(state.value(QLatin1String("control_port")).toInt());
    proxyPort_ = quint16(state.value(QLatin1String("proxy_port")).toInt());
    httpsPort_ = quint16(state.value(QLatin1String("https_port")).toInt());
    // https_port is read but not required, so httpsPort() may be 0 while isReady() holds. A
    // missing key reads as 0 through toInt().
    if (caFile_.isEmpty() || controlPort_ == 0 || proxyPort_ == 0) {
        error_ = QStringLiteral("sim.json is incomplete");
        return;
    }
    ready_ = true;
}

QString SimProcess::controlAddress() const {
    return QStringLiteral("127.0.0.1:%1").arg(controlPort_);
}

// GET puts each argument into the query as its string form, so {"n":3} becomes ?n=3. Every other
// method sends the arguments as a compact JSON body, which is {} when there are none.
int SimProcess::control(const QByteArray& method, const QString& command, const QJsonObject& arguments,
                        QJsonObject* reply) const {
    QByteArray target = "/control/" + command.toUtf8();
    QByteArray body;
    if (method == "GET") {
        QUrlQuery query;
        for (auto it = arguments.constBegin(); it != arguments.constEnd(); ++it)
            query.addQueryItem(it.key(), it.value().toVariant().toString());
        if (!query.isEmpty()) target += '?' + query.toString(QUrl::FullyEncoded).toLatin1();
    } else {
        body = QJsonDocument(arguments).toJson(QJsonDocument::Compact);
    }
    // With Connection: close, the end of the response is marked by the server closing the socket,
    // so Content-Length is never parsed.
    const QByteArray request =
        method + ' ' + target + " HTTP/1.1\r\nHost: " + controlAddress().toLatin1() +
        "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;

    // A plain blocking exchange: the test's event loop and its application
    // proxy settings play no part in it.
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    socket.connectToHost(QStringLiteral("127.0.0.1"), controlPort_);
    if (!socket.waitForConnected(10000)) return 0;
    socket.write(request);
    QByteArray response;
    QDeadlineTimer deadline(30000);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        if (socket.waitForReadyRead(200)) response += socket.readAll();
    }
    response += socket.readAll();
    const int headEnd = response.indexOf("\r\n\r\n");
    // For "HTTP/1.1 404 Not Found", the second word, 404, is the status. A body that is not a JSON
    // object leaves reply empty.
    const QList<QByteArray> statusLine = response.left(response.indexOf("\r\n")).split(' ');
    if (headEnd < 0 || statusLine.size() < 2) return 0;
    if (reply) *reply = QJsonDocument::fromJson(response.mid(headEnd + 4)).object();
    return statusLine.at(1).toInt();
}

bool SimProcess::setFault(const QJsonObject& fault) const {
    return control("POST", QStringLiteral("fault"), fault) == 200;
}

bool SimProcess::clearFaults() const {
    return setFault({{QStringLiteral("mode"), QStringLiteral("clear")}});
}

// Returns -1 when the state cannot be fetched and 0 when no entry matches. Host and path must both
// match exactly, and the first match's count is returned.
int SimProcess::requestCount(const QString& host, const QString& path) const {
    QJsonObject state;
    if (control("GET", QStringLiteral("state"), {}, &state) != 200) return -1;
    for (const QJsonValue& v : state.value(QLatin1String("requests")).toArray()) {
        const QJsonObject o = v.toObject();
        if (o.value(QLatin1String("host")).toString() == host && o.value(QLatin1String("path")).toString() == path)
            return o.value(QLatin1String("count")).toInt();
    }
    return 0;
}

// An already stopped process reports its last exit code. A crash, or a hang that needed the kill,
// gives -1.
int SimProcess::terminate(int timeoutMs) {
    if (process_.state() == QProcess::NotRunning) return process_.exitCode();
    process_.terminate();
    if (!process_.waitForFinished(timeoutMs)) {
        process_.kill();
        process_.waitForFinished(10000);
        return -1;
    }
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

QString SimProcess::log() const {
    return QString::fromUtf8(readFile(QDir(stateDir_).filePath(QStringLiteral("sim.log"))));
}
