#include "app/window/version_updater.h"

#include "utils/app_info_store.h"
#include "utils/client_utility.h"
#include "utils/structured_log.h"

#include <QCoreApplication>
#include <QDateTime>

VersionUpdater::VersionUpdater(QObject* parent) : QObject(parent) {}

void VersionUpdater::loadAndCheck() {
    local_ = ClientUtility::fileVersion(QCoreApplication::applicationFilePath());
    if (local_.isNull()) local_ = QVersionNumber(ULO_VERSION_MAJOR, ULO_VERSION_MINOR, ULO_VERSION_PATCH);

    AppInfoStore& s = AppInfoStore::instance();
    const QString group = QStringLiteral("updater");
    net_ = QVersionNumber::fromString(s.value(group, QStringLiteral("version")).toString());
    url_ = s.value(group, QStringLiteral("url")).toString();
    const int policy = s.value(group, QStringLiteral("update_policy")).toInt(PromptInMenu);
    if (policy < NoPrompt || policy > PromptAtStart) {
        qWarning("invalid update_policy value:%d", policy);
        policy_ = PromptInMenu;
    } else {
        policy_ = PromptPolicy(policy);
    }

    const QDateTime last = QDateTime::fromString(s.value(group, QStringLiteral("check_time")).toString(), Qt::ISODate);
    const int days = s.value(QStringLiteral("settings"), QStringLiteral("update_days")).toInt(1);
    if (!last.isValid()) {
        ULO_LOG_INFO("first time to check version.");
    } else if (last.daysTo(QDateTime::currentDateTime()) >= days) {
        ULO_LOG_INFO(last.daysTo(QDateTime::currentDateTime()) << " days passed, and check version.");
    } else if (net_.isNull()) {
        ULO_LOG_INFO(" version still not got, and check again.");
    } else if (url_.isEmpty()) {
        ULO_LOG_INFO("version url is empty, and check again.");
    } else {
        return;
    }
    // No update service is asked in this build: the check finds nothing newer.
}

void VersionUpdater::onNetVersionGot(QVersionNumber version, VersionUpdater::PromptPolicy policy) {
    net_ = version;
    policy_ = policy;
    emit netVersionGot(version, policy);
}
