#pragma once

#include <QByteArrayList>
#include <QJsonDocument>
#include <QString>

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

// Shows the first-run guide from "<appDir>/guides.json" over mainWindow, then
// deletes the manifest so that it shows once.
void showGuideIfPresent(QWidget* mainWindow, const QString& appDir);

// Ends the embedded browser when the sign-in page brought it up during the
// run ("begin cef shutdown", "end cef shutdown"); does nothing otherwise.
// Every browser view must already be gone.
void shutdownBrowser();

}  // namespace startup
