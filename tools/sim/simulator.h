#pragma once

#include "nesk_fleet.h"
#include "sim/account/account_service.h"
#include "sim/cloud/iot_cloud_service.h"
#include "sim/cloud/session_registry.h"
#include "sim/config_host.h"
#include "sim/control_server.h"
#include "sim/fault_injector.h"
#include "sim/http/http_router.h"
#include "sim/http/http_server.h"
#include "sim/sim_catalogue.h"
#include "sim/sim_deployment.h"
#include "sim/sim_options.h"
#include "sim/stats/stats_service.h"
#include "sim/stats/update_service.h"
#include "sim/tls/certificate_store.h"
#include "sim_keys.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

class CameraFleet;

namespace sim {

// The whole simulator: catalogue, certificates, the proxy, the direct HTTPS
// port, the control interface and the hosts' handlers, all on the thread
// that runs it. start() brings everything up and writes the deployment
// document (deployment.json) and the state file (sim.json) into the state
// directory.
class Simulator : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDeploymentFile = "deployment.json";
    static constexpr const char* kStateFile = "sim.json";

    explicit Simulator(const SimOptions& options, QObject* parent = nullptr);
    ~Simulator() override;

    // False (with a reason) when something cannot be set up.
    bool start(QString* error);
    // Closes every listener and removes sim.json; start() may not be called again.
    void stop();

    QString deploymentFile() const;
    QString stateFile() const;
    QString caFile() const { return certificates_.caFile(); }
    quint16 proxyPort() const;
    quint16 httpsPort() const;
    quint16 controlPort() const;
    QString proxyUrl() const;

    // What later parts of the simulator extend.
    HttpRouter& router() { return router_; }
    ControlServer& control() { return *control_; }
    FaultInjector& faults() { return faults_; }
    SimCatalogue& catalogue() { return catalogue_; }
    SimDeployment& deployment() { return deployment_; }
    IotCloudService& iotCloud() { return *iot_; }
    SessionRegistry& sessions() { return sessions_; }
    AccountService& account() { return *account_; }
    const SimOptions& options() const { return options_; }
    // The P2P cameras; null with --no-cameras.
    CameraFleet* cameras() { return fleet_.get(); }
    // The NESK cameras (resolved through the same directory); null with --no-cameras.
    NeskFleet* neskCameras() { return nesk_.get(); }
    const CertificateStore& certificates() const { return certificates_; }

    // The answer of "GET /control/state".
    QJsonObject state() const;
    // Requests dispatched for host and path so far (faulted ones included).
    int requestCount(const QString& host, const QString& path) const;

signals:
    // "POST /control/shutdown" was received.
    void shutdownRequested();

private:
    void addControlCommands();
    void addCloudCommands();
    void startAccount();
    void addAccountCommands();
    bool startCameras(QString* error);
    void onServed(const HttpRequest& request, int status) const;
    bool writeJson(const QString& path, const QJsonObject& object, QString* error) const;

    SimOptions options_;
    SimDeployment deployment_;
    SimCatalogue catalogue_;
    CertificateStore certificates_;
    HttpRouter router_;
    FaultInjector faults_;
    ConfigHost configHost_;
    StatsService statsService_;
    UpdateService updateService_;
    SimKeys keys_;
    SessionRegistry sessions_;
    IotCloudService* iot_ = nullptr;
    AccountService* account_ = nullptr;
    std::unique_ptr<NeskFleet> nesk_;  // before fleet_: the directory asks it until fleet_ is gone
    std::unique_ptr<CameraFleet> fleet_;
    bool cloudOnlyPower_ = false;
    HttpServer* proxy_ = nullptr;
    HttpServer* https_ = nullptr;
    ControlServer* control_ = nullptr;
    QMap<QString, int> requestCounts_;  // "host path"
    bool started_ = false;
};

}  // namespace sim
