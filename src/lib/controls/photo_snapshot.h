#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;

// A short-lived preview of a saved screenshot with the place it was saved to.
// Deletes itself when it closes.
class PhotoSnapshot : public QWidget {
    Q_OBJECT
public:
    PhotoSnapshot(const QPixmap& pixmap, const QString& text, QWidget* anchor, QWidget* parent);

    void show();
};
