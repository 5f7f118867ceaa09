#include "app/window/guide_window.h"

#include "app/window/guide_widget.h"
#include "utils/client_utility.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMouseEvent>

GuideWindow::GuideWindow(QWidget* parent) : QWidget(parent) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
}

GuideWindow::~GuideWindow() {
    qInfo("GuideWindow destoryed");
}

void GuideWindow::setCoveredWindow(QWidget* window) {
    covered_ = window;
    if (window) setGeometry(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
}

int GuideWindow::loadManifest(const QString& path) {
    const QJsonDocument doc = ClientUtility::readJsonFile(path);
    if (doc.isEmpty()) {
        qCritical("guide manifest is empty");
        close();
        return 0;
    }
    for (const QJsonValue& v : doc.object().value(QLatin1String("guides")).toArray()) {
        const QJsonObject g = v.toObject();
        GuideWidget::Bubble s;
        s.id = g.value(QLatin1String("id")).toInt();
        s.geometry = QRect(g.value(QLatin1String("x")).toInt(), g.value(QLatin1String("y")).toInt(),
                           g.value(QLatin1String("width")).toInt(), g.value(QLatin1String("height")).toInt());
        s.title = g.value(QLatin1String("title")).toString();
        s.titleStyle = g.value(QLatin1String("titleStyle")).toString();
        s.content = g.value(QLatin1String("content")).toString();
        s.contentStyle = g.value(QLatin1String("contentStyle")).toString();
        s.background = g.value(QLatin1String("background")).toString();
        s.placement = g.value(QLatin1String("placement")).toInt();
        s.placementTarget = g.value(QLatin1String("placementTarget")).toString();
        s.targetOffset = QPoint(g.value(QLatin1String("placementTargetOffsetX")).toInt(),
                                g.value(QLatin1String("placementTargetOffsetY")).toInt());
        s.closePolicy = g.value(QLatin1String("closePolicy")).toObject().value(QLatin1String("policy")).toInt();

        // Place the bubble beside its target when the main window has it;
        // otherwise at the manifest's own position.
        QRect where = s.geometry;
        if (covered_ && !s.placementTarget.isEmpty()) {
            if (auto* target = covered_->findChild<QWidget*>(s.placementTarget)) {
                const QPoint p = target->mapTo(covered_, QPoint(0, 0)) + s.targetOffset;
                where.moveTopLeft(p);
            }
        }
        auto* bubble = new GuideWidget(s, this);
        bubble->setGeometry(where);
        bubble->show();
        bubbles_.append(bubble);
    }
    if (bubbles_.isEmpty()) close();
    return bubbles_.size();
}

void GuideWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (!bubbles_.isEmpty()) {
        GuideWidget* top = bubbles_.takeLast();
        top->deleteLater();
    }
    if (bubbles_.isEmpty()) close();
}
