// The simulator's CA and server certificate: what is made, that it verifies
// with libcrypto for every deployment name (and only those), and when the
// files are reused or replaced.
#include "sim/tls/certificate_store.h"
#include "sim/sim_deployment.h"
#include "sim/tls/certificate_factory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

using namespace sim;

namespace {

// Returns an empty array when the file cannot be opened, so comparisons against a missing file see
// empty content.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns null when the PEM does not parse; callers hand that on to OpenSSL.
X509* parse(const QByteArray& pem) {
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return cert;
}

// Full chain verification with OpenSSL, the CA as the only trust anchor, for
// a TLS server of the given host name.
bool verifiesFor(const QByteArray& serverPem, const QByteArray& caPem, const QString& host) {
    // The CA is the only trust anchor and no intermediates are given. Verification uses the TLS
    // server purpose and a host name check, so it fails for a wrong name, a certificate not issued
    // by the CA, or one not fit for a TLS server.
    X509* server = parse(serverPem);
    X509* ca = parse(caPem);
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, ca);
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, store, server, nullptr);
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    const QByteArray name = host.toLatin1();
    X509_VERIFY_PARAM_set1_host(param, name.constData(), size_t(name.size()));
    const bool ok = X509_verify_cert(ctx) == 1;
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    X509_free(ca);
    X509_free(server);
    return ok;
}

// Each test gets a fresh temporary directory, removed afterwards, and a default SimDeployment
// whose names drive the certificate.
class CertificateStoreTest : public ::testing::Test {
protected:
    QString file(const char* name) const { return QDir(dir_.path()).filePath(QLatin1String(name)); }
    QByteArray serverPem() const { return readAll(file(CertificateStore::kServerFile)); }
    QByteArray caPem() const { return readAll(file(CertificateStore::kCaFile)); }

    QTemporaryDir dir_;
    SimDeployment deployment_;
};

// The first ensure in an empty directory must create both the CA and the server certificate and
// report NewCa. The certificate's DNS names must equal certificateNames exactly.
TEST_F(CertificateStoreTest, ServerCertificateVerifiesForEveryDeploymentHostAndNothingElse) {
    CertificateStore store;
    QString error;
    ASSERT_TRUE(store.ensure(dir_.path(), deployment_.certificateNames(), &error)) << qPrintable(error);
    EXPECT_EQ(store.outcome(), CertificateStore::Outcome::NewCa);
    EXPECT_EQ(store.caFile(), file(CertificateStore::kCaFile));
    EXPECT_FALSE(store.serverCertificate().isNull());
    EXPECT_FALSE(store.serverKey().isNull());

    QStringList names = CertificateFactory::dnsNames(serverPem());
    names.sort();
    QStringList wanted = deployment_.certificateNames();
    wanted.sort();
    EXPECT_EQ(names, wanted);
    EXPECT_TRUE(wanted.contains(QStringLiteral("*.api.io.vevodu.test")));

    for (const QString& host : deployment_.hostNames())
        EXPECT_TRUE(verifiesFor(serverPem(), caPem(), host)) << qPrintable(host);
    // Regional hosts one label below the wildcard must verify. Names two labels deep, parent
    // domains and unrelated hosts must not.
    for (const char* regional : {"sg.api.io.vevodu.test", "us.api.io.vevodu.test", "de.api.io.vevodu.test"})
        EXPECT_TRUE(verifiesFor(serverPem(), caPem(), QLatin1String(regional))) << regional;
    for (const char* other : {"a.b.api.io.vevodu.test", "io.vevodu.test", "vevodu.test", "example.com"})
        EXPECT_FALSE(verifiesFor(serverPem(), caPem(), QLatin1String(other))) << other;

    // The CA cannot serve as a server certificate, the server one cannot sign.
    EXPECT_FALSE(verifiesFor(caPem(), caPem(), QStringLiteral("cdn.vevodu.test")));
    X509* server = parse(serverPem());
    EXPECT_EQ(X509_check_ca(server), 0);
    X509_free(server);

    // Keys are the owner's only.
    for (const char* key : {CertificateStore::kCaKeyFile, CertificateStore::kServerKeyFile}) {
        // Both key files must be readable by the owner and have no group or other permission bits.
        const QFile::Permissions p = QFile::permissions(file(key));
        EXPECT_TRUE(p & QFile::ReadOwner) << key;
        EXPECT_FALSE(p & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)) << key;
    }
}

// A second ensure with the same names must leave every file byte-identical, report Reused and load
// the same certificate.
TEST_F(CertificateStoreTest, ASecondRunReusesTheFiles) {
    QString error;
    ASSERT_TRUE(CertificateStore().ensure(dir_.path(), deployment_.certificateNames(), &error)) << qPrintable(error);
    const QByteArray ca = caPem();
    const QByteArray server = serverPem();
    const QByteArray serverKey = readAll(file(CertificateStore::kServerKeyFile));

    CertificateStore again;
    ASSERT_TRUE(again.ensure(dir_.path(), deployment_.certificateNames(), &error)) << qPrintable(error);
    EXPECT_EQ(again.outcome(), CertificateStore::Outcome::Reused);
    EXPECT_EQ(caPem(), ca);
    EXPECT_EQ(serverPem(), server);
    EXPECT_EQ(readAll(file(CertificateStore::kServerKeyFile)), serverKey);
    EXPECT_EQ(again.serverCertificate().toPem(), server);
}

