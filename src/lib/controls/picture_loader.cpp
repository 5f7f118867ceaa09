/*
 * Loads a resource picture at the screen's density, trying the "@2x" file first when the ratio is
 * above 1, and can wrap the result in a centred label. The one-argument load uses ratio 1 when no
 * application object exists.
 */
#include "controls/picture_loader.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>

QPixmap PictureLoader::load(const QString& path) {
    return load(path, qApp ? qApp->devicePixelRatio() : 1.0);
}

QPixmap PictureLoader::load(const QString& path, qreal device_pixel_ratio) {
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (device_pixel_ratio > 1.0 && dot > path.lastIndexOf(QLatin1Char('/'))) {
        const QString dense = path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
        if (QFile::exists(dense)) {
            QPixmap pm(dense);
            if (!pm.isNull()) {
                pm.setDevicePixelRatio(2.0);
                return pm;
            }
        }
    }
    return QPixmap(path);
}

QLabel* PictureLoader::label(const QString& path, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setAlignment(Qt::AlignCenter);
    const QPixmap pm = load(path);
    if (!pm.isNull()) l->setPixmap(pm);
    return l;
}
