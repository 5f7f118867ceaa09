#pragma once

#include "nesk_api.h"

#include <QString>

#include <mutex>

// Loads libnesk.so at run time (from the application's directory, or from
// the file named by the environment variable ULOCAMERA_NESK_LIBRARY) and
// finds its entry points by name. Loaded once per process, never unloaded.
class NeskLoader {
public:
    static constexpr const char* kPathVariable = "ULOCAMERA_NESK_LIBRARY";
    static constexpr const char* kFileName = "libnesk.so";

    static NeskLoader& instance();

    // True when the library and every entry point were found; otherwise
    // false with the reason in *error (logged at critical level once).
    bool load(QString* error = nullptr);
    QString path() const;

    NeskInitFn init = nullptr;
    NeskConnectFn connect = nullptr;
    NeskDisconnectFn disconnect = nullptr;
    NeskSendCommandFn sendCommand = nullptr;
    NeskRdtWriteFn rdtWrite = nullptr;
    NeskRpcResultFn rpcResult = nullptr;
    NeskSetDirectoryFn setDirectory = nullptr;
    NeskSetTimeoutsFn setTimeouts = nullptr;

private:
    NeskLoader() = default;
    std::mutex m_;
    bool ok_ = false;
    QString error_;
};
