/*
 * Finds and opens libnesk.so and resolves its entry points by name into the public
 * function-pointer fields of one process-wide instance. path picks the file: the environment
 * variable first, then the installed private library directory, then the executable's directory.
 * load serialises on m_; once it has succeeded, later calls return at once, and after a failure
 * each call tries again.
 */
#include "nesk_loader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

NeskLoader& NeskLoader::instance() {
    static NeskLoader loader;
    return loader;
}

QString NeskLoader::path() const {
    const QByteArray overridePath = qgetenv(kPathVariable);
    if (!overridePath.isEmpty()) return QString::fromLocal8Bit(overridePath);
    // Installed, the library is a private one of the program's
    // (<prefix>/lib/ulocamera); in a build tree it lies beside the executable.
    const QDir appDir(QCoreApplication::applicationDirPath());
    const QString installed =
        QDir::cleanPath(appDir.filePath(QStringLiteral("../lib/ulocamera/") + QLatin1String(kFileName)));
    // Only the installed location is checked for existence; the fallback beside the executable is
    // returned even if absent, and load reports the failure.
    if (QFileInfo::exists(installed)) return installed;
    return appDir.filePath(QLatin1String(kFileName));
}

bool NeskLoader::load(QString* error) {
    std::lock_guard<std::mutex> lock(m_);
    // A failure is tried again on the next call: the file may arrive later.
    if (!ok_) {
        const QString file = path();
        void* handle =
            QFileInfo::exists(file) ? dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (!handle) {
            const char* why = dlerror();
            error_ = QStringLiteral("cannot load the NESK library %1: %2")
                         .arg(file, why ? QString::fromLocal8Bit(why) : QStringLiteral("no such file"));
        } else {
            struct Entry {
                const char* name;
                void** slot;
            };
            const Entry entries[] = {
                {NESK_ENTRY_INIT, reinterpret_cast<void**>(&init)},
                {NESK_ENTRY_CONNECT, reinterpret_cast<void**>(&connect)},
                {NESK_ENTRY_DISCONNECT, reinterpret_cast<void**>(&disconnect)},
                {NESK_ENTRY_SEND_COMMAND, reinterpret_cast<void**>(&sendCommand)},
                {NESK_ENTRY_RDT_WRITE, reinterpret_cast<void**>(&rdtWrite)},
                {NESK_ENTRY_RPC_RESULT, reinterpret_cast<void**>(&rpcResult)},
                {NESK_ENTRY_SET_DIRECTORY, reinterpret_cast<void**>(&setDirectory)},
                {NESK_ENTRY_SET_TIMEOUTS, reinterpret_cast<void**>(&setTimeouts)},
            };
            // Set first, then cleared at the first entry point that is not found.
            ok_ = true;
            for (const Entry& e : entries) {
                *e.slot = dlsym(handle, e.name);
                if (!*e.slot) {
                    error_ =
                        QStringLiteral("the NESK library %1 has no entry point %2").arg(file, QLatin1String(e.name));
                    ok_ = false;
                    break;
                }
            }
            // After a failure every pointer is reset, so callers never see some entries resolved;
            // the opened handle itself is not closed.
            if (!ok_) {
                init = nullptr;
                connect = nullptr;
                disconnect = nullptr;
                sendCommand = nullptr;
                rdtWrite = nullptr;
                rpcResult = nullptr;
                setDirectory = nullptr;
                setTimeouts = nullptr;
            }
        }
        // Logged at critical level on each failed attempt, not only the first.
        if (!ok_) qCritical("%s", qUtf8Printable(error_));
    }
    if (!ok_ && error) *error = error_;
    return ok_;
}
