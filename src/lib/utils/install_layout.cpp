/*
 * Resolves a shipped file to its installed place under the prefix when that file exists, else to
 * the executable's directory.
 */
#include "utils/install_layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace InstallLayout {
namespace {

QString firstOf(const QString& appDir, const QString& installed, const QString& relative) {
    const QDir dir(appDir.isEmpty() ? QCoreApplication::applicationDirPath() : appDir);
    // cleanPath folds the "..": appDir /usr/bin and relative a.json give
    // /usr/share/ulocamera/a.json.
    const QString underPrefix = QDir::cleanPath(dir.filePath(installed + relative));
    if (QFileInfo::exists(underPrefix)) return underPrefix;
    return QDir::cleanPath(dir.filePath(relative));
}

}  // namespace

QString dataFile(const QString& relative, const QString& appDir) {
    return firstOf(appDir, QStringLiteral("../share/ulocamera/"), relative);
}

QString libraryFile(const QString& name, const QString& appDir) {
    return firstOf(appDir, QStringLiteral("../lib/ulocamera/"), name);
}

}  // namespace InstallLayout
