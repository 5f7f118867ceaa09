#pragma once

#include <QByteArrayList>
#include <QJsonDocument>
#include <QString>

class AppInfoStore;
class QApplication;
class QWidget;

namespace startup {

// Registers the records that travel through queued signals.
void registerMetaTypes();

// What the command line asks of the program instead of the window: the
// usage for --help or -h, the version for --version; empty when the client
// is to start. Looked at before the application object exists, so that it
// needs no display.
QString commandLineAnswer(const QByteArrayList& arguments);

// Which translation files the start-up installs.
struct TranslationChoice {
    QString appFile;      // empty: no application translator
    QString widgetsFile;  // empty: no widget-library translator
    bool unknownLocale = false;
};

// config: the local configuration document (null when absent);
// localeName: the system locale's name, such as "zh_CN".
TranslationChoice chooseTranslations(const QJsonDocument& config, const QString& localeName);

// Installs the translators chosen from "config.dll" and the system locale.
void installTranslations(QApplication& app);

// Appends ":/res/css/general.css" to the application's style sheet.
void applyStyleSheet(QApplication& app);

// The program's version, "3.2.1".
QString programVersion();

// The built-in guide manifest.
inline constexpr const char* kBuiltInGuide = ":/res/guide/guides.json";

// Shows the first-run guide over mainWindow once per version of the program:
// from a manifest placed at "<appDir>/guides.json" (deleted after it showed)
// or else the built-in one. The version that showed it is kept in the
// settings (group "guide", key "shown_version"): an installed program cannot
// delete files beside itself, and the guide must not show at every start. A
// manifest placed beside the program shows even for a version that showed
// one, as long as it can be deleted afterwards. True when a guide showed.
bool showGuideOnce(QWidget* mainWindow, const QString& appDir, AppInfoStore& settings, const QString& version);

// Ends the embedded browser when the sign-in page brought it up during the
// run ("begin cef shutdown", "end cef shutdown"); does nothing otherwise.
// Every browser view must already be gone.
void shutdownBrowser();

}  // namespace startup
