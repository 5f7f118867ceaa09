/*
 * Moves the process into a fresh temporary directory, with XDG data and config inside it, until
 * the object is destroyed.
 */
#include "support/temp_work_dir.h"

#include <QDir>
#include <QStandardPaths>

TempWorkDir::TempWorkDir() : previous_(QDir::currentPath()) {
    QDir::setCurrent(dir_.path());
    qputenv("XDG_DATA_HOME", dir_.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toLocal8Bit());
    QStandardPaths::setTestModeEnabled(false);
}

TempWorkDir::~TempWorkDir() {
    QDir::setCurrent(previous_);
}
