#include "controls/photo_snapshot.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

PhotoSnapshot::PhotoSnapshot(const QPixmap& pixmap, const QString& text, QWidget* anchor, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
    Q_UNUSED(anchor);
    setObjectName(QStringLiteral("PhotoSnapshot"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setPixmap(pixmap.scaled(240, 135, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    layout->addWidget(picture);
    layout->addWidget(label);
}

void PhotoSnapshot::show() {
    QWidget::show();
    QTimer::singleShot(3000, this, &QWidget::close);
}
