#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace sim {

// The command line of ulocamera-sim.
struct SimOptions {
    QString stateDir;
    QString cataloguePath;  // empty: the built-in catalogue
    QHostAddress listen = QHostAddress(QHostAddress::LocalHost);
    quint16 proxyPort = 0;  // 0: chosen by the system
    quint16 httpsPort = 0;
    quint16 controlPort = 0;
    bool cameras = true;  // run the P2P cameras and their directory
    QString clips;        // "1080p25" or "home": every camera streams that clip set; empty: the catalogue decides
    int generatedCameras = 0;  // above 0: that many generated cameras instead of the catalogue's
    // The sign-in page's demo account; it signs in as the catalogue's first account.
    QString demoAccount = QStringLiteral("demo@vevodu.test");
    QString demoPassword = QStringLiteral("ulo-demo-2026");

    enum class Parse { Run, Help, Error };
    // arguments include the program name. On Help and Error, message holds
    // the text to print (usage, or the error followed by the usage).
    static Parse parse(const QStringList& arguments, SimOptions* options, QString* message);
    static QString usage();
};

}  // namespace sim
