/*
 * Reads the style sheet resource once, on the first call; every later call returns that result, an
 * empty one included.
 */
#include "app/timeline/timeline_style.h"

#include <QFile>

QString TimelineStyle::sheet() {
    static const QString cached = [] {
        QFile css(QStringLiteral(":/res/css/timeline.css"));
        return css.open(QIODevice::ReadOnly) ? QString::fromUtf8(css.readAll()) : QString();
    }();
    return cached;
}
