#pragma once

#include "camera/cloud/room_info.h"

#include <QList>
#include <QWidget>

class MElidedButton;
class QButtonGroup;
class QPushButton;
class QVBoxLayout;

// The room filter on the camera page's left bar: All Rooms, Default Room,
// Shared, then one button per room of the account. The choice is kept per
// user in the settings ("user_<id>": "room_type", "room_name").
class RoomListBar : public QWidget {
    Q_OBJECT
public:
    explicit RoomListBar(QWidget* parent = nullptr);

    // Builds the room buttons for a user and selects the stored choice
    // (without emitting; see emitCurrent).
    void setRooms(const QList<RoomInfo>& rooms, const QString& userId);
    void addRoom(const RoomInfo& room);
    // Emits the signal of the selected entry.
    void emitCurrent();

    QString roomType() const { return type_; }
    QString roomId() const { return roomId_; }

    static QString iconPath(const QString& iconName);

signals:
    void roomAllSelected();
    void roomSelected(QString room_id);
    void roomDefaultSelected();
    void roomSharedSelected();

protected:
    void changeEvent(QEvent* event) override;

private:
    MElidedButton* addButton(const QString& objectName, const QString& text, const QString& iconName);
    void choose(const QString& type, const QString& roomId, bool notify);
    void retranslate();

    QVBoxLayout* layout_ = nullptr;
    QButtonGroup* group_ = nullptr;
    MElidedButton* all_ = nullptr;
    MElidedButton* default_ = nullptr;
    MElidedButton* shared_ = nullptr;
    QList<QPushButton*> roomButtons_;
    QString userId_;
    QString type_ = QStringLiteral("all");
    QString roomId_;
};
