/*
 * Brings the whole simulator up in start(), in a fixed order. It loads the catalogue, makes or
 * reuses the certificates, and puts a request counter and the fault injector on the one router
 * ahead of the host handlers. It then starts the account service, cameras and control commands,
 * opens the proxy, TLS and control listeners, and writes deployment.json and sim.json. Both HTTP
 * servers share that router, so every route and interceptor is reachable on both ports. stop()
 * closes the listeners and removes sim.json only when start() ran to its end.
 */
#include "sim/simulator.h"

#include "sim/catalogue_mapping.h"
#include "sim/sim_log.h"

#include "camera_fleet.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTimer>

namespace sim {

namespace {

QString hostForUrl(const QHostAddress& address) {
    return address.protocol() == QAbstractSocket::IPv6Protocol
               ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
               : address.toString();
}

// Key of requestCounts_: host and path joined by one space. state() splits at the first space, so
// a host "h" with path "/a b" comes back as host "h" and path "/a b".
QString countKey(const QString& host, const QString& path) {
    return host + QLatin1Char(' ') + path;
}

}  // namespace

// configHost_, statsService_ and updateService_ read deployment_ fields, which is valid because
// deployment_ and catalogue_ are declared, and so built, before them. The control server is made
// here rather than in start(), so control() and controlPort() work from construction on.
Simulator::Simulator(const SimOptions& options, QObject* parent)
    : QObject(parent),
      options_(options),
      configHost_(&catalogue_, deployment_.configHost),
      statsService_(deployment_.statsHost, deployment_.statsAppId, deployment_.statsAppKey, deployment_.statsSalt),
      updateService_(deployment_.updateHost) {
    control_ = new ControlServer(this);
}

// Closes the listeners, and removes sim.json when start() had succeeded.
Simulator::~Simulator() {
    stop();
}

QString Simulator::deploymentFile() const {
    return QDir(options_.stateDir).absoluteFilePath(QLatin1String(kDeploymentFile));
}

QString Simulator::stateFile() const {
    return QDir(options_.stateDir).absoluteFilePath(QLatin1String(kStateFile));
}

// 0 before start() has made the proxy server and again after stop().
quint16 Simulator::proxyPort() const {
    return proxy_ ? proxy_->serverPort() : 0;
}

quint16 Simulator::httpsPort() const {
    return https_ ? https_->serverPort() : 0;
}

quint16 Simulator::controlPort() const {
    return control_->port();
}

// Built from the configured listen address. Before the proxy listens, the port part is 0.
QString Simulator::proxyUrl() const {
    return QStringLiteral("http://%1:%2").arg(hostForUrl(options_.listen)).arg(proxyPort());
}

// On any failure this returns false with *error set and started_ still false. Whatever was set up
// before the failing step is left in place. A null error is pointed at a local string so that
// every branch can write to it.
bool Simulator::start(QString* error) {
    QString ignored;
    if (!error) error = &ignored;
    // A second run would add the interceptors, routes and control commands a second time.
    if (started_) {
        *error = QStringLiteral("already started");
        return false;
    }
    if (!QDir().mkpath(options_.stateDir)) {
        *error = QStringLiteral("cannot create the state directory ") + options_.stateDir;
        return false;
    }
    // An empty catalogue path selects the built-in catalogue.
    const QString cataloguePath =
        options_.cataloguePath.isEmpty() ? QLatin1String(SimCatalogue::kBuiltInPath) : options_.cataloguePath;
    if (!catalogue_.load(cataloguePath, error, options_.generatedCameras)) return false;
    // One server certificate covers every host name of the deployment. The outcome reports whether
    // the stored CA and certificate were reused or remade.
    if (!certificates_.ensure(options_.stateDir, deployment_.certificateNames(), error)) return false;
    switch (certificates_.outcome()) {
        case CertificateStore::Outcome::Reused: logLine(QStringLiteral("reusing the CA and server certificate")); break;
        case CertificateStore::Outcome::NewServerCertificate:
            logLine(QStringLiteral("made a new server certificate"));
            break;
        case CertificateStore::Outcome::NewCa: logLine(QStringLiteral("made a new CA and server certificate")); break;
    }

    // Counts every request the router dispatches and returns no response, so counting never
    // answers a request. requestCount() and state() read these counts.
    router_.addInterceptor([this](const HttpRequest& request, const HttpResponder&) -> std::optional<HttpResponse> {
        ++requestCounts_[countKey(request.host, request.path)];
        return std::nullopt;
    });
    // Returns the answer of a matching fault, or nothing. A deferred answer is one held open by a
    // hang fault, and only that case is logged.
    router_.addInterceptor([this](const HttpRequest& request, const HttpResponder&) {
        std::optional<HttpResponse> answer = faults_.intercept(request);
        if (answer && answer->deferred)
            logLine(QStringLiteral("%1 %2 %3 held by a hang fault")
                        .arg(QString::fromLatin1(request.method), request.host, request.path));
        return answer;
    });
    configHost_.addRoutes(router_);
    statsService_.addRoutes(router_);
    updateService_.addRoutes(router_);
    // The key store in the state directory is opened before the IoT service gets the callbacks
    // that sign with it.
    if (!keys_.open(options_.stateDir, error)) return false;
    // The IoT service and the account service, made in startAccount(), are given the same
    // sessions_. Sessions issued by one are therefore seen by the other.
    iot_ = new IotCloudService(&sessions_, this);
    iot_->setAccounts(CatalogueMapping::cloudAccounts(catalogue_));
    iot_->registerRoutes(router_, deployment_.iotApiHost);
    // Two callbacks: one signs app data, the other returns a device's public key as hex. Both hand
    // back Latin-1 bytes.
    iot_->setKeyMaterial(
        {[this](const QByteArray& toSign) { return keys_.signForAppData(QString::fromLatin1(toSign)).toLatin1(); },
         [this](const QString& did) { return keys_.devicePublicKeyHex(did).toLatin1(); }});
    startAccount();
    if (options_.cameras && !startCameras(error)) return false;
    addControlCommands();
    addCloudCommands();
    addAccountCommands();

    // Every served request goes to onServed() for the log, on the proxy, the TLS port and the
    // control server alike.
    auto observe = [this](const HttpRequest& request, int status) { onServed(request, status); };
    auto event = [](const QString& text) { logLine(text); };
    proxy_ = new HttpServer(HttpServer::Mode::Proxy, &router_, this);
    https_ = new HttpServer(HttpServer::Mode::Tls, &router_, this);
    for (HttpServer* server : {proxy_, https_}) {
        server->setTlsIdentity(certificates_.serverCertificate(), certificates_.serverKey());
        server->setHosts(deployment_.hosts());
        server->setObserver(observe);
        server->setEventLog(event);
    }
    control_->server()->setObserver(observe);
    control_->server()->setEventLog(event);
    // Port 0 lets the system choose. The real ports are read back through proxyPort() and the
    // others, which is why both files are written only after every listener is open.
    if (!proxy_->listen(options_.listen, options_.proxyPort)) {
        *error = QStringLiteral("proxy port: ") + proxy_->errorString();
        return false;
    }
    if (!https_->listen(options_.listen, options_.httpsPort)) {
        *error = QStringLiteral("HTTPS port: ") + https_->errorString();
        return false;
    }
    if (!control_->listen(options_.listen, options_.controlPort, error)) return false;

    // The deployment document needs the CA file and the proxy URL with its real port. With cameras
    // on, it also carries the P2P directory address set in startCameras().
    if (!writeJson(deploymentFile(), deployment_.document(caFile(), proxyUrl()), error)) return false;
    QJsonObject simState{
        {QStringLiteral("pid"), qint64(QCoreApplication::applicationPid())},
        {QStringLiteral("listen"), options_.listen.toString()},
        {QStringLiteral("proxy_port"), int(proxyPort())},
        {QStringLiteral("https_port"), int(httpsPort())},
        {QStringLiteral("control_port"), int(controlPort())},
        {QStringLiteral("control_url"), control_->url()},
        {QStringLiteral("deployment"), deploymentFile()},
        {QStringLiteral("ca_file"), caFile()},
        {QStringLiteral("demo_account"), options_.demoAccount},
        {QStringLiteral("demo_password"), options_.demoPassword},
    };
    // Like the demo password, the demo camera's pin code is made up and
    // local: scripts show it to the person trying the client.
    if (const SimCamera* pinCamera = catalogue_.demoPinCamera()) {
        simState.insert(QStringLiteral("demo_pin_camera"), pinCamera->name);
        simState.insert(QStringLiteral("demo_pin_code"), pinCamera->pinCode);
    }
    // sim.json is written last and started_ is set only after it. stop() therefore removes the
    // file only once it exists.
    if (!writeJson(stateFile(), simState, error)) return false;
    started_ = true;
    logLine(
        QStringLiteral("proxy %1, HTTPS port %2, control %3").arg(proxyUrl()).arg(httpsPort()).arg(control_->url()));
    return true;
}

// Can run more than once: the server pointers are nulled and started_ is reset. The control server
// is closed but kept, so controlPort() still answers.
void Simulator::stop() {
    if (proxy_) proxy_->close();
    if (https_) https_->close();
    if (control_) control_->server()->close();
    delete proxy_;
    delete https_;
    proxy_ = https_ = nullptr;
    if (started_) {
        QFile::remove(stateFile());
        started_ = false;
    }
}

// Each command has a method, a name, a help text, and a handler that takes the JSON arguments and
// returns a Reply.
void Simulator::addControlCommands() {
    ControlServer& control = *control_;
    control.addCommand("GET", QStringLiteral("stats"), QStringLiteral("statistics events received, oldest first"),
                       [this](const QJsonObject&) {
                           return ControlServer::Reply::ok({{QStringLiteral("events"), statsService_.events()},
                                                            {QStringLiteral("rejected"), statsService_.rejected()}});
                       });
    control.addCommand("POST", QStringLiteral("stats_clear"), QStringLiteral("forgets the statistics events"),
                       [this](const QJsonObject&) {
                           statsService_.clear();
                           return ControlServer::Reply::ok();
                       });
    control.addCommand("POST", QStringLiteral("update"),
                       QStringLiteral("{version, policy 0..2, filename, md5, filesize, mirrors: [...]}: the offer"),
                       [this](const QJsonObject& arguments) {
                           QString why;
                           // An offer that configure() refuses gives 400 with its reason. An
                           // accepted offer is echoed back as stored.
                           if (!updateService_.configure(arguments, &why)) return ControlServer::Reply::error(400, why);
                           return ControlServer::Reply::ok({{QStringLiteral("offer"), updateService_.offer()}});
                       });
    control.addCommand("GET", QStringLiteral("state"), QStringLiteral("ports, hosts, faults and request counts"),
                       [this](const QJsonObject&) { return ControlServer::Reply::ok(state()); });
    control.addCommand("POST", QStringLiteral("fault"),
                       QStringLiteral("{host, path, mode: hang|status|garbage|non_object|clear, status, count}"),
                       [this](const QJsonObject& arguments) {
                           QString why;
                           // An invalid fault gives 400 with the reason and changes nothing. In
                           // the log, an empty host or path reads as every host or every path.
                           if (!faults_.apply(arguments, &why)) return ControlServer::Reply::error(400, why);
                           const QString host = arguments.value(QLatin1String("host")).toString();
                           const QString path = arguments.value(QLatin1String("path")).toString();
                           logLine(QStringLiteral("fault %1 for %2 %3")
                                       .arg(arguments.value(QLatin1String("mode")).toString(),
                                            host.isEmpty() ? QStringLiteral("every host") : host,
                                            path.isEmpty() ? QStringLiteral("(every path)") : path));
                           return ControlServer::Reply::ok({{QStringLiteral("faults"), faults_.toJson()}});
                       });
    control.addCommand("POST", QStringLiteral("shutdown"), QStringLiteral("stops the simulator"),
                       [this](const QJsonObject&) {
                           // After this answer has gone out.
                           QTimer::singleShot(50, this, &Simulator::shutdownRequested);
                           return ControlServer::Reply::ok();
                       });
}

QJsonObject Simulator::state() const {
    QJsonArray hosts;
    // The hosts listed are the certificate names.
    for (const QString& h : deployment_.certificateNames()) hosts.append(h);
    QJsonArray requests;
    // A QMap iterates in key order, so the requests come out sorted by "host path".
    for (auto it = requestCounts_.constBegin(); it != requestCounts_.constEnd(); ++it) {
        const int space = it.key().indexOf(QLatin1Char(' '));
        requests.append(QJsonObject{{QStringLiteral("host"), it.key().left(space)},
                                    {QStringLiteral("path"), it.key().mid(space + 1)},
                                    {QStringLiteral("count"), it.value()}});
    }
    return QJsonObject{
        {QStringLiteral("proxy_port"), int(proxyPort())},
        {QStringLiteral("https_port"), int(httpsPort())},
        {QStringLiteral("control_port"), int(controlPort())},
        {QStringLiteral("hosts"), hosts},
        {QStringLiteral("faults"), faults_.toJson()},
        {QStringLiteral("requests"), requests},
        {QStringLiteral("catalogue"), QJsonObject{{QStringLiteral("accounts"), catalogue_.accounts().size()},
                                                  {QStringLiteral("rooms"), catalogue_.rooms().size()},
                                                  {QStringLiteral("cameras"), catalogue_.cameras().size()},
                                                  {QStringLiteral("models"), catalogue_.models().size()}}},
    };
}

// 0 for a host and path never requested.
int Simulator::requestCount(const QString& host, const QString& path) const {
    return requestCounts_.value(countKey(host, path));
}

void Simulator::onServed(const HttpRequest& request, int status) const {
    // An empty method marks a request that could not be parsed, so only the status is logged.
    if (request.method.isEmpty()) {
        logLine(QStringLiteral("(unparsable request) %1").arg(status));
        return;
    }
    // An authority-form target is a CONNECT tunnel, logged as its authority and status.
    if (request.form == HttpRequest::TargetForm::Authority) {
        logLine(QStringLiteral("CONNECT %1 %2").arg(request.authority()).arg(status));
        return;
    }
    // Path only: query strings and headers may carry tokens.
    logLine(QStringLiteral("%1 %2 %3 %4%5")
                .arg(QString::fromLatin1(request.method), request.host.isEmpty() ? QStringLiteral("-") : request.host,
                     request.path)
                .arg(status)
                .arg(request.secure ? QStringLiteral(" (tls)") : QString()));
}

// QSaveFile replaces the target only on commit(), so a reader never sees a half-written file. A
// short write also counts as a failure.
bool Simulator::writeJson(const QString& path, const QJsonObject& object, QString* error) const {
    QSaveFile f(path);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        *error = QStringLiteral("cannot write ") + path;
        return false;
    }
    return true;
}

}  // namespace sim
