#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Addresses that come from the network or from the settings file and are
// handed to the desktop's browser: the update download and the store page.
// Only https is taken: on a plain-http address anyone on the path could
// swap the installer or the page. And only an address whose host the user
// can read for what it is: no user info ("https://good.test@evil.test/"
// goes to evil.test), no IP literal, no port but https's own, and a host of
// plain ASCII DNS labels, so that no look-alike letter (a non-ASCII host,
// or its "xn--" form) can pass for the update host.
namespace WebAddress {

// The address, strictly parsed, when it is accepted; an empty URL otherwise.
QUrl httpsOnly(const QString& text);

// Whether host (as written, before any decoding) is a plain DNS name: two
// or more labels of ASCII letters, digits and inner hyphens, none an
// "xn--" label, and a last label that is not all digits.
bool isPlainHostName(const QString& host);

// The host of an accepted address, in lower case, as the prompt shows it:
// the one the browser will contact. Empty when the address is not accepted.
QString hostText(const QString& text);

// Opens an accepted address in the desktop's browser; anything else is
// refused with a warning naming what it was ("download address", ...).
bool open(const QString& text, const char* what);

// Tests: what opens URLs.
void setOpenerForTest(std::function<bool(const QUrl&)> opener);

}  // namespace WebAddress
