#include "app/window/guide_window.h"

#include "app/window/guide_manifest.h"
#include "app/window/guide_widget.h"
#include "utils/client_utility.h"

#include <QCoreApplication>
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
    QList<GuideRecord> records;
    if (!GuideManifest::parse(ClientUtility::readFileBytes(path), &records)) {
        qCritical("guide manifest is empty");
        close();
        return 0;
    }
    for (const GuideRecord& s : records) {
        // Place the bubble beside its target when the main window has it;
        // otherwise at the manifest's own position.
        QRect where = s.geometry;
        if (covered_ && !s.placementTarget.isEmpty()) {
            if (auto* target = covered_->findChild<QWidget*>(s.placementTarget)) {
                const QPoint p = target->mapTo(covered_, QPoint(0, 0)) + s.targetOffset;
                where.moveTopLeft(p);
            }
        }
        // The built-in manifest names its texts by translation key; a
        // manifest without translations shows its text as it is.
        GuideRecord shown = s;
        shown.title = QCoreApplication::translate("GuideManifest", s.title.toUtf8().constData());
        shown.content = QCoreApplication::translate("GuideManifest", s.content.toUtf8().constData());
        auto* bubble = new GuideWidget(shown, this);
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
