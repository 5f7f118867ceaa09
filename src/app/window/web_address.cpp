#include "app/window/web_address.h"

#include <QDesktopServices>
#include <QStringList>

namespace WebAddress {
namespace {

std::function<bool(const QUrl&)>& opener() {
    static std::function<bool(const QUrl&)> o = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return o;
}

constexpr int kHttpsPort = 443;
constexpr int kMaxHostLength = 253;
constexpr int kMaxLabelLength = 63;

// The authority as written: between "https://" and the first "/", "?" or
// "#". Empty when the text does not start with an https scheme.
QString writtenAuthority(const QString& text) {
    const QString prefix = QStringLiteral("https://");
    if (!text.startsWith(prefix, Qt::CaseInsensitive)) return {};
    const QString rest = text.mid(prefix.size());
    int end = rest.size();
    for (const QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const int at = rest.indexOf(stop);
        if (at >= 0 && at < end) end = at;
    }
    return rest.left(end);
}

bool isLabelChar(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
}

}  // namespace

bool isPlainHostName(const QString& host) {
    if (host.isEmpty() || host.size() > kMaxHostLength) return false;
    const QStringList labels = host.split(QLatin1Char('.'));
    if (labels.size() < 2) return false;
    for (const QString& label : labels) {
        if (label.isEmpty() || label.size() > kMaxLabelLength) return false;
        if (label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-'))) return false;
        for (const QChar c : label)
            if (!isLabelChar(c)) return false;
        // The ASCII form of an internationalised label: shown as such it
        // means nothing to the user, shown decoded it may imitate any name.
        if (label.startsWith(QLatin1String("xn--"), Qt::CaseInsensitive)) return false;
    }
    // "10.0.0.1", "2130706433.test"'s kind: a number, not a name.
    bool digitsOnly = true;
    for (const QChar c : labels.last()) digitsOnly = digitsOnly && c.isDigit();
    return !digitsOnly;
}

QUrl httpsOnly(const QString& text) {
    // The host is judged as written: QUrl would map look-alike letters and
    // dots to ASCII and drop an empty user info before anyone could see it.
    const QString authority = writtenAuthority(text);
    if (authority.isEmpty() || authority.contains(QLatin1Char('@'))) return {};
    const int colon = authority.indexOf(QLatin1Char(':'));
    if (!isPlainHostName(colon < 0 ? authority : authority.left(colon))) return {};
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty() || !url.userInfo().isEmpty())
        return {};
    if (url.port() != -1 && url.port() != kHttpsPort) return {};
    if (url.host().compare(colon < 0 ? authority : authority.left(colon), Qt::CaseInsensitive) != 0) return {};
    return url;
}

QString hostText(const QString& text) {
    const QUrl url = httpsOnly(text);
    return url.isEmpty() ? QString() : url.host().toLower();
}

bool open(const QString& text, const char* what) {
    const QUrl url = httpsOnly(text);
    if (url.isEmpty()) {
        const QUrl given(text);
        if (given.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
            qWarning("%s refused, not an https address: %s", what,
                     given.toEncoded(QUrl::FullyEncoded | QUrl::RemoveUserInfo).constData());
        else
            qWarning("%s refused, its host is not a plain host name: %s", what,
                     given.toEncoded(QUrl::FullyEncoded | QUrl::RemoveUserInfo).constData());
        return false;
    }
    return opener()(url);
}

void setOpenerForTest(std::function<bool(const QUrl&)> o) {
    opener() = std::move(o);
}

}  // namespace WebAddress
