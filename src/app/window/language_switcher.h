#pragma once

#include <QString>

class QTranslator;

// Switches the interface language while the program runs: the application
// translator loads the other language's file and is installed again, which
// sends every widget a language-change event; the choice is saved to the
// local configuration.
class LanguageSwitcher {
public:
    // The translator the start-up installed (may be null: then one is made).
    static void setAppTranslator(QTranslator* translator);
    static QTranslator* appTranslator();
    static QString fileFor(int language);
    // False when the language is already the current one or its file does
    // not load; the current translation then stays.
    static bool switchTo(int language);
};
