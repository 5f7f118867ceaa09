#pragma once

#include <QObject>
#include <QString>
#include <QVersionNumber>

// The version check. It reads the last check from the settings (group
// "updater") and reports the newest version known; this build asks no update
// service, so the newest version is the stored one, never a fresh one.
class VersionUpdater : public QObject {
    Q_OBJECT
public:
    enum PromptPolicy { NoPrompt = 0, PromptInMenu = 1, PromptAtStart = 2 };
    Q_ENUM(PromptPolicy)

    explicit VersionUpdater(QObject* parent = nullptr);

    // Reads the settings and decides whether to check.
    void loadAndCheck();

    QVersionNumber localVersion() const { return local_; }
    QVersionNumber netVersion() const { return net_; }
    PromptPolicy promptPolicy() const { return policy_; }
    QString downloadUrl() const { return url_; }
    bool hasNewerVersion() const { return !net_.isNull() && net_ > local_; }

signals:
    void netVersionGot(QVersionNumber version, VersionUpdater::PromptPolicy policy);

public slots:
    void onNetVersionGot(QVersionNumber version, VersionUpdater::PromptPolicy policy);

private:
    QVersionNumber local_;
    QVersionNumber net_;
    PromptPolicy policy_ = PromptInMenu;
    QString url_;
};
