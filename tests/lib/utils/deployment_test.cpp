#include "utils/deployment.h"
#include "support/temp_work_dir.h"
#include "utils/client_utility.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QNetworkProxyFactory>

TEST(Deployment, LocateByOptionThenEnvironmentThenBesideTheExecutable) {
    qunsetenv("ULOCAMERA_DEPLOYMENT");
    EXPECT_EQ(Deployment::locate({QStringLiteral("ulocamera")}, QStringLiteral("/opt/ulo")),
              QStringLiteral("/opt/ulo/deployment.json"));
    qputenv("ULOCAMERA_DEPLOYMENT", "/env/d.json");
    EXPECT_EQ(Deployment::locate({QStringLiteral("ulocamera")}, QStringLiteral("/opt/ulo")),
              QStringLiteral("/env/d.json"));
    EXPECT_EQ(
        Deployment::locate({QStringLiteral("ulocamera"), QStringLiteral("--deployment"), QStringLiteral("/a.json")},
                           QStringLiteral("/opt/ulo")),
        QStringLiteral("/a.json"));
    EXPECT_EQ(Deployment::locate({QStringLiteral("ulocamera"), QStringLiteral("--deployment=/b.json")},
                                 QStringLiteral("/opt/ulo")),
              QStringLiteral("/b.json"));
    qunsetenv("ULOCAMERA_DEPLOYMENT");

    // An installed program finds the document its installation carries.
    TempWorkDir prefix;
    QDir().mkpath(prefix.file(QStringLiteral("bin")));
    QDir().mkpath(prefix.file(QStringLiteral("share/ulocamera")));
    ClientUtility::writeFile(prefix.file(QStringLiteral("share/ulocamera/deployment.json")), "{}");
    EXPECT_EQ(Deployment::locate({QStringLiteral("ulocamera")}, prefix.file(QStringLiteral("bin"))),
              prefix.file(QStringLiteral("share/ulocamera/deployment.json")));
}

TEST(Deployment, LoadReadsPresentKeysAndKeepsDefaults) {
    TempWorkDir dir;
    ClientUtility::writeFile(dir.file(QStringLiteral("d.json")),
                             R"({"iot_api_host":"api.io.example.test","cookie_domain":".io.example.test",
                                 "ca_file":"ca.pem","proxy":"http://127.0.0.1:3128","stats_app_key":7})");
    Deployment d;
    const QString defaultAccount = d.accountHost;
    ASSERT_TRUE(d.load(dir.file(QStringLiteral("d.json"))));
    EXPECT_EQ(d.iotApiHost, QStringLiteral("api.io.example.test"));
    EXPECT_EQ(d.cookieDomain, QStringLiteral(".io.example.test"));
    EXPECT_EQ(d.caFile, dir.file(QStringLiteral("ca.pem")));  // relative to the document
    EXPECT_EQ(d.proxy, QStringLiteral("http://127.0.0.1:3128"));
    EXPECT_EQ(d.accountHost, defaultAccount);
    EXPECT_EQ(d.statsAppKey, QStringLiteral("4830261957314"));  // wrong type: default kept
    EXPECT_EQ(d.statsSalt, QStringLiteral("pqlxnbv_cfgmarker_tuvrs$%^)(*k#!&"));

    Deployment missing;
    EXPECT_FALSE(missing.load(dir.file(QStringLiteral("absent.json"))));
    ClientUtility::writeFile(dir.file(QStringLiteral("bad.json")), "[1,2]");
    EXPECT_FALSE(missing.load(dir.file(QStringLiteral("bad.json"))));
}

TEST(Deployment, ProxyServesUrlRequestsAndTheApplicationProxyButNoRawSocket) {
    Deployment d;
    d.proxy = QStringLiteral("http://127.0.0.1:3128");
    ASSERT_TRUE(d.apply());
    struct Case {
        const char* what;
        QNetworkProxyQuery query;
        bool proxied;
    };
    const Case cases[] = {
        {"https request", QNetworkProxyQuery(QUrl(QStringLiteral("https://account.vevodu.test/"))), true},
        // What the sign-in page's browser engine reads.
        {"application proxy", QNetworkProxyQuery(), true},
        {"tcp connection", QNetworkProxyQuery(QStringLiteral("10.0.0.2"), 32100), false},
        {"udp socket", QNetworkProxyQuery(quint16(0), QString(), QNetworkProxyQuery::UdpSocket), false},
        {"listening socket", QNetworkProxyQuery(quint16(0), QString(), QNetworkProxyQuery::TcpServer), false},
    };
    for (const Case& c : cases) {
        const QNetworkProxy p = QNetworkProxyFactory::proxyForQuery(c.query).value(0);
        EXPECT_EQ(p.type() == QNetworkProxy::HttpProxy && p.port() == 3128, c.proxied) << c.what;
    }
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::HttpProxy);
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
}
