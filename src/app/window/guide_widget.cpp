#include "app/window/guide_widget.h"

#include <QFile>
#include <QLabel>
#include <QPainter>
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
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.end();
    QFrame::paintEvent(event);
}
