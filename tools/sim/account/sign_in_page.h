#pragma once

#include "sim/http/http_codec.h"

#include <QByteArray>
#include <QString>

namespace sim {

// The HTML of the account service's pages. The sign-in form posts to
// "/pass/serviceLoginAuth" and carries the page's query as hidden inputs;
// "#error" is empty or holds why the last attempt failed.
namespace SignInPage {

QByteArray render(const QueryItems& hidden, const QString& user, const QString& error);
// The page behind "/pass/auth/security/home" after a sign-in.
QByteArray securityHome(const QString& nickname);
// Text safe inside an element or a double-quoted attribute.
QString escape(const QString& text);

}  // namespace SignInPage
}  // namespace sim
