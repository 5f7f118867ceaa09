// Every host the client talks to must refuse a server certificate that does
// not come from the trusted CA, and one from the trusted CA issued for a
// different host name. The client's own request helpers go through its own
// TLS set-up (Deployment::apply) and an interceptor in the middle.
#include "tls_interceptor.h"

#include "camera/cloud/cloud_credentials.h"
#include "camera/cloud/core_api.h"
#include "sim/tls/certificate_factory.h"
#include "support/temp_work_dir.h"
#include "utils/deployment.h"
#include "utils/http_utility.h"

#include <QFile>
#include <QJsonObject>
#include <QUrl>

#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <thread>

#include <atomic>

namespace {

struct Authority {
    QByteArray key;
    QByteArray cert;
};

Authority makeCa(const QString& name) {
    Authority a;
    a.key = sim::CertificateFactory::generateKey();
    a.cert = sim::CertificateFactory::makeCa(a.key, name, 30);
    return a;
}

// Every host of the deployment, the regional IoT API form included: the
// built-in ones (the test main switches statistics and updates off in the
// process-wide document).
QStringList deploymentHosts(const Deployment& d) {
    return {d.accountHost, d.accountApiHost, d.iotApiHost, QStringLiteral("eu.") + d.iotApiHost,
            d.configHost,  d.statsHost,      d.updateHost, QUrl(d.storeUrl).host()};
}

class CertificatesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        trusted_ = new Authority(makeCa(QStringLiteral("ULOCamera test CA")));
        work_ = new TempWorkDir;
        QFile ca(work_->file(QStringLiteral("ca.pem")));
        ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
        ca.write(trusted_->cert);
        ca.close();
        interceptor_ = new TlsInterceptor;
        ASSERT_TRUE(interceptor_->listen(QHostAddress::LocalHost, 0));
        Deployment& d = Deployment::instance();
        d.caFile = ca.fileName();
        d.proxy = QStringLiteral("http://127.0.0.1:%1").arg(interceptor_->serverPort());
        ASSERT_TRUE(d.apply());
        CloudCredentials::set(QStringLiteral("1001"), QStringLiteral("token"),
                              QStringLiteral("c2VjcmV0c2VjcmV0c2VjcmV0"));
    }
    static void TearDownTestSuite() {
        delete interceptor_;
        delete work_;
        delete trusted_;
    }

    // The interceptor presents a certificate for dnsName signed by ca.
    static void presentCertificate(const Authority& ca, const QString& dnsName) {
        const QByteArray key = sim::CertificateFactory::generateKey();
        const QByteArray cert = sim::CertificateFactory::issueServer(ca.cert, ca.key, key, {dnsName}, 30);
        ASSERT_FALSE(cert.isEmpty());
        interceptor_->setServerIdentity(cert, key);
    }

    static Authority* trusted_;
    static TempWorkDir* work_;
    static TlsInterceptor* interceptor_;
};

Authority* CertificatesTest::trusted_ = nullptr;
TempWorkDir* CertificatesTest::work_ = nullptr;
TlsInterceptor* CertificatesTest::interceptor_ = nullptr;

// The harness itself: a certificate of the trusted CA for the right host is
// accepted, so the refusals below are the client's checks and not a broken
// tunnel.
TEST_F(CertificatesTest, RightCertificateIsAcceptedOnEveryHost) {
    for (const QString& host : deploymentHosts(Deployment())) {
        presentCertificate(*trusted_, host);
        QByteArray body;
        EXPECT_TRUE(HttpUtility::syncGet(QStringLiteral("https://%1/probe").arg(host), body)) << qPrintable(host);
        EXPECT_EQ(body, QByteArray("intercepted")) << qPrintable(host);
    }
}

TEST_F(CertificatesTest, EveryHostRefusesAnotherCaAndAWrongHostName) {
    const Authority rogue = makeCa(QStringLiteral("ULOCamera test CA"));  // same name, other key
    struct Case {
        const char* what;
        bool rogueCa;
        bool wrongName;
    };
    const Case cases[] = {
        {"certificate of another CA", true, false},
        {"certificate for another host name", false, true},
        {"another CA and another name", true, true},
    };
    for (const Case& c : cases) {
        for (const QString& host : deploymentHosts(Deployment())) {
            presentCertificate(c.rogueCa ? rogue : *trusted_,
                               c.wrongName ? QStringLiteral("intercept.example.test") : host);
            const int before = interceptor_->connectedHosts().size();
            QByteArray body;
            EXPECT_FALSE(HttpUtility::syncGet(QStringLiteral("https://%1/probe").arg(host), body))
                << c.what << " accepted for " << qPrintable(host);
            EXPECT_TRUE(body.isEmpty());
            // The request did reach the interceptor: the refusal is the TLS check's.
            EXPECT_GT(interceptor_->connectedHosts().size(), before) << qPrintable(host);
        }
    }
}

// The IoT API transport has its own access manager: it must refuse too, and
// report a network error rather than a reply. Its blocking call runs the
// exchange on a thread of its own and lets the caller's event loop rest, so
// it is made from a helper thread while this one serves the interceptor.
int blockingDeviceList(QJsonObject* result) {
    std::atomic<int> code{-1};
    std::thread call([&] {
        CoreApi api;
        code = api.getResult(QStringLiteral("/home/device_list"), {}, *result, 5000);
    });
    waitFor([&] { return code.load() != -1; }, 15000);
    call.join();
    return code.load();
}

TEST_F(CertificatesTest, CloudTransportRefusesAnInterceptedHost) {
    presentCertificate(makeCa(QStringLiteral("other")), Deployment::instance().iotApiHost);
    QJsonObject result;
    EXPECT_EQ(blockingDeviceList(&result), 1);
    EXPECT_TRUE(result.isEmpty());
    presentCertificate(*trusted_, QStringLiteral("cdn.other.test"));
    EXPECT_EQ(blockingDeviceList(&result), 1);
}

}  // namespace
