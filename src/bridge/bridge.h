#pragma once

#include "sharing/bridge_credentials.h"

#include <QObject>
#include <QString>
#include <QTextStream>

#include <memory>

class CameraList;
class RtspShareServer;
class SessionShareProvider;
class VyAccount;

// The bridge's run: signs in with the account the window keeps in the Secret
// Service, loads the account's cameras, prints the address of every camera's
// streams and shares them over RTSP until it is stopped (or, listing only,
// ends there).
class Bridge : public QObject {
    Q_OBJECT
public:
    // Exit codes.
    enum Exit { Ok = 0, Usage = 2, NoAccount = 3, NoCameras = 4, NoServer = 5, NoSecrets = 6 };

    struct Options {
        QString address = QStringLiteral("127.0.0.1");
        int port = 8554;
        int lingerSeconds = 10;
        bool wake = false;
        bool listOnly = false;
        bool showPassword = false;  // with listOnly, on a terminal
    };

    Bridge(const Options& options, QTextStream& out, QTextStream& err, QObject* parent = nullptr);
    ~Bridge() override;

    void start();

signals:
    void finished(int exitCode);

private:
    void signIn();
    void onServiceLoggedIn();
    void onCamerasLoaded();
    void updateCameras();
    void printAddresses();
    void finish(int code);

    Options options_;
    QTextStream& out_;
    QTextStream& err_;
    BridgeCredentials credentials_;
    VyAccount* account_ = nullptr;
    CameraList* list_ = nullptr;
    std::unique_ptr<SessionShareProvider> provider_;
    std::unique_ptr<RtspShareServer> server_;
    bool loaded_ = false;
    bool finished_ = false;
};
