#include "vyaccount/vy_account.h"

#include "utils/structured_log.h"

#include <QTimer>

VyAccount::VyAccount(QObject* parent) : QObject(parent) {}

VyAccount::~VyAccount() = default;

void VyAccount::loginByWeb(MCefWebView* webView) {
    ULO_LOG_INFO("vy_accout loginByWeb");
    ULO_LOG_INFO("emit loginByWeb_s");
    emit loginByWeb_s(webView);
}

// Without the service login the cached sign-in cannot finish: it shows the
// cached card and then reports the failure, as a refused token would.
void VyAccount::loginByCache() {
    ULO_LOG_INFO("vy_accout loginByCache");
    ULO_LOG_INFO("emit loginByCache_s");
    emit loginByCache_s();
    QTimer::singleShot(0, this, [this] {
        emit onAccountUserCardGot(name_, icon_);
        emit onAutoLoginFail();
    });
}

void VyAccount::logout() {
    emit logout_s();
    passToken_.clear();
    serviceToken_.clear();
    ssecurity_.clear();
    QTimer::singleShot(0, this, &VyAccount::onAccountLogout);
}

bool VyAccount::loadCachedAccount(const QJsonObject& record) {
    static const char* const keys[] = {"name", "uid", "pass_token", "user_icon"};
    for (const char* key : keys)
        if (!record.value(QLatin1String(key)).isString()) return false;
    name_ = record.value(QLatin1String("name")).toString();
    userId_ = record.value(QLatin1String("uid")).toString();
    passToken_ = record.value(QLatin1String("pass_token")).toString();
    icon_ = record.value(QLatin1String("user_icon")).toString();
    return true;
}

QJsonObject VyAccount::accountRecord() const {
    return QJsonObject{{QStringLiteral("name"), name_},
                       {QStringLiteral("uid"), userId_},
                       {QStringLiteral("pass_token"), passToken_},
                       {QStringLiteral("user_icon"), icon_}};
}
