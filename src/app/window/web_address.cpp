#include "app/window/web_address.h"

#include <QDesktopServices>

namespace WebAddress {
namespace {

std::function<bool(const QUrl&)>& opener() {
    static std::function<bool(const QUrl&)> o = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return o;
}

}  // namespace

QUrl httpsOnly(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty())
        return {};
    return url;
}

QString displayText(const QString& text) {
    const QUrl url = httpsOnly(text);
    return url.isEmpty() ? QString() : QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded));
}

bool open(const QString& text, const char* what) {
    const QUrl url = httpsOnly(text);
    if (url.isEmpty()) {
        qWarning("%s refused, not an https address: %s", what,
                 QUrl(text).toEncoded(QUrl::FullyEncoded | QUrl::RemoveUserInfo).constData());
        return false;
    }
    return opener()(url);
}

void setOpenerForTest(std::function<bool(const QUrl&)> o) {
    opener() = std::move(o);
}

}  // namespace WebAddress
