#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

#include <functional>

#include "app/window/update_reply.h"

class QNetworkAccessManager;
class QNetworkReply;

// Asks the update service for the newest version, keeps what it answered in
// the settings (group "updater") and tells the main window whether and how
// to offer it. The request runs in the background; the window decides at
// start from what an earlier run stored.
class VersionUpdater : public QObject {
    Q_OBJECT
public:
    // How insistently a newer version is offered.
    enum PromptPolicy {
        NoPrompt = UpdateReply::kNoPrompt,            // never offered
        PromptInMenu = UpdateReply::kPromptInMenu,    // offered when the user checks from the menu
        PromptAtStart = UpdateReply::kPromptAtStart,  // offered at every start until taken
    };
    Q_ENUM(PromptPolicy)

    static constexpr const char* kPath = "/updates/vy-updateV6.php";
    static constexpr const char* kQuery = "v=0.0.1&c=4.0&d=ReVovova&b=X";

    explicit VersionUpdater(QObject* parent = nullptr);
    ~VersionUpdater() override;

    // Reads the settings and, when they say so, asks the network.
    void loadAndCheck();
    // Asks the network now (the menu's about entry); checkFinished follows.
    void checkNow();

    QVersionNumber localVersion() const { return localVersion_; }
    QVersionNumber netVersion() const { return netVersion_; }
    PromptPolicy promptPolicy() const { return policy_; }
    QString downloadUrl() const { return url_; }
    bool hasNewerVersion() const;
    // Only with an address the prompt's OK can open.
    bool shouldPromptAtStart() const {
        return hasNewerVersion() && policy_ == PromptAtStart && !downloadHostText().isEmpty();
    }
    // The prompt texts, translated.
    QString newerVersionText() const;
    QString latestVersionText() const;
    static QString promptTitle();

    // Opens the download address in the desktop's browser, but only an https
    // address with a plain host name (see WebAddress): it comes from the
    // network or the settings file, and on plain http anyone on the path
    // could swap the installer. False when refused.
    bool openDownloadUrl() const;
    // The host the download comes from, for the prompt: the one the browser
    // contacts, on its own, in lower-case ASCII; empty when openDownloadUrl()
    // would refuse the address.
    QString downloadHostText() const;

    // Whether the settings ask for a request now (writes the reason to the log).
    bool needsCheck() const;
    // "1.2.3.4" -> 1.2.3
    static QVersionNumber cutToThree(const QString& text) { return UpdateReply::cutToThree(text); }
    // The policy of a reply: its "LatestVersion"."policy" when it carries a
    // valid one; otherwise a newer major or minor version is offered at start
    // and a newer patch only on a manual check.
    static PromptPolicy policyOf(const QJsonObject& latest, const QVersionNumber& version,
                                 const QVersionNumber& local) {
        return PromptPolicy(UpdateReply::policyOf(latest, version, local));
    }

    // Tests: the clock, the running version, what opens URLs, the watchdog.
    static void setClockForTest(std::function<QDateTime()> clock);
    static void setUrlOpenerForTest(std::function<bool(const QUrl&)> opener);
    void setLocalVersionForTest(const QVersionNumber& version) { localVersion_ = version; }
    static void setTimeoutForTest(int ms);
    int requestsMade() const { return requests_; }

signals:
    // A check answered (ok) or failed.
    void checkFinished(bool ok);

public slots:
    void onNetVersionGot(QVersionNumber version, VersionUpdater::PromptPolicy policy);

private slots:
    void onCheckVersionFinished();

private:
    // Starts a request; false when there is no update host to ask.
    bool request();
    void loadSettings();

    QNetworkAccessManager* manager_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    QVersionNumber localVersion_;
    QVersionNumber netVersion_;
    PromptPolicy policy_ = PromptInMenu;
    QString url_;
    QDateTime checkTime_;
    int updateDays_ = 1;
    int requests_ = 0;
};
