/*
 * Creates and inspects ECDSA P-256 keys and X.509 certificates with OpenSSL, passing everything in
 * and out as PEM text. Anonymous helpers read PEM into smart pointers that free each OpenSSL
 * object on scope exit, fill in a certificate's common fields, set its name and add extensions.
 * The public methods combine these helpers into a self-signed CA and a CA-signed server
 * certificate, and they read PEM back to check keys, signatures, names and expiry. Failing steps
 * report through setError, which also empties OpenSSL's error queue so stale errors do not leak
 * into later messages.
 */
#include "sim/tls/certificate_factory.h"

#include <QSslCertificate>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace sim {

namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
    // Lets unique_ptr call the matching OpenSSL free function, so every early return releases what
    // was allocated.
    void operator()(T* p) const { Free(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using KeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BigNumPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;
using NamesPtr = std::unique_ptr<GENERAL_NAMES, Deleter<GENERAL_NAMES, GENERAL_NAMES_free>>;

bool setError(QString* error, const QString& what) {
    if (error) {
        char text[256] = {0};
        // Only the first queued error is turned into text, and the clear below discards the rest.
        // With no queued error the message is just what.
        const unsigned long code = ERR_get_error();
        if (code != 0) ERR_error_string_n(code, text, sizeof text);
        *error = code != 0 ? what + QStringLiteral(": ") + QString::fromLatin1(text) : what;
    }
    // The queue is cleared even when error is null. The function always returns false, so callers
    // can return its result directly.
    ERR_clear_error();
    return false;
}

BioPtr memoryBio(const QByteArray& pem) {
    // The BIO reads pem's buffer in place, so pem must stay alive while the BIO is used.
    return BioPtr(BIO_new_mem_buf(pem.constData(), int(pem.size())));
}

QByteArray bioBytes(BIO* bio) {
    char* data = nullptr;
    // The pointer refers to the BIO's own memory, so the bytes are copied before the BIO is freed;
    // an empty BIO gives an empty array.
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? QByteArray(data, int(size)) : QByteArray();
}

KeyPtr readKey(const QByteArray& pem) {
    BioPtr bio = memoryBio(pem);
    // A null BIO, or text that is not a PEM private key, yields a null pointer. The queue is
    // cleared so the failure does not surface in a later error message.
    KeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    ERR_clear_error();
    return key;
}

CertPtr readCert(const QByteArray& pem) {
    BioPtr bio = memoryBio(pem);
    CertPtr cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    ERR_clear_error();
    return cert;
}

QByteArray certPem(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    // A failed write returns an empty array, which callers treat as failure.
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return {};
    return bioBytes(bio.get());
}

bool addExtension(X509* cert, X509* issuer, int nid, const QByteArray& value, QString* error) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Passing the issuer lets values such as keyid:always read the issuer's subject key
    // identifier. With no config database, values cannot refer to config sections.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    ExtPtr ext(X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value.constData()));
    if (!ext || X509_add_ext(cert, ext.get(), -1) != 1)
        return setError(error, QStringLiteral("cannot add the certificate extension ") + QString::fromLatin1(value));
    return true;
}

// A certificate with version, random serial, validity and public key set.
CertPtr newCertificate(EVP_PKEY* key, int days, QString* error) {
    CertPtr cert(X509_new());
    BigNumPtr serial(BN_new());
    // Version 2 is the zero-based encoding of X.509 v3. The serial is at most 127 random bits, so
    // it is non-negative and fits the 20-octet limit. notAfter is days from now.
    if (!cert || !serial || X509_set_version(cert.get(), 2) != 1 ||
        BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) ||
        !X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) ||
        !X509_time_adj_ex(X509_getm_notAfter(cert.get()), days, 0, nullptr) || X509_set_pubkey(cert.get(), key) != 1) {
        // Any failing step gives one generic message, with the first OpenSSL error appended.
        setError(error, QStringLiteral("cannot set up a certificate"));
        return nullptr;
    }
    return cert;
}

