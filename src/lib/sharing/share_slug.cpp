#include "sharing/share_slug.h"

#include <QSet>

#include <algorithm>

QString ShareSlug::of(const QString& name) {
    // NFKD splits a letter from its accents (and full-width forms into plain
    // ones); what is not ASCII afterwards is dropped.
    const QString plain = name.normalized(QString::NormalizationForm_KD);
    QString slug;
    bool dash = false;
    for (const QChar c : plain) {
        const ushort u = c.unicode();
        if (u >= 0x80) {
            if (c.isLetterOrNumber()) dash = !slug.isEmpty();
            continue;  // combining marks and other scripts
        }
        const char a = char(u);
        if ((a >= 'a' && a <= 'z') || (a >= '0' && a <= '9') || (a >= 'A' && a <= 'Z')) {
            if (dash) slug += QLatin1Char('-');
            dash = false;
            slug += QLatin1Char(a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a);
        } else {
            dash = !slug.isEmpty();
        }
    }
    return slug;
}

QHash<QString, QString> ShareSlug::forCameras(QVector<Camera> cameras) {
    std::sort(cameras.begin(), cameras.end(), [](const Camera& a, const Camera& b) { return a.deviceId < b.deviceId; });
    QSet<QString> taken{QStringLiteral("did")};
    // A name's own slug comes before any "-2" given to another camera, so
    // that "Garden 2" keeps "garden-2" whatever the other cameras are called.
    QHash<QString, QString> base;
    for (const Camera& c : cameras) {
        QString slug = of(c.name);
        if (slug.isEmpty()) slug = of(c.deviceId);
        if (slug.isEmpty()) slug = QStringLiteral("camera");
        base.insert(c.deviceId, slug);
    }
    QHash<QString, QString> result;
    QSet<QString> wanted;
    for (const Camera& c : cameras) {
        const QString& slug = base.value(c.deviceId);
        if (wanted.contains(slug) || taken.contains(slug)) continue;
        wanted.insert(slug);
        taken.insert(slug);
        result.insert(c.deviceId, slug);
    }
    for (const Camera& c : cameras) {
        if (result.contains(c.deviceId)) continue;
        const QString& slug = base.value(c.deviceId);
        QString candidate;
        for (int n = 2;; ++n) {
            candidate = slug + QLatin1Char('-') + QString::number(n);
            if (!taken.contains(candidate)) break;
        }
        taken.insert(candidate);
        result.insert(c.deviceId, candidate);
    }
    return result;
}
