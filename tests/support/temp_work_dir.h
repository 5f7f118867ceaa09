#pragma once

#include <QString>
#include <QTemporaryDir>

// Runs a test in a fresh temporary working directory, with the per-user data
// locations (XDG_DATA_HOME, XDG_CONFIG_HOME) pointed inside it; restores the
// previous directory on destruction.
class TempWorkDir {
public:
    TempWorkDir();
    ~TempWorkDir();
    TempWorkDir(const TempWorkDir&) = delete;
    TempWorkDir& operator=(const TempWorkDir&) = delete;

    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QString previous_;
};
