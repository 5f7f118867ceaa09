#pragma once

#include <QString>

// Reports user actions and errors to the statistics service: one event per
// call, fire-and-forget, from the GUI thread. Nothing is queued or retried.
class VyStat {
public:
    // The running version's text, set once by the main window at start.
    static void setVersion(const QString& version);
    static QString version();

    static void reportAction(const QString& key);
    static void reportError(const QString& key, int value);
};
