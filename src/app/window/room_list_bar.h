#pragma once

#include "camera/cloud/room_info.h"
#include "camera/session/room_choice.h"

#include <QList>
#include <QWidget>

class MElidedButton;
class QButtonGroup;
class QPushButton;
class QVBoxLayout;

// The room filter on the camera page's left bar: All Rooms, Default Room,
// Shared, then one button per room of the account. The choice is kept per
// user in the settings; which cameras it selects is RoomChoice's.
class RoomListBar : public QWidget {
    Q_OBJECT
public:
    explicit RoomListBar(QWidget* parent = nullptr);

    // Builds the room buttons for a user and selects the stored choice
    // (without emitting; see emitCurrent).
    void setRooms(const QList<RoomInfo>& rooms, const QString& userId);
    void addRoom(const RoomInfo& room);
    // Emits the selected choice.
    void emitCurrent();

    RoomChoice choice() const { return choice_; }
    // The width that shows every button's name whole; the bar is given what
    // it can of it (wantedWidthChanged says when it changes).
    int wantedWidth() const;

    static QString iconPath(const QString& iconName);

signals:
    void roomChosen(const RoomChoice& choice);
    // The names, their language or their font changed.
    void wantedWidthChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    MElidedButton* addButton(const QString& objectName, const QString& text, const QString& iconName);
    void choose(const RoomChoice& choice, bool notify);
    void retranslate();

    QVBoxLayout* layout_ = nullptr;
    QButtonGroup* group_ = nullptr;
    MElidedButton* all_ = nullptr;
    MElidedButton* default_ = nullptr;
    MElidedButton* shared_ = nullptr;
    QList<QPushButton*> roomButtons_;
    QString userId_;
    RoomChoice choice_;
};