// Each case starts from a valid set made by ensure and spoils one thing. ensure is then run with
// the case's names, and the server certificate must be reissued under the unchanged CA with
// exactly those names.
TEST_F(CertificateStoreTest, ServerCertificateIsReplacedWhenNoLongerRight) {
    QString error;
    ASSERT_TRUE(CertificateStore().ensure(dir_.path(), deployment_.certificateNames(), &error));
    const QByteArray ca = caPem();
    const QByteArray caKey = readAll(file(CertificateStore::kCaKeyFile));
    const QByteArray serverKey = readAll(file(CertificateStore::kServerKeyFile));
    const QByteArray otherKey = CertificateFactory::generateKey();
    const QByteArray otherCa = CertificateFactory::makeCa(otherKey, QStringLiteral("Another CA"), 100);
    auto write = [this](const char* name, const QByteArray& bytes) {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };

    struct {
        const char* name;
        std::function<void()> spoil;
        QStringList names;
    } cases[] = {
        {"host list changed", [] {}, deployment_.certificateNames() << QStringLiteral("new.vevodu.test")},
        {"expires soon",
         [&] {
             // A server certificate issued with 10 as its validity argument, against 300 in the
             // other-CA case, must be replaced as expiring soon.
             write(CertificateStore::kServerFile,
                   CertificateFactory::issueServer(ca, caKey, serverKey, deployment_.certificateNames(), 10));
         },
         deployment_.certificateNames()},
        {"signed by another CA",
         [&] {
             write(CertificateStore::kServerFile,
                   CertificateFactory::issueServer(otherCa, otherKey, serverKey, deployment_.certificateNames(), 300));
         },
         deployment_.certificateNames()},
        {"key does not match", [&] { write(CertificateStore::kServerKeyFile, CertificateFactory::generateKey()); },
         deployment_.certificateNames()},
        {"not a certificate", [&] { write(CertificateStore::kServerFile, "garbage"); }, deployment_.certificateNames()},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(CertificateStore().ensure(dir_.path(), deployment_.certificateNames(), &error));
        c.spoil();
        CertificateStore store;
        ASSERT_TRUE(store.ensure(dir_.path(), c.names, &error)) << c.name << ": " << qPrintable(error);
        EXPECT_EQ(store.outcome(), CertificateStore::Outcome::NewServerCertificate) << c.name;
        EXPECT_EQ(caPem(), ca) << c.name << ": the CA stays";
        EXPECT_TRUE(CertificateFactory::isSignedBy(serverPem(), ca)) << c.name;
        // Verification uses the first name of the case's list as the host.
        EXPECT_TRUE(verifiesFor(serverPem(), ca, c.names.first())) << c.name;
        QStringList names = CertificateFactory::dnsNames(serverPem());
        QStringList wanted = c.names;
        names.sort();
        wanted.sort();
        EXPECT_EQ(names, wanted) << c.name;
    }
}

TEST_F(CertificateStoreTest, AnExpiringOrBrokenCaIsReplacedWithItsServerCertificate) {
    QString error;
    ASSERT_TRUE(CertificateStore().ensure(dir_.path(), deployment_.certificateNames(), &error));
    const QByteArray caKey = readAll(file(CertificateStore::kCaKeyFile));
    // The CA file is replaced in turn by a CA made with the same key but a validity argument of 5,
    // and by unparsable bytes. In both cases ensure must make a new CA and a server certificate
    // that verifies under it.
    for (const QByteArray& spoiled :
         {CertificateFactory::makeCa(caKey, QStringLiteral("Short CA"), 5), QByteArray("x")}) {
        const QByteArray oldCa = caPem();
        QFile f(file(CertificateStore::kCaFile));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(spoiled);
        f.close();
        CertificateStore store;
        ASSERT_TRUE(store.ensure(dir_.path(), deployment_.certificateNames(), &error)) << qPrintable(error);
        EXPECT_EQ(store.outcome(), CertificateStore::Outcome::NewCa);
        EXPECT_NE(caPem(), oldCa);
        EXPECT_TRUE(verifiesFor(serverPem(), caPem(), QStringLiteral("cdn.vevodu.test")));
    }
}

// issueServer must refuse a name that smuggles a comma and an "IP:" entry, returning empty with an
// error message. It also refuses an empty name list unless an IP address is given.
TEST(CertificateFactory, RefusesNamesThatWouldInjectExtensions) {
    const QByteArray key = CertificateFactory::generateKey();
    const QByteArray ca = CertificateFactory::makeCa(key, QStringLiteral("CA"), 10);
    QString error;
    EXPECT_TRUE(
        CertificateFactory::issueServer(ca, key, key, {QStringLiteral("a.test,IP:1.2.3.4")}, 10, {}, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(CertificateFactory::issueServer(ca, key, key, {}, 10).isEmpty());
    EXPECT_FALSE(CertificateFactory::issueServer(ca, key, key, {}, 10, {QStringLiteral("127.0.0.1")}).isEmpty());
}

}  // namespace
