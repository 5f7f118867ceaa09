#include "utils/vy_stat.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_versionMutex;
QString g_version;
}  // namespace

void VyStat::setVersion(const QString& version) {
    QMutexLocker lock(&g_versionMutex);
    g_version = version;
}

QString VyStat::version() {
    QMutexLocker lock(&g_versionMutex);
    return g_version;
}

// The upload itself arrives with the statistics endpoint; until then events
// are accepted and dropped.
void VyStat::reportAction(const QString& key) { Q_UNUSED(key); }

void VyStat::reportError(const QString& key, int value) {
    Q_UNUSED(key);
    Q_UNUSED(value);
}
