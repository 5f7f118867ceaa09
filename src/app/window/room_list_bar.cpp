#include "app/window/room_list_bar.h"

#include "controls/m_elided_button.h"
#include "utils/stored_settings.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QPushButton>
#include <QVBoxLayout>

RoomListBar::RoomListBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RoomListBar"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(8, 12, 8, 12);
    layout_->setSpacing(4);
    layout_->addStretch(1);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    all_ = addButton(QStringLiteral("all_1"), QString(), QStringLiteral("all_1"));
    default_ = addButton(QStringLiteral("default_1"), QString(), QStringLiteral("default_1"));
    shared_ = addButton(QStringLiteral("share_1"), QString(), QStringLiteral("share_1"));
    connect(all_, &QPushButton::clicked, this, [this] { choose(QStringLiteral("all"), QString(), true); });
    connect(default_, &QPushButton::clicked, this, [this] { choose(QStringLiteral("default"), QString(), true); });
    connect(shared_, &QPushButton::clicked, this, [this] { choose(QStringLiteral("shared"), QString(), true); });
    all_->setChecked(true);
    retranslate();
}

QString RoomListBar::iconPath(const QString& iconName) {
    const QString path = QStringLiteral(":/res/rooms/%1_normal.png").arg(iconName);
    return QFile::exists(path) ? path : QStringLiteral(":/res/rooms/default_1_normal.png");
}

MElidedButton* RoomListBar::addButton(const QString& objectName, const QString& text, const QString& iconName) {
    // Room names are the account's own and of any length; the bar is narrow:
    // they are cut with "…" and show whole in the tip, as plain text.
    auto* b = new MElidedButton(this);
    b->setFullText(text);
    b->setObjectName(objectName);
    b->setCheckable(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(QIcon(iconPath(iconName)));
    b->setIconSize(QSize(20, 20));
    b->setFixedHeight(32);
    group_->addButton(b);
    layout_->insertWidget(layout_->count() - 1, b);
    return b;
}

void RoomListBar::setRooms(const QList<RoomInfo>& rooms, const QString& userId) {
    for (QPushButton* b : roomButtons_) {
        group_->removeButton(b);
        delete b;
    }
    roomButtons_.clear();
    userId_ = userId;
    for (const RoomInfo& room : rooms) addRoom(room);

    const QString type = StoredSettings::kRoomType.value(userId_);
    const QString id = StoredSettings::kRoomName.value(userId_);
    // A stored room that no longer exists falls back to all rooms.
    if (type == QLatin1String("named") && !findChild<QPushButton*>(id, Qt::FindDirectChildrenOnly))
        choose(QStringLiteral("all"), QString(), false);
    else
        choose(type, id, false);
}

void RoomListBar::addRoom(const RoomInfo& room) {
    if (room.id.isEmpty() || findChild<QPushButton*>(room.id, Qt::FindDirectChildrenOnly)) return;
    QPushButton* b = addButton(room.id, room.name, room.icon);
    roomButtons_ << b;
    connect(b, &QPushButton::clicked, this, [this, id = room.id] { choose(QStringLiteral("named"), id, true); });
}

void RoomListBar::choose(const QString& type, const QString& roomId, bool notify) {
    type_ = type;
    roomId_ = type == QLatin1String("named") ? roomId : QString();
    QPushButton* b = all_;
    if (type_ == QLatin1String("default")) b = default_;
    if (type_ == QLatin1String("shared")) b = shared_;
    if (type_ == QLatin1String("named")) b = findChild<QPushButton*>(roomId_, Qt::FindDirectChildrenOnly);
    if (!b) {
        type_ = QStringLiteral("all");
        roomId_.clear();
        b = all_;
    }
    b->setChecked(true);
    if (!userId_.isEmpty()) {
        // Written only when it changed: every write saves the whole document.
        StoredSettings::kRoomType.setIfChanged(type_, userId_);
        if (type_ == QLatin1String("named")) StoredSettings::kRoomName.setIfChanged(roomId_, userId_);
    }
    if (notify) emitCurrent();
}

void RoomListBar::emitCurrent() {
    if (type_ == QLatin1String("default"))
        emit roomDefaultSelected();
    else if (type_ == QLatin1String("shared"))
        emit roomSharedSelected();
    else if (type_ == QLatin1String("named"))
        emit roomSelected(roomId_);
    else
        emit roomAllSelected();
}

void RoomListBar::retranslate() {
    all_->setFullText(tr("All Rooms"));
    default_->setFullText(tr("Default Room"));
    shared_->setFullText(tr("Shared"));
}

void RoomListBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
