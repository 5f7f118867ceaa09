/*
 * Shows a column of checkable, mutually exclusive buttons that filter cameras by room: three fixed
 * entries built once, then one per room of the account, each inserted above a trailing stretch.
 * Every click goes through choose, which picks the matching button, falls back to the all-rooms
 * entry when none matches, writes the choice to the user's stored settings and may emit
 * roomChosen. setRooms must run to give the bar its user id; until then choices are not stored.
 * Changes to names, language, font or style emit wantedWidthChanged so the owner can ask
 * wantedWidth again.
 */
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
    // The stretch stays last so the buttons gather at the top; addButton inserts each one just
    // before it.
    layout_->addStretch(1);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    // The fixed entries' object names double as icon names; a room whose id equals one of them is
    // skipped by addRoom, since findChild finds the fixed button.
    all_ = addButton(QStringLiteral("all_1"), QString(), QStringLiteral("all_1"));
    default_ = addButton(QStringLiteral("default_1"), QString(), QStringLiteral("default_1"));
    shared_ = addButton(QStringLiteral("share_1"), QString(), QStringLiteral("share_1"));
    connect(all_, &QPushButton::clicked, this, [this] { choose(RoomChoice::all(), true); });
    connect(default_, &QPushButton::clicked, this, [this] { choose(RoomChoice::defaultRoom(), true); });
    connect(shared_, &QPushButton::clicked, this, [this] { choose(RoomChoice::shared(), true); });
    // Checked before any rooms or stored choice exist, so the bar starts on all rooms.
    all_->setChecked(true);
    retranslate();
}

QString RoomListBar::iconPath(const QString& iconName) {
    // An icon name with no matching resource falls back to the default-room picture.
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
    // count() - 1 is the stretch's index, so each new button lands below the earlier ones but
    // above the stretch.
    layout_->insertWidget(layout_->count() - 1, b);
    return b;
}

void RoomListBar::setRooms(const QList<RoomInfo>& rooms, const QString& userId) {
    // Only the per-room buttons are deleted; the three fixed entries survive every call.
    for (QPushButton* b : roomButtons_) {
        group_->removeButton(b);
        delete b;
    }
    roomButtons_.clear();
    userId_ = userId;
    for (const RoomInfo& room : rooms) addRoom(room);
    // addRoom already emits once per added room; this emit also covers an empty room list.
    emit wantedWidthChanged();

    // A stored room that no longer exists falls back to all rooms (choose).
    choose(RoomChoice::fromStored(StoredSettings::kRoomType.value(userId_), StoredSettings::kRoomName.value(userId_)),
           false);
}

void RoomListBar::addRoom(const RoomInfo& room) {
    // Skips rooms without an id and ids already used as a direct child's object name, so a
    // repeated room adds no second button.
    if (room.id.isEmpty() || findChild<QPushButton*>(room.id, Qt::FindDirectChildrenOnly)) return;
    QPushButton* b = addButton(room.id, room.name, room.icon);
    roomButtons_ << b;
    // The id is captured by value, so the lambda does not depend on the RoomInfo outliving it.
    connect(b, &QPushButton::clicked, this, [this, id = room.id] { choose(RoomChoice::named(id), true); });
    emit wantedWidthChanged();
}

int RoomListBar::wantedWidth() const {
    // Measured with the style sheet's font and paddings.
    ensurePolished();
    int widest = 0;
    // Direct children only: the fixed entries and the room buttons, measured by their full names
    // even when shown elided.
    for (const MElidedButton* b : findChildren<MElidedButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        b->ensurePolished();
        widest = qMax(widest, b->fullTextWidth());
    }
    const QMargins m = layout_->contentsMargins();
    return m.left() + widest + m.right();
}

void RoomListBar::choose(const RoomChoice& choice, bool notify) {
    choice_ = choice;
    // Starts from the all-rooms button, which is also the one for the All kind.
    QPushButton* b = all_;
    switch (choice_.kind()) {
        case RoomChoice::Kind::Default: b = default_; break;
        case RoomChoice::Kind::Shared: b = shared_; break;
        // A named choice is found by the room id, the object name addRoom gave its button.
        case RoomChoice::Kind::Named: b = findChild<QPushButton*>(choice_.roomId(), Qt::FindDirectChildrenOnly); break;
        case RoomChoice::Kind::All: break;
    }
    // E.g. a stored room id with no button after setRooms: the choice itself becomes all rooms, so
    // what is stored and emitted matches the checked button.
    if (!b) {
        choice_ = RoomChoice::all();
        b = all_;
    }
    b->setChecked(true);
    // Without a user id nothing is written; the stored room name is kept as it was when the choice
    // is not a named room.
    if (!userId_.isEmpty()) {
        StoredSettings::kRoomType.setIfChanged(choice_.storedType(), userId_);
        if (choice_.kind() == RoomChoice::Kind::Named)
            StoredSettings::kRoomName.setIfChanged(choice_.roomId(), userId_);
    }
    // setRooms passes false, so restoring the stored choice is silent until emitCurrent.
    if (notify) emitCurrent();
}

void RoomListBar::emitCurrent() {
    emit roomChosen(choice_);
}

void RoomListBar::retranslate() {
    all_->setFullText(tr("All Rooms"));
    default_->setFullText(tr("Default Room"));
    shared_->setFullText(tr("Shared"));
    emit wantedWidthChanged();
}

void RoomListBar::changeEvent(QEvent* event) {
    // Names are set again before the base class sees the event; font and style changes alter the
    // measured text width, hence the signal after it.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) emit wantedWidthChanged();
}
