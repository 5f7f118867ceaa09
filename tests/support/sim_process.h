#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Runs ${ULO_BINARY_DIR}/bin/ulocamera-sim (without the variable: the
// bin/ulocamera-sim of the build tree holding the test) for the length of a test: starts
// it in a fresh temporary state directory (or a given one), waits until it
// reports ready, tells where its files and ports are, sends control commands
// and stops it (SIGTERM, then kill, and wait) on destruction. The
// simulator's log goes to the file "sim.log" in the state directory.
class SimProcess {
public:
    static constexpr int kReadyTimeoutMs = 60000;

    // extraArgs are appended to "--state-dir DIR".
    explicit SimProcess(const QStringList& extraArgs = {}, const QString& stateDir = QString());
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool isReady() const { return ready_; }
    // Why it is not ready, with the end of its log.
    QString error() const { return error_; }

    QString stateDir() const { return stateDir_; }
    // Where its cameras' clips are (the test run's shared directory).
    QString clipDir() const;
    QString deploymentPath() const { return deploymentPath_; }
    QString caFile() const { return caFile_; }
    // "127.0.0.1:<port>"
    QString controlAddress() const;
    quint16 controlPort() const { return controlPort_; }
    quint16 proxyPort() const { return proxyPort_; }
    quint16 httpsPort() const { return httpsPort_; }
    qint64 pid() const { return process_.processId(); }

    // Sends "<method> /control/<command>" with the arguments (a JSON body for
    // POST, the query for GET). Returns the HTTP status, 0 when the control
    // port cannot be reached; reply receives the answer object.
    int control(const QByteArray& method, const QString& command, const QJsonObject& arguments = {},
                QJsonObject* reply = nullptr) const;
    // "POST /control/fault" with the given fault; true when accepted.
    bool setFault(const QJsonObject& fault) const;
    bool clearFaults() const;
    // Requests dispatched so far for host and path (from "GET /control/state").
    int requestCount(const QString& host, const QString& path) const;

    // SIGTERM, then waits; the exit code, or -1 when it crashed or hung.
    int terminate(int timeoutMs = 30000);
    // The simulator's log so far.
    QString log() const;

    static QString executable();

private:
    void start(const QStringList& extraArgs);

    std::unique_ptr<QTemporaryDir> tempDir_;
    QString stateDir_;
    mutable QProcess process_;
    bool ready_ = false;
    QString error_;
    QString deploymentPath_;
    QString caFile_;
    quint16 controlPort_ = 0;
    quint16 proxyPort_ = 0;
    quint16 httpsPort_ = 0;
};
