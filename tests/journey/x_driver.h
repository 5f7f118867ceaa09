#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

// Drives one program's top-level window on the test's X display the way a
// person does: pointer moves, clicks, the wheel and the keyboard go in as
// input events (xdotool over XTEST), and what the window shows comes back as
// screenshots of the display. Positions are in the window's coordinates.
class XDriver {
public:
    // Waits this long for a condition unless told otherwise.
    static constexpr int kDefaultWaitMs = 20000;

    // Whether xdotool is installed.
    static bool available();

    // Finds the largest visible window of the process; false when none
    // shows within ms.
    bool attach(qint64 pid, int ms = kDefaultWaitMs);
    // The window's place on the display, read again (it may have moved or
    // changed size, as in full screen).
    bool refreshGeometry();
    QRect geometry() const { return geometry_; }
    QSize size() const { return geometry_.size(); }

    void move(QPoint at);
    void click(QPoint at);
    void doubleClick(QPoint at);
    // Presses at one place, drags to another and releases.
    void drag(QPoint from, QPoint to);
    // Wheel clicks at a place: positive away from the user (up), negative
    // toward the user (down). modifier: an xdotool key name held meanwhile
    // ("ctrl"), or empty.
    void wheel(QPoint at, int clicks, const QString& modifier = QString());
    // Types text into whatever has the keyboard focus.
    void type(const QString& text);
    // xdotool key names, one after the other when separated by spaces:
    // "Return", "Tab", "Down Down Right", "ctrl+a".
    void key(const QString& names);

    // The window as it is on screen now (or a part of it).
    QImage grab() const;
    QImage grab(const QRect& region) const;

    // Polls fn (given a fresh screenshot each time) until it holds or ms
    // have passed; the event loop of the test keeps running meanwhile. fn is
    // not called again once it held.
    bool waitUntil(const std::function<bool(const QImage&)>& fn, int ms = kDefaultWaitMs) const;

    // The last error of an xdotool call, for the failure message.
    QString lastError() const { return lastError_; }

private:
    bool run(const QStringList& args, QString* out = nullptr);
    QPoint global(QPoint at) const { return geometry_.topLeft() + at; }

    quint64 window_ = 0;
    QRect geometry_;
    QString lastError_;
};
