#pragma once

// Points the client's process-wide state at a running simulator: its
// deployment (TLS trust and proxy), the P2P libraries with its directory, the
// client configuration from its documents, and a signed-in session. Header
// only: the tests that use it link the camera libraries themselves.

#include "camera/cloud/vyot_api.h"
#include "platform/p2p_platform.h"
#include "support/sim_process.h"
#include "utils/client_config.h"
#include "utils/deployment.h"

#include <QJsonObject>
#include <QString>

// Returns an empty text on success, else what went wrong.
inline QString connectClientToSim(const SimProcess& sim) {
    if (!sim.isReady()) return QStringLiteral("simulator not ready: ") + sim.error();
    if (!Deployment::instance().load(sim.deploymentPath())) return QStringLiteral("deployment not loaded");
    if (!Deployment::instance().apply()) return QStringLiteral("deployment not applied");
    platform::initP2PLibraries(Deployment::instance().p2pDirectory);
    ClientConfig::instance().resetForTest();
    ClientConfig::instance().init();
    QJsonObject session;
    if (sim.control("POST", QStringLiteral("session"), {}, &session) != 200) return QStringLiteral("no session");
    VyotApi::setCredentials(session.value(QLatin1String("userId")).toString(),
                            session.value(QLatin1String("serviceToken")).toString(),
                            session.value(QLatin1String("ssecurity")).toString());
    return QString();
}