bool setName(X509_NAME* name, const QString& commonName, QString* error) {
    const QByteArray org = QByteArrayLiteral("ULOCamera simulator");
    const QByteArray cn = commonName.toUtf8();
    // Length -1 makes OpenSSL measure the NUL-terminated text. The organization is fixed; only the
    // common name varies.
    if (X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(org.constData()),
                                   -1, -1, 0) != 1 ||
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()),
                                   -1, -1, 0) != 1)
        return setError(error, QStringLiteral("cannot set the certificate name"));
    return true;
}

// Letters, digits, '-', '.', and a leading "*." for a wildcard.
bool isPlainDnsName(const QString& name) {
    // Only one leading "*." is removed: "*.a.test" checks "a.test", while "*" or "*." alone fail.
    // The rest must be ASCII letters, digits, '-' or '.', so "a b" and "ü.test" are refused.
    const QString rest = name.startsWith(QLatin1String("*.")) ? name.mid(2) : name;
    if (rest.isEmpty()) return false;
    for (const QChar c : rest)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('.'))
            return false;
    return true;
}

}  // namespace

QByteArray CertificateFactory::generateKey(QString* error) {
    KeyCtxPtr ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_EC, nullptr));
    EVP_PKEY* raw = nullptr;
    // The curve is chosen on the key generation context itself, without a separate parameter step.
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_ec_paramgen_curve_nid(ctx.get(), NID_X9_62_prime256v1) != 1 ||
        EVP_PKEY_keygen(ctx.get(), &raw) != 1) {
        setError(error, QStringLiteral("cannot generate a key"));
        return {};
    }
    KeyPtr key(raw);
    BioPtr bio(BIO_new(BIO_s_mem()));
    // The traditional "EC PRIVATE KEY" form is the one every TLS stack reads.
    if (!bio ||
        PEM_write_bio_PrivateKey_traditional(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        setError(error, QStringLiteral("cannot write a key"));
        return {};
    }
    return bioBytes(bio.get());
}

QByteArray CertificateFactory::makeCa(const QByteArray& keyPem, const QString& commonName, int days, QString* error) {
    // Only the private key is needed; newCertificate puts its public half into the certificate.
    KeyPtr key = readKey(keyPem);
    if (!key) {
        setError(error, QStringLiteral("the CA key is not a PEM private key"));
        return {};
    }
    CertPtr cert = newCertificate(key.get(), days, error);
    if (!cert || !setName(X509_get_subject_name(cert.get()), commonName, error)) return {};
    // The issuer is the certificate's own subject, making it self-issued; it is then signed with
    // its own key.
    if (X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get())) != 1) {
        setError(error, QStringLiteral("cannot set the issuer"));
        return {};
    }
    // Each extension is built with the certificate itself as issuer. The chain stops at the first
    // failure, which has already set error.
    if (!addExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE", error) ||
        !addExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign", error) ||
        !addExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash", error))
        return {};
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) {
        setError(error, QStringLiteral("cannot sign the CA certificate"));
        return {};
    }
    return certPem(cert.get());
}

