#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Addresses that come from the network or from the settings file and are
// handed to the desktop's browser: the update download and the store page.
// Only https is taken: on a plain-http address anyone on the path could
// swap the installer or the page.
namespace WebAddress {

// The address, strictly parsed, when it is https with a host; an empty URL
// otherwise.
QUrl httpsOnly(const QString& text);

// The address as the user may read it in a prompt: fully percent-encoded,
// so it holds no character a label could take for markup. Empty when the
// address is not accepted.
QString displayText(const QString& text);

// Opens an accepted address in the desktop's browser; anything else is
// refused with a warning naming what it was ("download address", ...).
bool open(const QString& text, const char* what);

// Tests: what opens URLs.
void setOpenerForTest(std::function<bool(const QUrl&)> opener);

}  // namespace WebAddress
