#pragma once

#include <QString>

// Brings the ThroughTek-style P2P library up once per process and releases
// it at shutdown.
class LibTutk {
public:
    // directory: "host:port" of the service that resolves P2P ids (empty:
    // none; connects then fail). Returns the last step's result.
    static int initialize(const QString& directory);
    static void deInitialize();
};
