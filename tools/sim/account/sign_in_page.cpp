/*
 * Builds the account service's HTML pages as UTF-8 bytes. render() fills the sign-in template with
 * one hidden input per query pair, the typed account name and an error line, and securityHome()
 * fills a one-line page with the nickname. Every inserted value passes through escape(), which
 * turns the characters that matter in markup into entities. None of the functions keeps any state.
 */
#include "sim/account/sign_in_page.h"

namespace sim {
namespace SignInPage {

QString escape(const QString& text) {
    QString out;
    // Reserving the input length is only a starting size; each entity grows the string past it.
    out.reserve(text.size());
    // Each character is mapped on its own, so the output is at least as long as the input; e.g.
    // a<b"c becomes a&lt;b&quot;c. Escaping the single quote as well lets the result sit inside a
    // single-quoted attribute too.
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
    // Each query pair becomes one hidden input, in query order, with name and value escaped, so
    // the form posts them back alongside the visible fields; a repeated key gives a repeated
    // input.
    for (const auto& item : hidden) {
        // The form's own fields are never echoed back as hidden values.
        if (item.first == QLatin1String("user") || item.first == QLatin1String("password")) continue;
        inputs += QStringLiteral("    <input type=\"hidden\" name=\"%1\" value=\"%2\">\n")
                      .arg(escape(item.first), escape(item.second));
    }
    // The service's own page: a centred card that reads well on the dark
    // window it is shown in, labels in English and Chinese.
    const QString html =
        QStringLiteral(
            "<!DOCTYPE html>\n"
            "<html><head><meta charset=\"utf-8\"><title>Sign in</title>\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<style>\n"
            "html,body{margin:0;height:100%;background:#14171C;color:#E6E9EF;"
            "font-family:'Noto Sans','Noto Sans CJK SC',sans-serif;font-size:14px}\n"
            "body{display:flex;align-items:center;justify-content:center}\n"
            ".card{width:340px;padding:32px 36px;background:#1C2027;border:1px solid #2E3440;border-radius:10px}\n"
            "h1{margin:0 0 4px;font-size:22px;font-weight:600}\n"
            "p.sub{margin:0 0 24px;color:#9AA3B2;font-size:13px}\n"
            "label{display:block;margin:14px 0 6px;color:#9AA3B2;font-size:12px}\n"
            "input[type=text],input:not([type]),input[type=password]{box-sizing:border-box;width:100%;"
            "padding:9px 10px;background:#252A33;color:#E6E9EF;border:1px solid #2E3440;border-radius:6px;"
            "font-size:14px;outline:none}\n"
            "input:focus{border-color:#2F80ED}\n"
            "button{margin-top:22px;width:100%;padding:10px;background:#2F80ED;color:#fff;border:0;font-family:inherit;"
            "border-radius:6px;font-size:14px;cursor:pointer}\n"
            "button:hover{background:#4C95F5}\n"
            "#error{min-height:18px;margin-top:14px;color:#E5484D;font-size:13px}\n"
            "</style></head>\n"
            "<body>\n"
            "  <div class=\"card\">\n"
            "  <h1>Sign in &middot; \u767b\u5f55</h1>\n"
            "  <p class=\"sub\">Vevodu account &middot; Vevodu \u8d26\u53f7</p>\n"
            "  <form id=\"login-form\" method=\"post\" action=\"/pass/serviceLoginAuth\">\n"
            "%1"
            "    <label for=\"user\">Account &middot; \u8d26\u53f7</label>\n"
            "    <input id=\"user\" name=\"user\" value=\"%2\" autocomplete=\"username\">\n"
            "    <label for=\"password\">Password &middot; \u5bc6\u7801</label>\n"
            "    <input id=\"password\" name=\"password\" type=\"password\" "
            "autocomplete=\"current-password\">\n"
            "    <button id=\"submit\" type=\"submit\">Sign in &middot; \u767b\u5f55</button>\n"
            "  </form>\n"
            "  <div id=\"error\">%3</div>\n"
            "  </div>\n"
            "</body></html>\n")
            .arg(inputs, escape(user), escape(error));
    // The multi-argument arg() fills %1, %2 and %3 in one pass, so a value that itself contains
    // text like %2 is not substituted again. The CSS percent signs are followed by ';' and are
    // left as they are.
    return html.toUtf8();
}

QByteArray securityHome(const QString& nickname) {
    // The nickname is escaped before it is inserted, so any markup in a nickname shows as text.
    return QStringLiteral(
               "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Account</title></head>\n"
               "<body><h1 id=\"signed-in\">Signed in as %1</h1></body></html>\n")
        .arg(escape(nickname))
        .toUtf8();
}

}  // namespace SignInPage
}  // namespace sim
