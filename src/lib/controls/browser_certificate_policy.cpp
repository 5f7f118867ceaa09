/*
 * Accepts a TLS certificate chain only for one of its configured hosts, compared in lower case,
 * and only if OpenSSL verifies it against the configured CA certificates alone. accepts screens
 * the host and the inputs, then verifyChain turns each Qt certificate into an X509 through its DER
 * form. It puts the CAs in a fresh store and the rest of the chain in an untrusted stack, then
 * checks the leaf for server use and for the host name. Any failed conversion or setup step
 * rejects the chain.
 */
#include "controls/browser_certificate_policy.h"

#include "utils/deployment.h"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

// Deleters that free every OpenSSL object on each early return; the stack deleter also frees the
// certificates the stack holds.
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct StoreFree {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct StoreCtxFree {
    void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
struct StackFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};

std::unique_ptr<X509, X509Free> toX509(const QSslCertificate& cert) {
    const QByteArray der = cert.toDer();
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    // Null when the DER bytes don't parse, which every caller treats as rejection.
    return std::unique_ptr<X509, X509Free>(d2i_X509(nullptr, &p, der.size()));
}

}  // namespace

BrowserCertificatePolicy::BrowserCertificatePolicy(const QList<QSslCertificate>& trustedCas, const QStringList& hosts)
    : cas_(trustedCas) {
    // Hosts are kept in lower case with empty ones dropped, so accepts can match them
    // case-insensitively.
    for (const QString& h : hosts)
        if (!h.isEmpty()) hosts_.append(h.toLower());
}

BrowserCertificatePolicy BrowserCertificatePolicy::fromDeployment() {
    const Deployment& d = Deployment::instance();
    // The certificates the start read; the file is not read again.
    return BrowserCertificatePolicy(d.caCertificates(), {d.accountHost, d.accountApiHost});
}

bool BrowserCertificatePolicy::accepts(const QString& host, const QList<QSslCertificate>& chain) const {
    if (cas_.isEmpty() || chain.isEmpty()) return false;
    if (!hosts_.contains(host.toLower())) return false;
    return verifyChain(chain, host, cas_);
}

bool BrowserCertificatePolicy::verifyChain(const QList<QSslCertificate>& chain, const QString& host,
                                           const QList<QSslCertificate>& cas) {
    if (chain.isEmpty() || host.isEmpty() || cas.isEmpty()) return false;
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    if (!store) return false;
    for (const QSslCertificate& ca : cas) {
        auto x = toX509(ca);
        if (!x || X509_STORE_add_cert(store.get(), x.get()) != 1) return false;
    }
    auto leaf = toX509(chain.first());
    if (!leaf) return false;
    std::unique_ptr<STACK_OF(X509), StackFree> untrusted(sk_X509_new_null());
    for (int i = 1; i < chain.size(); ++i) {
        auto x = toX509(chain.at(i));
        if (!x || !sk_X509_push(untrusted.get(), x.get())) return false;
        // The stack now owns x, so it is released here; if the push fails, x still frees it.
        x.release();
    }
    std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
    if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), untrusted.get()) != 1) return false;
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    // The exact host name: no partial wildcards, and a name the certificate
    // carries (not merely its common name).
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
    const QByteArray name = host.toLower().toLatin1();
    if (X509_VERIFY_PARAM_set1_host(param, name.constData(), size_t(name.size())) != 1) return false;
    return X509_verify_cert(ctx.get()) == 1;
}