QByteArray CertificateFactory::issueServer(const QByteArray& caCertPem, const QByteArray& caKeyPem,
                                           const QByteArray& serverKeyPem, const QStringList& dnsNames, int days,
                                           const QStringList& ipAddresses, QString* error) {
    CertPtr ca = readCert(caCertPem);
    KeyPtr caKey = readKey(caKeyPem);
    KeyPtr key = readKey(serverKeyPem);
    // The message does not say which of the three could not be read.
    if (!ca || !caKey || !key) {
        setError(error, QStringLiteral("the CA certificate, CA key or server key cannot be read"));
        return {};
    }
    if (dnsNames.isEmpty() && ipAddresses.isEmpty()) {
        setError(error, QStringLiteral("a server certificate needs at least one name"));
        return {};
    }
    QByteArray altNames;
    QString commonName;
    for (const QString& name : dnsNames) {
        if (!isPlainDnsName(name)) {
            setError(error, QStringLiteral("not a DNS name: ") + name);
            return {};
        }
        // The common name is the first DNS name that does not start with '*'. Every DNS name also
        // goes into the subjectAltName text.
        if (commonName.isEmpty() && !name.startsWith(QLatin1Char('*'))) commonName = name;
        // For ["*.a.test", "b.test"] the text becomes DNS:*.a.test,DNS:b.test and the common name
        // b.test.
        altNames += (altNames.isEmpty() ? "DNS:" : ",DNS:") + name.toLatin1();
    }
    for (const QString& ip : ipAddresses) {
        // Only the characters are checked here: digits, '.', ':' and hex letters. Whether they
        // form an address is left to the extension parser when the subjectAltName is added.
        for (const QChar c : ip) {
            if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char(':') &&
                !QStringLiteral("abcdefABCDEF").contains(c)) {
                setError(error, QStringLiteral("not an IP address: ") + ip);
                return {};
            }
        }
        altNames += (altNames.isEmpty() ? "IP:" : ",IP:") + ip.toLatin1();
    }
    // With no DNS name free of '*', the first DNS name (a wildcard) or else the first IP address
    // becomes the common name.
    if (commonName.isEmpty()) commonName = dnsNames.isEmpty() ? ipAddresses.first() : dnsNames.first();

    CertPtr cert = newCertificate(key.get(), days, error);
    if (!cert || !setName(X509_get_subject_name(cert.get()), commonName, error)) return {};
    // The issuer name is copied from the CA's subject, so name chaining and X509_check_issued
    // match.
    if (X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get())) != 1) {
        setError(error, QStringLiteral("cannot set the issuer"));
        return {};
    }
    // The CA certificate is passed as issuer so keyid:always can copy its subject key identifier,
    // which makeCa adds.
    if (!addExtension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE", error) ||
        !addExtension(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment", error) ||
        !addExtension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth", error) ||
        !addExtension(cert.get(), ca.get(), NID_subject_key_identifier, "hash", error) ||
        !addExtension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid:always", error) ||
        !addExtension(cert.get(), ca.get(), NID_subject_alt_name, altNames, error))
        return {};
    // The certificate is signed with the CA key; the server key only supplies the public key.
    if (X509_sign(cert.get(), caKey.get(), EVP_sha256()) <= 0) {
        setError(error, QStringLiteral("cannot sign the server certificate"));
        return {};
    }
    return certPem(cert.get());
}

bool CertificateFactory::keyMatches(const QByteArray& certPem, const QByteArray& keyPem) {
    CertPtr cert = readCert(certPem);
    KeyPtr key = readKey(keyPem);
    // Compares the certificate's public key with the private key; unreadable PEM on either side
    // gives false.
    const bool ok = cert && key && X509_check_private_key(cert.get(), key.get()) == 1;
    ERR_clear_error();
    return ok;
}

bool CertificateFactory::isSignedBy(const QByteArray& certPem, const QByteArray& caCertPem) {
    CertPtr cert = readCert(certPem);
    CertPtr ca = readCert(caCertPem);
    if (!cert || !ca) return false;
    // X509_check_issued compares names, key identifiers and the CA's key usage, and X509_verify
    // then checks the signature with the CA's public key. Passing the same PEM twice tests a
    // self-signed certificate.
    const bool ok = X509_check_issued(ca.get(), cert.get()) == X509_V_OK &&
                    X509_verify(cert.get(), X509_get0_pubkey(ca.get())) == 1;
    ERR_clear_error();
    return ok;
}

QStringList CertificateFactory::dnsNames(const QByteArray& certPem) {
    QStringList names;
    CertPtr cert = readCert(certPem);
    if (!cert) return names;
    // A certificate without a subjectAltName extension yields an empty list.
    NamesPtr alt(static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert.get(), NID_subject_alt_name, nullptr, nullptr)));
    if (!alt) return names;
    for (int i = 0; i < sk_GENERAL_NAME_num(alt.get()); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(alt.get(), i);
        // IP and other entry types are skipped.
        if (name->type != GEN_DNS) continue;
        const ASN1_STRING* text = name->d.dNSName;
        names.append(
            QString::fromLatin1(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)), ASN1_STRING_length(text)));
    }
    return names;
}

QDateTime CertificateFactory::expiry(const QByteArray& certPem) {
    const QList<QSslCertificate> certs = QSslCertificate::fromData(certPem, QSsl::Pem);
    // Parsed with Qt rather than OpenSSL; only the first certificate in the text is used.
    return certs.isEmpty() ? QDateTime() : certs.first().expiryDate();
}

}  // namespace sim
