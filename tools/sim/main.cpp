// ulocamera-sim: a local stand-in for the services the client talks to,
// reached through its own HTTP proxy. See tools/sim/README.md.
#include "platform/signal_watcher.h"
#include "sim/sim_log.h"
#include "sim/simulator.h"

#include <QCoreApplication>
#include <QTimer>

#include <unistd.h>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ulocamera-sim"));

    sim::SimOptions options;
    QString message;
    switch (sim::SimOptions::parse(QCoreApplication::arguments(), &options, &message)) {
        case sim::SimOptions::Parse::Help: std::fputs(qPrintable(message), stdout); return 0;
        case sim::SimOptions::Parse::Error: std::fputs(qPrintable(message), stderr); return 2;
        case sim::SimOptions::Parse::Run: break;
    }

    platform::SignalWatcher signalWatcher;
    sim::Simulator simulator(options);
    QString error;
    if (!simulator.start(&error)) {
        sim::logLine(QStringLiteral("cannot start: ") + error);
        return 1;
    }
    QObject::connect(&signalWatcher, &platform::SignalWatcher::received, &app, [](int signalNumber) {
        sim::logLine(QStringLiteral("signal %1, shutting down").arg(signalNumber));
        QCoreApplication::quit();
    });
    QObject::connect(&simulator, &sim::Simulator::shutdownRequested, &app, [] {
        sim::logLine(QStringLiteral("shutdown requested through the control interface"));
        QCoreApplication::quit();
    });

    // Started by a test harness: go when the harness goes, even if it died
    // without stopping us.
    QTimer parentWatch;
    if (qEnvironmentVariableIsSet("ULOCAMERA_SIM_EXIT_WITH_PARENT")) {
        const pid_t parent = ::getppid();
        QObject::connect(&parentWatch, &QTimer::timeout, &app, [parent] {
            if (::getppid() == parent) return;
            sim::logLine(QStringLiteral("the process that started the simulator is gone, shutting down"));
            QCoreApplication::quit();
        });
        parentWatch.start(1000);
    }

    // The demo account is a made-up local credential: shown so that a person
    // can type it into the sign-in page.
    std::printf("ulocamera-sim demo account: %s  password: %s\n", qUtf8Printable(options.demoAccount),
                qUtf8Printable(options.demoPassword));
    if (const sim::SimCamera* pinCamera = simulator.catalogue().demoPinCamera()) {
        std::printf("ulocamera-sim demo pin code: %s  camera: %s\n", qUtf8Printable(pinCamera->pinCode),
                    qUtf8Printable(pinCamera->name));
    }
    std::printf("ulocamera-sim ready: %s\n", qUtf8Printable(simulator.deploymentFile()));
    std::fflush(stdout);
    const int rc = app.exec();
    simulator.stop();
    sim::logLine(QStringLiteral("stopped"));
    return rc;
}
