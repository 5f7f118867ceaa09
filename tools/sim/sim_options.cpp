/*
 * Turns the simulator's command line into a SimOptions. arguments[0] is skipped as the program
 * name, and each option takes its value either as "--name=value" or as the next argument. Each
 * option is checked as it is read, and the first problem returns Error with a message followed by
 * the usage text. Help returns at once, whatever follows it. *options is written only when the
 * result is Run.
 */
#include "sim/sim_options.h"

namespace sim {

namespace {

// Base 10 only: "8080" passes, while "70000" and "-1" fail. 0 passes the check.
bool parsePort(const QString& text, quint16* port) {
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    if (!ok || value > 65535) return false;
    *port = quint16(value);
    return true;
}

}  // namespace

QString SimOptions::usage() {
    return QStringLiteral(
        "usage: ulocamera-sim --state-dir DIR [--catalogue FILE] [--listen ADDRESS]\n"
        "                     [--proxy-port N] [--https-port N] [--control-port N] [--no-cameras]\n"
        "                     [--demo-account NAME] [--demo-password PW] [--clips standard|1080p25|home]\n"
        "                     [--generate-cameras N]\n"
        "  --state-dir DIR     where the CA, the server certificate, deployment.json and sim.json live\n"
        "  --catalogue FILE    accounts, rooms, cameras, model profiles and countries (default: built in)\n"
        "  --listen ADDRESS    loopback address of every listener (default 127.0.0.1)\n"
        "  --proxy-port N      port of the HTTP proxy the client uses (default: chosen by the system)\n"
        "  --https-port N      port for direct HTTPS connections (default: chosen by the system)\n"
        "  --control-port N    port of the control interface (default: chosen by the system)\n"
        "  --no-cameras        serve the cloud and the hosts only, without P2P cameras\n"
        "  --demo-account NAME account name of the sign-in page's demo account (default demo@vevodu.test)\n"
        "  --demo-password PW  its password (default ulo-demo-2026)\n"
        "  --clips SET         1080p25: every camera streams 1920x1080 (HD) and 640x360 (SD) at 25\n"
        "                      frames per second, a key frame every 2 s; home: every camera streams a garden whose\n"
        "                      burnt-in clock follows the wall clock's seconds (default standard: the\n"
        "                      catalogue decides)\n"
        "  --generate-cameras N  serve N generated cameras (1 to 10000), copies of the catalogue's\n"
        "                      cameras that play at once, instead of the catalogue's own\n"
        "  --help              this text\n");
}

SimOptions::Parse SimOptions::parse(const QStringList& arguments, SimOptions* options, QString* message) {
    // Built in a local copy, so *options stays untouched on Help or Error.
    SimOptions result;
    auto error = [message](const QString& text) {
        *message = QStringLiteral("ulocamera-sim: ") + text + QLatin1Char('\n') + usage();
        return Parse::Error;
    };
    for (int i = 1; i < arguments.size(); ++i) {
        QString name = arguments.at(i);
        QString value;
        bool hasValue = false;
        const int eq = name.indexOf(QLatin1Char('='));
        // Splits at the first '=' only: "--demo-password=a=b" gives the value "a=b". A leading '='
        // or a name without "--" is not split.
        if (name.startsWith(QLatin1String("--")) && eq > 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            hasValue = true;
        }
        // Because the name is compared after the split, "--help=x" also asks for help.
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            *message = usage();
            return Parse::Help;
        }
        // "--no-cameras=1" falls through and fails as an unknown option, since the name is not in
        // withValue.
        if (name == QLatin1String("--no-cameras") && !hasValue) {
            result.cameras = false;
            continue;
        }
        static const QStringList withValue = {QStringLiteral("--state-dir"),    QStringLiteral("--catalogue"),
                                              QStringLiteral("--listen"),       QStringLiteral("--proxy-port"),
                                              QStringLiteral("--https-port"),   QStringLiteral("--control-port"),
                                              QStringLiteral("--demo-account"), QStringLiteral("--demo-password"),
                                              QStringLiteral("--clips"),        QStringLiteral("--generate-cameras")};
        if (!withValue.contains(name)) return error(QStringLiteral("unknown option ") + name);
        if (!hasValue) {
            // The next argument is taken as the value even when it starts with "--": "--catalogue
            // --listen" takes "--listen" as the path.
            if (i + 1 >= arguments.size()) return error(name + QStringLiteral(" needs a value"));
            value = arguments.at(++i);
        }
        if (name == QLatin1String("--state-dir")) {
            result.stateDir = value;
        } else if (name == QLatin1String("--catalogue")) {
            result.cataloguePath = value;
        } else if (name == QLatin1String("--demo-account") || name == QLatin1String("--demo-password")) {
            // Only the demo fields reject an empty value here; "--state-dir=" with an empty value
            // is caught by the required check at the end.
            if (value.isEmpty()) return error(name + QStringLiteral(" must not be empty"));
            (name == QLatin1String("--demo-account") ? result.demoAccount : result.demoPassword) = value;
        } else if (name == QLatin1String("--clips")) {
            if (value != QLatin1String("standard") && value != QLatin1String("1080p25") &&
                value != QLatin1String("home"))
                return error(QStringLiteral("--clips takes standard, 1080p25 or home, not ") + value);
            // standard is stored as an empty string, leaving the choice to the catalogue.
            result.clips = value == QLatin1String("standard") ? QString() : value;
        } else if (name == QLatin1String("--generate-cameras")) {
            bool ok = false;
            // "0" and "10001" fall outside the range and fail, and "abc" fails conversion.
            result.generatedCameras = value.toInt(&ok, 10);
            if (!ok || result.generatedCameras < 1 || result.generatedCameras > 10000)
                return error(QStringLiteral("--generate-cameras takes a number from 1 to 10000, not ") + value);
        } else if (name == QLatin1String("--listen")) {
            const QHostAddress address(value);
            if (address.isNull() || !address.isLoopback())
                return error(QStringLiteral("--listen takes a loopback address, not ") + value);
            result.listen = address;
        } else {
            // Every name left at this point is one of the three port options.
            quint16* port = name == QLatin1String("--proxy-port")   ? &result.proxyPort
                            : name == QLatin1String("--https-port") ? &result.httpsPort
                                                                    : &result.controlPort;
            if (!parsePort(value, port)) return error(name + QStringLiteral(" takes a port number, not ") + value);
        }
    }
    // Checked after the loop, so --state-dir may come anywhere; when an option repeats, the last
    // value wins.
    if (result.stateDir.isEmpty()) return error(QStringLiteral("--state-dir is required"));
    *options = result;
    return Parse::Run;
}

}  // namespace sim
