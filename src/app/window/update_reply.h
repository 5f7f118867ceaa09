#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVersionNumber>

// The update service's answer: the newest version, where to download it and
// how insistently to offer it. Only Qt Core, so the parser can be driven on
// its own with any bytes.
struct UpdateReply {
    // How insistently a newer version is offered (VersionUpdater::PromptPolicy).
    static constexpr int kNoPrompt = 0;
    static constexpr int kPromptInMenu = 1;
    static constexpr int kPromptAtStart = 2;

    QVersionNumber version;
    QString url;  // the first mirror followed by the file name
    int policy = kPromptInMenu;

    // Reads a reply body; false, and *out untouched, when it carries no
    // version or no download address. local decides the policy when the
    // reply gives none.
    static bool parse(const QByteArray& body, const QVersionNumber& local, UpdateReply* out);
    // "1.2.3.4" -> 1.2.3
    static QVersionNumber cutToThree(const QString& text);
    // The reply's "LatestVersion"."policy" when it carries a valid one;
    // otherwise a newer major or minor version is offered at start and a
    // newer patch only on a manual check.
    static int policyOf(const QJsonObject& latest, const QVersionNumber& version, const QVersionNumber& local);
};
