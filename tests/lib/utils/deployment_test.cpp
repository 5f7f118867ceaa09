/*
 * Tests Deployment: how the deployment document is located, how its keys are loaded over the
 * defaults, how a proxy is applied, and how the CA file is read. Location goes from the
 * command-line option, to the environment variable, to an installed share directory, to the
 * executable's directory. The proxy must serve URL requests and the application proxy but no raw
 * socket. The CA file must be a regular file within a byte bound, read once and then cached. The
 * tests change process-wide state, the environment variable and the application proxy factory, and
 * restore both before they end.
 */
#include "utils/deployment.h"
#include "support/message_capture.h"
#include "support/temp_work_dir.h"
#include "utils/client_utility.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QNetworkProxyFactory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A self-signed CA of the tests (an EC key, valid for a century).
const char kTestCaPem[] = R"(-----BEGIN CERTIFICATE-----
MIIBpTCCAUugAwIBAgIUSv58nhSm9WqQKbskk0Wc2/QIvzwwCgYIKoZIzj0EAwIw
JzElMCMGA1UEAwwcVUxPQ2FtZXJhIGRlcGxveW1lbnQgdGVzdCBDQTAgFw0yNjEy
MTQwNTMyMjNaGA8yMTI2MTEyMDA1MzIyM1owJzElMCMGA1UEAwwcVUxPQ2FtZXJh
IGRlcGxveW1lbnQgdGVzdCBDQTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABHFn
hM1CESq85GvljOywaFHAfz9BSWiZ+6Jk1zbLefFHtvSNPFnuNq4nW8o3qCDHYn5O
Lb8l7m21DKBq4vdbQlajUzBRMB0GA1UdDgQWBBT6+r0l4gI500+yjfI/befjxFQB
6DAfBgNVHSMEGDAWgBT6+r0l4gI500+yjfI/befjxFQB6DAPBgNVHRMBAf8EBTAD
AQH/MAoGCCqGSM49BAMCA0gAMEUCIQCi1b7rOLrYwkgeB8icRtUZ9q+8Qriq1fyF
LHnlrMFz9AIgbri/eh7/Vk5EO5kNAFCKhUShBch0sI798siBF82uEUI=
-----END CERTIFICATE-----
)";

// Bytes this process has read so far, from files, pipes and devices alike.
qint64 bytesReadByProcess() {
    // Reads the rchar line of Linux's /proc/self/io, which counts the bytes this process has
    // received through read calls of any kind; returns -1 when the file or the line is absent.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

}  // namespace

TEST(Deployment, LocateByOptionThenEnvironmentThenBesideTheExecutable) {
    qunsetenv("ULOCAMERA_DEPLOYMENT");
    // With no option and no variable, and nothing installed under a prefix, the document is
    // deployment.json in the given executable directory.
    EXPECT_EQ(Deployment::locate({QStringLiteral("ulocamera")}, QStringLiteral("/opt/ulo")),
              QStringLiteral("/opt/ulo/deployment.json"));
    // The environment variable overrides the executable directory.
    qputenv("ULOCAMERA_DEPLOYMENT", "/env/d.json");
    EXPECT_EQ(Deployment::locate({QStringLiteral("ulocamera")}, QStringLiteral("/opt/ulo")),
              QStringLiteral("/env/d.json"));
    // The option overrides the environment variable, in both the "--deployment <path>" and the
    // "--deployment=<path>" forms.
    EXPECT_EQ(
        Deployment::locate({QStringLiteral("ulocamera"), QStringLiteral("--deployment"), QStringLiteral("/a.json")},
                           QStringLiteral("/opt/ulo")),
        QStringLiteral("/a.json"));
    EXPECT_EQ(Deployment::locate({QStringLiteral("ulocamera"), QStringLiteral("--deployment=/b.json")},
                                 QStringLiteral("/opt/ulo")),
              QStringLiteral("/b.json"));
    // Unset again so that the installed-layout check below, and later tests, see no variable.
    qunsetenv("ULOCAMERA_DEPLOYMENT");

    // An installed program finds the document its installation carries.
    TempWorkDir prefix;
    QDir().mkpath(prefix.file(QStringLiteral("bin")));
    QDir().mkpath(prefix.file(QStringLiteral("share/ulocamera")));
    ClientUtility::writeFile(prefix.file(QStringLiteral("share/ulocamera/deployment.json")), "{}");
    // For an executable in <prefix>/bin, the copy under <prefix>/share is chosen once it exists.
    EXPECT_EQ(Deployment::locate({QStringLiteral("ulocamera")}, prefix.file(QStringLiteral("bin"))),
              prefix.file(QStringLiteral("share/ulocamera/deployment.json")));
}

