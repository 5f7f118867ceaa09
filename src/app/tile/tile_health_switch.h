#pragma once

#include <QObject>

// The one switch of every tile's health overlay, remembered in the settings
// (StoredSettings::kHealthOverlay). GUI thread only.
class TileHealthSwitch : public QObject {
    Q_OBJECT
public:
    static TileHealthSwitch& instance();

    bool isOn() const;

public slots:
    // Stores the choice and tells every overlay.
    void setOn(bool on);
    void toggle() { setOn(!isOn()); }

signals:
    void switched(bool on);

private:
    TileHealthSwitch() = default;
};
