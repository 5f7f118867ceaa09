/*
 * Shows a camera's name and its online or offline text, and re-reads both from the client when its
 * name or online state changes or the language changes. Full screen is only a flag here: double
 * click, F11 and Escape flip it and announce the change through signals. Wheel events are
 * forwarded to listeners.
 */
#include "app/tile/revovova_widget.h"

#include "camera/session/revovova_client.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWheelEvent>

ReVovovaWidget::ReVovovaWidget(ReVovovaClient* client, QWidget* parent) : QWidget(parent), client_(client) {
    // The style sheet selects this widget by this object name. WA_StyledBackground is needed for a
    // plain QWidget to paint the black background and border.
    setObjectName(QStringLiteral("QWidgetRoot"));
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::ClickFocus);
    setStyleSheet(
        QStringLiteral("QWidget#QWidgetRoot { background: #000000; border: 1px solid #2E3440; }"
                       "QLabel#name_label_ { color: #E6E9EF; font-size: 13px; background: #1C2027;"
                       " padding: 0 8px; }"
                       "QLabel#state_label_ { color: #9AA3B2; font-size: 12px; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    name_label_ = new QLabel(this);
    name_label_->setObjectName(QStringLiteral("name_label_"));
    name_label_->setFixedHeight(30);
    state_label_ = new QLabel(this);
    state_label_->setObjectName(QStringLiteral("state_label_"));
    state_label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(name_label_);
    layout->addWidget(state_label_, 1);
    // Without a client, nothing is connected and refresh returns early, so both labels stay empty.
    if (client) {
        connect(client, &ReVovovaClient::onlineStateChanged, this, &ReVovovaWidget::refresh);
        connect(client, &ReVovovaClient::nameChanged, this, &ReVovovaWidget::refresh);
    }
    refresh();
}

void ReVovovaWidget::refresh() {
    if (!client_) return;
    name_label_->setText(client_->name());
    state_label_->setText(client_->isOnline() ? tr("online") : tr("offline"));
}

void ReVovovaWidget::slotGetCurrentVideoFrame(ULOVideoFrame* vf) {
    Q_UNUSED(vf);
}

void ReVovovaWidget::toggleFullscreen() {
    // The widget does not change its own window state; whoever receives the signal does.
    fullscreen_ = !fullscreen_;
    if (fullscreen_)
        emit enterFullscreen();
    else
        emit leaveFullscreen();
}

void ReVovovaWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    toggleFullscreen();
    event->accept();
}

void ReVovovaWidget::keyReleaseEvent(QKeyEvent* event) {
    // Escape toggles only while in full screen; every other key goes to the base class.
    if (event->key() == Qt::Key_F11 || (event->key() == Qt::Key_Escape && fullscreen_)) {
        toggleFullscreen();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void ReVovovaWidget::wheelEvent(QWheelEvent* event) {
    // The event is accepted after the emit, so it does not also propagate to the parent.
    emit signalWheelEvent(event);
    event->accept();
}

void ReVovovaWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) refresh();
    QWidget::changeEvent(event);
}