TEST(Deployment, LoadReadsPresentKeysAndKeepsDefaults) {
    TempWorkDir dir;
    ClientUtility::writeFile(dir.file(QStringLiteral("d.json")),
                             R"({"iot_api_host":"api.io.example.test","cookie_domain":".io.example.test",
                                 "ca_file":"ca.pem","proxy":"http://127.0.0.1:3128","stats_app_key":7})");
    Deployment d;
    // The default is captured from a fresh object because the document has no account host key,
    // and that default must survive the load.
    const QString defaultAccount = d.accountHost;
    ASSERT_TRUE(d.load(dir.file(QStringLiteral("d.json"))));
    EXPECT_EQ(d.iotApiHost, QStringLiteral("api.io.example.test"));
    EXPECT_EQ(d.cookieDomain, QStringLiteral(".io.example.test"));
    EXPECT_EQ(d.caFile, dir.file(QStringLiteral("ca.pem")));  // relative to the document
    EXPECT_EQ(d.proxy, QStringLiteral("http://127.0.0.1:3128"));
    EXPECT_EQ(d.accountHost, defaultAccount);
    // stats_app_key is given as a number where a string is read, so the default is kept.
    EXPECT_EQ(d.statsAppKey, QStringLiteral("4830261957314"));  // wrong type: default kept
    EXPECT_EQ(d.statsSalt, QStringLiteral("pqlxnbv_cfgmarker_tuvrs$%^)(*k#!&"));

    Deployment missing;
    // load fails both for an absent file and for JSON whose top level is an array rather than an
    // object.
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
        // value(0) takes the first proxy offered; an empty list gives a default QNetworkProxy,
        // which is not an HTTP proxy and so counts as not proxied.
        const QNetworkProxy p = QNetworkProxyFactory::proxyForQuery(c.query).value(0);
        EXPECT_EQ(p.type() == QNetworkProxy::HttpProxy && p.port() == 3128, c.proxied) << c.what;
    }
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::HttpProxy);
    // Clears the process-wide factory that apply installed, so that later tests connect directly.
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
}

// The CA file is a document like any other: a pipe, a device or an oversize
// file in its place is refused before anything is read from it, with one
// line in the log; the browser's certificate policy uses what the start read.
TEST(Deployment, CaFileIsReadOnceBoundedAndRegularOnly) {
    TempWorkDir dir;
    const QString fifo = dir.file(QStringLiteral("fifo.pem"));
    // A FIFO without a writer would block an open for reading, so it has to be refused before it
    // is opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.file(QStringLiteral("zero.pem"));
    // A symlink to /dev/zero would yield zero bytes without end if it were read.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString huge = dir.file(QStringLiteral("huge.pem"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kTestCaPem);
        ASSERT_TRUE(f.resize(100 * 1024 * 1024));  // sparse: no disk space taken
    }
    const QString good = dir.file(QStringLiteral("good.pem"));
    ClientUtility::writeFile(good, kTestCaPem);
    const QString noCertificate = dir.file(QStringLiteral("empty.pem"));
    ClientUtility::writeFile(noCertificate, "not a certificate\n");

    struct Case {
        const char* what;
        QString path;
        int certificates;
        const char* logged;  // the one line, empty when none
    };
    // Each failing case is expected to log exactly one line naming its reason and the path, and to
    // give no certificates.
    const Case cases[] = {
        {"FIFO", fifo, 0, "not a regular file"},
        {"link to /dev/zero", zero, 0, "not a regular file"},
        {"100 MB file", huge, 0, "larger than"},
        {"file without a certificate", noCertificate, 0, "no CA certificate could be read"},
        {"CA certificate", good, 1, ""},
    };
    for (const Case& c : cases) {
        Deployment d;
        d.caFile = c.path;
        MessageCapture log;
        const qint64 readBefore = bytesReadByProcess();
        EXPECT_EQ(d.apply(), c.certificates > 0) << c.what;
        EXPECT_EQ(d.caCertificates().size(), c.certificates) << c.what;
        // Staying under kCaFileMaxBytes shows that the oversize file and the device were refused
        // without being read through.
        EXPECT_LT(bytesReadByProcess() - readBefore, Deployment::kCaFileMaxBytes) << c.what;
        if (*c.logged) {
            EXPECT_EQ(log.messages().size(), 1)
                << c.what << ": " << log.messages().join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged))) << c.what;
            EXPECT_TRUE(log.contains(c.path)) << c.what;
        } else {
            EXPECT_TRUE(log.messages().isEmpty()) << c.what;
        }
        // The browser asks again for each certificate error: nothing is read
        // or logged again.
        const qint64 readAgain = bytesReadByProcess();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(d.caCertificates().size(), c.certificates) << c.what;
        // A second reader would reread at least the good file's bytes; under 4096 leaves room only
        // for the counter's own small file, so the certificates come from a cache.
        EXPECT_LT(bytesReadByProcess() - readAgain, 4096) << c.what;
        EXPECT_EQ(log.messages().size(), *c.logged ? 1 : 0) << c.what;
    }
}
