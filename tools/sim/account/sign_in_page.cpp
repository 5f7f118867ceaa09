#include "sim/account/sign_in_page.h"

namespace sim {
namespace SignInPage {

QString escape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
            case '&': out += QLatin1String("&amp;"); break;
            case '<': out += QLatin1String("&lt;"); break;
            case '>': out += QLatin1String("&gt;"); break;
            case '"': out += QLatin1String("&quot;"); break;
            case '\'': out += QLatin1String("&#39;"); break;
            default: out += c;
        }
    }
    return out;
}

QByteArray render(const QueryItems& hidden, const QString& user, const QString& error) {
    QString inputs;
    for (const auto& item : hidden) {
        // The form's own fields are never echoed back as hidden values.
        if (item.first == QLatin1String("user") || item.first == QLatin1String("password")) continue;
        inputs += QStringLiteral("    <input type=\"hidden\" name=\"%1\" value=\"%2\">\n")
                      .arg(escape(item.first), escape(item.second));
    }
    const QString html = QStringLiteral(
                             "<!DOCTYPE html>\n"
                             "<html><head><meta charset=\"utf-8\"><title>Sign in</title></head>\n"
                             "<body>\n"
                             "  <h1>Sign in</h1>\n"
                             "  <form id=\"login-form\" method=\"post\" action=\"/pass/serviceLoginAuth\">\n"
                             "%1"
                             "    <input id=\"user\" name=\"user\" value=\"%2\" autocomplete=\"username\">\n"
                             "    <input id=\"password\" name=\"password\" type=\"password\" "
                             "autocomplete=\"current-password\">\n"
                             "    <button id=\"submit\" type=\"submit\">Sign in</button>\n"
                             "  </form>\n"
                             "  <div id=\"error\">%3</div>\n"
                             "</body></html>\n")
                             .arg(inputs, escape(user), escape(error));
    return html.toUtf8();
}

QByteArray securityHome(const QString& nickname) {
    return QStringLiteral(
               "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Account</title></head>\n"
               "<body><h1 id=\"signed-in\">Signed in as %1</h1></body></html>\n")
        .arg(escape(nickname))
        .toUtf8();
}

}  // namespace SignInPage
}  // namespace sim
