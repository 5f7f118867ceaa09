#pragma once

#include <QString>

// Where the program finds the files it ships with. Installed under a prefix,
// the executables are in <prefix>/bin, the data files in
// <prefix>/share/ulocamera and the private libraries in <prefix>/lib/ulocamera;
// in a build tree (or an unpacked archive) they all lie beside the
// executable. The installed place is looked at first.
namespace InstallLayout {

// appDir empty: the running executable's directory.
// "<appDir>/../share/ulocamera/<relative>" when that file exists, else
// "<appDir>/<relative>" (which may not exist either).
QString dataFile(const QString& relative, const QString& appDir = QString());

// "<appDir>/../lib/ulocamera/<name>" when that file exists, else
// "<appDir>/<name>".
QString libraryFile(const QString& name, const QString& appDir = QString());

}  // namespace InstallLayout
