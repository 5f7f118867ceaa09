#pragma once

#include <QMetaType>
#include <QString>

// A language entry of the user menu.
struct Language {
    qint32 id = 0;  // 0 Chinese, 1 English
    QString name;
};
Q_DECLARE_METATYPE(Language)
