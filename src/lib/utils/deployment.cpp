/*
 * Deployment is a singleton of public host, key and path strings. locate() picks the document's
 * path from the command line, then the environment, then the install layout. load() overwrites
 * only the string keys the document contains. apply() adds the deployment's CA certificates to the
 * default TLS configuration and, when a proxy is set, installs an application-wide proxy factory.
 * Because apply() reads caFile and proxy, it has to run after load(). caCertificates() caches what
 * it read for the current caFile.
 */
#include "utils/deployment.h"

#include "utils/client_utility.h"
#include "utils/install_layout.h"
#include "utils/safe_file.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkProxyFactory>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

namespace {

// Routes URL requests (HTTP and HTTPS of the network access managers) through
// the deployment's proxy; raw sockets such as the P2P transport connect
// directly.
class DeploymentProxyFactory : public QNetworkProxyFactory {
public:
    explicit DeploymentProxyFactory(const QNetworkProxy& proxy) : proxy_(proxy) {}
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        // Every URL request, whatever its host, uses the deployment proxy.
        if (query.queryType() == QNetworkProxyQuery::UrlRequest) return {proxy_};
        // The query without any peer is the application-wide proxy, which the
        // sign-in page's browser engine reads for every page it loads.
        if (query.queryType() == QNetworkProxyQuery::TcpSocket && query.url().isEmpty() &&
            query.peerHostName().isEmpty() && query.peerPort() <= 0 && query.localPort() <= 0)
            return {proxy_};
        // Any other socket query, such as one with a peer host or port, connects directly.
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    }

private:
    QNetworkProxy proxy_;
};

// An absent or non-string value keeps the field's current value.
void readString(const QJsonObject& o, const char* key, QString& into) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString()) into = v.toString();
}

}  // namespace

Deployment& Deployment::instance() {
    static Deployment deployment;
    return deployment;
}

QString Deployment::locate(const QStringList& arguments, const QString& appDir) {
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        // Both "--deployment path" and "--deployment=path" work, and the first occurrence wins. A
        // trailing "--deployment" with nothing after it is skipped and the scan goes on.
        if (a == QLatin1String("--deployment") && i + 1 < arguments.size()) return arguments.at(i + 1);
        if (a.startsWith(QLatin1String("--deployment="))) return a.mid(int(qstrlen("--deployment=")));
    }
    const QString env = qEnvironmentVariable("ULOCAMERA_DEPLOYMENT");
    if (!env.isEmpty()) return env;
    // Installed: <prefix>/share/ulocamera/deployment.json; else beside the program.
    return InstallLayout::dataFile(QStringLiteral("deployment.json"), QDir(appDir).absolutePath());
}

bool Deployment::load(const QString& path) {
    const QByteArray bytes = ClientUtility::readFileBytes(path);
    // A missing, unreadable or oversized file all read as empty, and the current hosts stay.
    if (bytes.isEmpty()) {
        qWarning("deployment document not found, using built-in hosts: %s", qUtf8Printable(path));
        return false;
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    // The document must be a JSON object; an array is refused like a parse error.
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        qCritical("deployment document invalid, %s: %s", qUtf8Printable(path), qUtf8Printable(err.errorString()));
        return false;
    }
    const QJsonObject o = doc.object();
    readString(o, "account_host", accountHost);
    readString(o, "account_api_host", accountApiHost);
    readString(o, "iot_api_host", iotApiHost);
    readString(o, "cookie_domain", cookieDomain);
    readString(o, "config_host", configHost);
    readString(o, "stats_host", statsHost);
    readString(o, "stats_app_id", statsAppId);
    readString(o, "stats_app_key", statsAppKey);
    readString(o, "stats_salt", statsSalt);
    readString(o, "update_host", updateHost);
    readString(o, "store_url", storeUrl);
    readString(o, "ca_file", caFile);
    readString(o, "proxy", proxy);
    readString(o, "p2p_directory", p2pDirectory);
    // A relative CA path is relative to the document.
    if (!caFile.isEmpty() && QDir::isRelativePath(caFile))
        caFile = QFileInfo(path).absoluteDir().absoluteFilePath(caFile);
    qInfo("deployment loaded from %s", qUtf8Printable(path));
    return true;
}

QList<QSslCertificate> Deployment::caCertificates() const {
    // The cache is keyed on caFile, so changing caFile forces a reread. A refused or empty file is
    // cached too: later calls with the same path return empty without logging again.
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    if (caRead_ && caReadFrom_ == caFile) return caCertificates_;
    caRead_ = true;
    caReadFrom_ = caFile;
    caCertificates_.clear();
    if (caFile.isEmpty()) return caCertificates_;
    QByteArray pem;
    const SafeFile::ReadResult read = SafeFile::readRegular(caFile, kCaFileMaxBytes, &pem);
    if (read != SafeFile::ReadResult::Ok) {
        qCritical("deployment CA file %s refused: %s", qUtf8Printable(caFile), SafeFile::describe(read));
        return caCertificates_;
    }
    caCertificates_ = QSslCertificate::fromData(pem, QSsl::Pem);
    if (caCertificates_.isEmpty()) qCritical("no CA certificate could be read from %s", qUtf8Printable(caFile));
    return caCertificates_;
}

bool Deployment::apply() const {
    bool ok = true;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The deployment's certificates are added to the system ones, not put in their place.
    QList<QSslCertificate> cas = QSslConfiguration::systemCaCertificates();
    if (!caFile.isEmpty()) {
        // caCertificates() has said in the log why there is none.
        const QList<QSslCertificate> extra = caCertificates();
        // The TLS configuration is still installed, with the system CAs alone, but apply() reports
        // failure.
        if (extra.isEmpty()) ok = false;
        cas += extra;
    }
    tls.setCaCertificates(cas);
    QSslConfiguration::setDefaultConfiguration(tls);

    if (!proxy.isEmpty()) {
        const QUrl url(proxy, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty() || url.port() <= 0) {
            qCritical("deployment proxy is not a valid http://host:port address: %s", qUtf8Printable(proxy));
            return false;
        }
        // Qt takes ownership of the factory, and it replaces any factory installed earlier.
        QNetworkProxyFactory::setApplicationProxyFactory(
            new DeploymentProxyFactory(QNetworkProxy(QNetworkProxy::HttpProxy, url.host(), quint16(url.port()))));
    }
    return ok;
}
