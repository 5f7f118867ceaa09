#pragma once

#include <QHash>
#include <QString>
#include <QVector>

// The names under which the cameras of an account are shared: a stable ASCII
// slug of each camera's name (lower case letters, digits and dashes), unique
// within the account.
class ShareSlug {
public:
    struct Camera {
        QString deviceId;
        QString name;
    };

    // The slug of one name: accents are taken off, other characters that are
    // not ASCII letters or digits fall away, runs of anything else become one
    // dash. Empty when nothing is left (a name in Chinese, say).
    static QString of(const QString& name);

    // Device id -> slug for every camera. A camera whose name leaves nothing
    // gets its device id's slug; a second camera of the same slug gets "-2",
    // a third "-3", given out by device id so that the order the cameras come
    // in changes nothing. "did" is kept for the paths by device id.
    static QHash<QString, QString> forCameras(QVector<Camera> cameras);
};
