#include "app/window/guide_widget.h"

#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

GuideWidget::GuideWidget(const Bubble& bubble, QWidget* parent) : QFrame(parent), bubble_(bubble) {
    setObjectName(QStringLiteral("GuideWidget"));
    QFile css(QStringLiteral(":/res/css/GuideWidget.css"));
    if (css.open(QIODevice::ReadOnly)) setStyleSheet(QString::fromUtf8(css.readAll()));
    // "r,g,b" from the manifest; the bubble is painted in it below.
    const QStringList rgb = bubble.background.split(QLatin1Char(','));
    if (rgb.size() == 3) colour_ = QColor(rgb[0].trimmed().toInt(), rgb[1].trimmed().toInt(), rgb[2].trimmed().toInt());
    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel(bubble.title, this);
    title_->setObjectName(QStringLiteral("QLabelTitle"));
    title_->setStyleSheet(bubble.titleStyle);
    content_ = new QLabel(bubble.content, this);
    content_->setObjectName(QStringLiteral("QLabelContent"));
    content_->setStyleSheet(bubble.contentStyle);
    content_->setWordWrap(true);
    layout->addWidget(title_);
    layout->addWidget(content_);
}

void GuideWidget::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour_);
    // As a window its mask gives the rounded shape: the edge is painted whole,
    // without a seam of the unpainted window around it.
    if (isWindow())
        p.fillRect(rect(), colour_);
    else
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.end();
    QFrame::paintEvent(event);
}

void GuideWidget::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (!isWindow()) return;
    // The corners outside the rounded shape are not part of the window.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void GuideWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isWindow()) {
        emit clicked();
        return;
    }
    QFrame::mousePressEvent(event);
}
