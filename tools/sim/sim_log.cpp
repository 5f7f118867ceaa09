/*
 * Writes one line to stderr with a millisecond time stamp and flushes at once, so each line
 * appears even if the process ends abruptly.
 */
#include "sim/sim_log.h"

#include <QDateTime>

#include <cstdio>

namespace sim {

void logLine(const QString& text) {
    const QByteArray line = QStringLiteral("ulocamera-sim %1 %2\n")
                                .arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")), text)
                                .toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

}  // namespace sim
