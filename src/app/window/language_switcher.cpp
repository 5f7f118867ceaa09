/*
 * Swaps the translation at run time through one shared translator held in a guarded pointer.
 * Start-up may hand that translator over. switchTo reloads it with the chosen file, installs it
 * again and saves the choice.
 */
#include "app/window/language_switcher.h"

#include "utils/client_config.h"
#include "utils/structured_log.h"

#include <QApplication>
#include <QPointer>
#include <QTranslator>

namespace {
QPointer<QTranslator> g_translator;
}

void LanguageSwitcher::setAppTranslator(QTranslator* translator) {
    g_translator = translator;
}

QTranslator* LanguageSwitcher::appTranslator() {
    return g_translator;
}

QString LanguageSwitcher::fileFor(int language) {
    // 0 picks the zh_CN file; any other value picks the en_AM file.
    return language == 0 ? QStringLiteral(":/res/lang/vcam_zh_CN.qm") : QStringLiteral(":/res/lang/vcam_en_AM.qm");
}

bool LanguageSwitcher::switchTo(int language) {
    ClientSettings& settings = ClientConfig::instance().settings();
    if (settings.language == language) return false;
    // Made here, owned by the application, when start-up gave none or the given one has been
    // destroyed.
    if (!g_translator) g_translator = new QTranslator(qApp);
    QApplication::removeTranslator(g_translator);
    if (!g_translator->load(fileFor(language))) {
        ULO_LOG_WARN("cannot load translation " << fileFor(language));
        return false;
    }
    QApplication::installTranslator(g_translator);
    settings.language = language;
    ClientConfig::instance().saveConfig();
    ULO_LOG_INFO("language switched to " << language);
    return true;
}
