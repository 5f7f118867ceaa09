// The ulocamera-sim program as scripts and the client see it: the command
// line, the ready line, the files it writes, restarts and shutdown, and
// what its log may not contain.
#include "support/sim_process.h"
#include "sim_test_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTemporaryDir>

using simtest::RawClient;

namespace {

// Content that is not a JSON object yields an empty QJsonObject, so later key checks fail instead
// of crashing.
QJsonObject readJson(const QString& path) {
    return QJsonDocument::fromJson(simtest::readFile(path)).object();
}

TEST(SimProcess, StartsAndWritesTheDeploymentDocument) {
    SimProcess sim;
    ASSERT_TRUE(sim.isReady()) << qPrintable(sim.error());
    EXPECT_EQ(sim.deploymentPath(), QDir(sim.stateDir()).filePath(QStringLiteral("deployment.json")));

    const QJsonObject d = readJson(sim.deploymentPath());
    // Sorting makes the comparison independent of key order; the expected list holds 14 names in
    // sorted order.
    QStringList keys = d.keys();
    keys.sort();
    const QStringList expected = {"account_api_host", "account_host",  "ca_file",   "config_host",  "cookie_domain",
                                  "iot_api_host",     "p2p_directory", "proxy",     "stats_app_id", "stats_app_key",
                                  "stats_host",       "stats_salt",    "store_url", "update_host"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(d.value(QLatin1String("iot_api_host")).toString(), QStringLiteral("api.io.vevodu.test"));
    EXPECT_EQ(d.value(QLatin1String("cookie_domain")).toString(), QStringLiteral(".io.vevodu.test"));
    EXPECT_EQ(d.value(QLatin1String("config_host")).toString(), QStringLiteral("cdn.vevodu.test"));
    EXPECT_EQ(d.value(QLatin1String("proxy")).toString(), QStringLiteral("http://127.0.0.1:%1").arg(sim.proxyPort()));
    EXPECT_TRUE(d.value(QLatin1String("p2p_directory")).toString().startsWith(QLatin1String("127.0.0.1:")));
    // These values are checked only for length, not content.
    EXPECT_EQ(d.value(QLatin1String("stats_app_id")).toString().size(), 19);
    EXPECT_EQ(d.value(QLatin1String("stats_app_key")).toString().size(), 13);
    EXPECT_EQ(d.value(QLatin1String("stats_salt")).toString().size(), 33);
    const QString ca = d.value(QLatin1String("ca_file")).toString();
    EXPECT_TRUE(QFileInfo(ca).isAbsolute());
    EXPECT_EQ(ca, sim.caFile());
    // The CA file must hold exactly one certificate.
    EXPECT_EQ(QSslCertificate::fromPath(ca).size(), 1);

    // sim.json carries the running process's pid and control URL, and the control interface's
    // state must match the port the helper reports.
    const QJsonObject s = readJson(QDir(sim.stateDir()).filePath(QStringLiteral("sim.json")));
    EXPECT_EQ(qint64(s.value(QLatin1String("pid")).toDouble()), sim.pid());
    EXPECT_EQ(s.value(QLatin1String("control_url")).toString(), QStringLiteral("http://") + sim.controlAddress());
    QJsonObject state;
    EXPECT_EQ(sim.control("GET", QStringLiteral("state"), {}, &state), 200);
    EXPECT_EQ(state.value(QLatin1String("https_port")).toInt(), sim.httpsPort());
}

// Both runs share one state directory. A clean stop exits with 0 and removes sim.json. The second
// run must reuse the CA and server.pem byte for byte and say so in its log.
TEST(SimProcess, RestartReusesTheCertificatesAndStopsCleanly) {
    QTemporaryDir state;
    QByteArray ca, server;
    {
        SimProcess first({}, state.path());
        ASSERT_TRUE(first.isReady()) << qPrintable(first.error());
        ca = simtest::readFile(first.caFile());
        server = simtest::readFile(state.filePath(QStringLiteral("server.pem")));
        EXPECT_EQ(first.terminate(), 0) << qPrintable(first.log());
        EXPECT_FALSE(QFile::exists(state.filePath(QStringLiteral("sim.json"))));
    }
    SimProcess second({}, state.path());
    ASSERT_TRUE(second.isReady()) << qPrintable(second.error());
    EXPECT_EQ(simtest::readFile(second.caFile()), ca);
    EXPECT_EQ(simtest::readFile(state.filePath(QStringLiteral("server.pem"))), server);
    EXPECT_TRUE(second.log().contains(QLatin1String("reusing the CA and server certificate")));

    // The control interface can stop it too.
    EXPECT_EQ(second.control("POST", QStringLiteral("shutdown")), 200);
    EXPECT_EQ(second.terminate(), 0);
}

// The probes bind three free ports and release them when their block ends, just before the
// simulator starts. The control port uses the "--option=value" form, while the other two pass the
// value as a separate argument.
TEST(SimProcess, FixedPortsAreUsed) {
    // Ask the system for free ports, then hand them to the simulator; another
    // program may take one in between, so a clash is retried.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QList<quint16> ports;
        {
            QTcpServer probes[3];
            for (QTcpServer& probe : probes) {
                ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
                ports << probe.serverPort();
            }
        }
        SimProcess sim({QStringLiteral("--proxy-port"), QString::number(ports[0]), QStringLiteral("--https-port"),
                        QString::number(ports[1]), QStringLiteral("--control-port=") + QString::number(ports[2])});
        // Only a bind clash is retried; any other start failure falls through to the assertion
        // below.
        if (!sim.isReady() && sim.log().contains(QLatin1String("address is already in use"), Qt::CaseInsensitive))
            continue;
        ASSERT_TRUE(sim.isReady()) << qPrintable(sim.error());
        EXPECT_EQ(sim.proxyPort(), ports[0]);
        EXPECT_EQ(sim.httpsPort(), ports[1]);
        EXPECT_EQ(sim.controlPort(), ports[2]);
        return;
    }
    FAIL() << "the ports were always taken";
}

// Usage errors exit with 2 and catalogue errors with 1. Each explains itself on stderr and never
// prints the ready line. bad.json is valid JSON with an empty accounts list. --help exits 0 and
// prints its usage on stdout.
TEST(SimProcess, BadCommandLinesAreRefused) {
    QTemporaryDir state;
    QFile bad(state.filePath(QStringLiteral("bad.json")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{\"accounts\":[]}");
    bad.close();
    struct {
        const char* name;
        QStringList args;
        int exitCode;
        const char* says;
    } cases[] = {
        {"no state dir", {}, 2, "--state-dir is required"},
        {"unknown option", {"--state-dir", state.path(), "--frobnicate"}, 2, "unknown option"},
        {"missing value", {"--state-dir"}, 2, "needs a value"},
        {"not loopback", {"--state-dir", state.path(), "--listen", "0.0.0.0"}, 2, "loopback"},
        {"bad port", {"--state-dir", state.path(), "--proxy-port", "70000"}, 2, "port number"},
        {"bad catalogue", {"--state-dir", state.path(), "--catalogue", bad.fileName()}, 1, "at least one account"},
        {"missing catalogue",
         {"--state-dir", state.path(), "--catalogue", state.filePath("none.json")},
         1,
         "cannot read the catalogue"},
    };
    for (const auto& c : cases) {
        QProcess p;
        p.start(SimProcess::executable(), c.args);
        ASSERT_TRUE(p.waitForFinished(60000)) << c.name;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(p.exitCode(), c.exitCode) << c.name;
        EXPECT_TRUE(p.readAllStandardError().contains(c.says)) << c.name;
        EXPECT_FALSE(p.readAllStandardOutput().contains("ready")) << c.name;
    }
    QProcess help;
    help.start(SimProcess::executable(), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(60000));
    EXPECT_EQ(help.exitCode(), 0);
    EXPECT_TRUE(help.readAllStandardOutput().contains("--state-dir DIR"));
}

// One request carries a value in its query, a cookie and an Authorization header, and the other
// carries one in its body. The log shows each request as method, host, path and status. The wait
// targets the later POST line because log output may lag behind the answers. Afterwards none of
// the listed strings may appear anywhere in the log.
TEST(SimProcess, LogHasOneLinePerRequestAndNoSecrets) {
    SimProcess sim;
    ASSERT_TRUE(sim.isReady()) << qPrintable(sim.error());
    RawClient client;
    ASSERT_TRUE(client.connectTo(sim.proxyPort()));
    client.send(
        "GET http://cdn.vevodu.test/desktop-client-config/country.conf?serviceToken=QUERYSECRET HTTP/1.1\r\n"
        "Host: cdn.vevodu.test\r\nCookie: serviceToken=COOKIESECRET; userId=1620000001\r\n"
        "Authorization: Bearer HEADERSECRET\r\n\r\n");
    EXPECT_EQ(client.read().status, 200);
    client.send(
        "POST http://stats.vevodu.test/nothing/here HTTP/1.1\r\nHost: stats.vevodu.test\r\n"
        "Content-Length: 20\r\n\r\npassword=BODYSECRET1");
    EXPECT_EQ(client.read().status, 404);

    QString log;
    ASSERT_TRUE(simtest::waitUntil([&] {
        log = sim.log();
        return log.contains(QLatin1String("POST stats.vevodu.test /nothing/here 404"));
    })) << qPrintable(log);
    EXPECT_TRUE(log.contains(QLatin1String("GET cdn.vevodu.test /desktop-client-config/country.conf 200")));
    for (const char* secret :
         {"QUERYSECRET", "COOKIESECRET", "HEADERSECRET", "BODYSECRET", "1620000001", "demo-password-1", "fd7Kq2Lp"})
        EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret;
}

}  // namespace
