#include "sim/account/account_service.h"

#include "sim/account/sign_in_page.h"
#include "sim/http/http_router.h"
#include "sim/sim_log.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

// The icon picture is a resource of this static library; it has to be pulled
// in by name, from the global namespace.
static void initAccountResources() {
    Q_INIT_RESOURCE(account);
}

namespace sim {
namespace {

// Prefix that startBody puts before every service login JSON body.
const QByteArray kJsonMarker = QByteArrayLiteral("&&&START&&&");
const char* const kIconResource = ":/sim/account/user_icon.png";
// Appended to each cookie set here, so the browser returns it on every path, over HTTPS only, and
// hides it from page scripts.
const QByteArray kCookieAttributes = QByteArrayLiteral("; Path=/; Secure; HttpOnly");
// Max-Age=0 and a past Expires make the browser drop the cookie. expireCookie adds these after the
// same attributes, so the path matches.
const QByteArray kExpired = QByteArrayLiteral("; Max-Age=0; Expires=Thu, 01 Jan 1970 00:00:00 GMT");

// Draws bytes from the system generator and returns them as unpadded base64url: 32 bytes give 43
// characters, 12 give 16, 24 give 32.
QString randomToken(int bytes) {
    QByteArray b(bytes, '\0');
    for (int i = 0; i < bytes; ++i) b[i] = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray randomBytes(int n) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = char(QRandomGenerator::system()->bounded(256));
    return b;
}

// Returns the first value for the name, or an empty string when the name is absent. Later
// duplicates are ignored.
QString itemOf(const QueryItems& items, const QString& name) {
    for (const auto& item : items)
        if (item.first == name) return item.second;
    return {};
}

void addCookie(HttpResponse& response, const QByteArray& name, const QString& value) {
    response.headers.append({"Set-Cookie", name + '=' + value.toLatin1() + kCookieAttributes});
}

void expireCookie(HttpResponse& response, const QByteArray& name) {
    response.headers.append({"Set-Cookie", name + '=' + kCookieAttributes + kExpired});
}

HttpResponse redirect(const QString& location) {
    HttpResponse r(302, QByteArray(), "text/plain; charset=utf-8");
    r.setHeader("Location", location.toUtf8());
    return r;
}

HttpResponse html(const QByteArray& body) {
    HttpResponse r(200, body, "text/html; charset=utf-8");
    r.setHeader("Cache-Control", "no-store");
    return r;
}

// "&&&START&&&" followed by the JSON object, as the service login answers.
HttpResponse startBody(const QJsonObject& object) {
    return HttpResponse(200, kJsonMarker + QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json");
}

}  // namespace

AccountService::AccountService(SessionRegistry* sessions, QObject* parent) : QObject(parent), sessions_(sessions) {
    initAccountResources();
}

void AccountService::setAccounts(const QList<SimAccount>& accounts) {
    accounts_ = accounts;
}

void AccountService::setDemoAccount(const QString& login, const QString& password) {
    demoLogin_ = login;
    demoPassword_ = password;
}

// Maps a fault name to a LoginFault; "clear" yields None. An unknown name returns false and leaves
// *fault untouched.
bool AccountService::parseFault(const QString& name, LoginFault* fault) {
    static const QList<QPair<QString, LoginFault>> names = {
        {QStringLiteral("no_pragma"), LoginFault::NoPragma},
        {QStringLiteral("bad_pragma"), LoginFault::BadPragma},
        {QStringLiteral("code_error"), LoginFault::CodeError},
        {QStringLiteral("no_service_token"), LoginFault::NoServiceToken},
        {QStringLiteral("http_500"), LoginFault::Http500},
        {QStringLiteral("hang"), LoginFault::Hang},
        {QStringLiteral("clear"), LoginFault::None},
    };
    for (const auto& n : names)
        if (n.first == name) {
            *fault = n.second;
            return true;
        }
    return false;
}

QString AccountService::signInUrl() const {
    return QStringLiteral(
               "https://%1/pass/serviceLogin?sid=passport&_json=false&passive=true&hidden=fasle&_locale=zh_CN")
        .arg(accountHost_);
}

// Stores both hosts before adding routes, because redirects, the ticket location and icon URLs are
// built from them later. The service login path answers in JSON only when _json=true; otherwise it
// serves the HTML page.
void AccountService::registerRoutes(HttpRouter& router, const QString& accountHost, const QString& accountApiHost) {
    accountHost_ = accountHost;
    accountApiHost_ = accountApiHost;
    router.route(accountHost, QStringLiteral("/"),
                 [this](const HttpRequest&, const HttpResponder&) { return redirect(signInUrl()); });
    router.route(accountHost, QStringLiteral("/pass/serviceLogin"),
                 [this](const HttpRequest& request, const HttpResponder&) {
                     if (request.queryItem(QStringLiteral("_json")) == QLatin1String("true"))
                         return serviceLogin(request);
                     return page(request, QString());
                 });
    router.route(accountHost, QStringLiteral("/pass/serviceLoginAuth"),
                 [this](const HttpRequest& request, const HttpResponder&) { return signIn(request); });
    router.route(accountHost, QLatin1String(kSecurityHomePath),
                 [this](const HttpRequest& request, const HttpResponder&) {
                     const Grant* grant = grantOf(request);
                     const SimAccount* a = grant ? account(grant->userId) : nullptr;
                     return html(SignInPage::securityHome(a ? a->nickname : QString()));
                 });
    router.route(accountHost, QLatin1String(kTokenStepPath),
                 [this](const HttpRequest& request, const HttpResponder&) { return tokenStep(request); });
    router.route(accountHost, QStringLiteral("/pass/logout"),
                 [this](const HttpRequest& request, const HttpResponder&) { return logout(request); });
    router.route(accountApiHost, QStringLiteral("/pass/usersCard"),
                 [this](const HttpRequest& request, const HttpResponder&) { return usersCard(request); });
    router.routePrefix(accountApiHost, QLatin1String(kIconPrefix),
                       [this](const HttpRequest& request, const HttpResponder&) { return icon(request); });
}

HttpResponse AccountService::page(const HttpRequest& request, const QString& error) const {
    // Only GET and HEAD render the page; any other method gets 405.
    if (request.method != "GET" && request.method != "HEAD") return HttpResponse::error(405);
    return html(SignInPage::render(request.queryItems, QString(), error));
}

const SimAccount* AccountService::account(const QString& userId) const {
    for (const SimAccount& a : accounts_)
        if (a.userId == userId) return &a;
    return nullptr;
}

// An empty login or password never matches. When the demo pair is set, it signs in as the first
// account, whatever that account's own login is. Otherwise both login and password must equal an
// account's, so an account with an empty login is reachable only through the demo pair.
const SimAccount* AccountService::accountFor(const QString& login, const QString& password) const {
    if (login.isEmpty() || password.isEmpty()) return nullptr;
    if (!demoLogin_.isEmpty() && login == demoLogin_ && password == demoPassword_ && !accounts_.isEmpty())
        return &accounts_.first();
    for (const SimAccount& a : accounts_)
        if (!a.login.isEmpty() && a.login == login && a.password == password) return &a;
    return nullptr;
}

HttpResponse AccountService::signIn(const HttpRequest& request) {
    if (request.method != "POST") return HttpResponse::error(405);
    const QueryItems form = request.formItems();
    const QString user = itemOf(form, QStringLiteral("user"));
    const SimAccount* a = accountFor(user, itemOf(form, QStringLiteral("password")));
    // A refusal re-renders the page with the submitted form, the user name and an error text,
    // still with status 200.
    if (!a) {
        logLine(QStringLiteral("account: sign-in refused"));
        HttpResponse r = html(SignInPage::render(
            form, user,
            QStringLiteral("Wrong account name or password \u00b7 \u8d26\u53f7\u6216\u5bc6\u7801\u9519\u8bef")));
        return r;
    }
    // The pass token keys the new grant and is the cookie value later requests must send back. The
    // device id is "wb_" plus 16 random characters.
    const QString passToken = randomToken(32);
    Grant grant;
    grant.userId = a->userId;
    grant.deviceId = QStringLiteral("wb_") + randomToken(12);
    grants_.insert(passToken, grant);
    logLine(QStringLiteral("account: %1 signed in on the page").arg(a->userId));
    HttpResponse r = redirect(QStringLiteral("https://") + accountHost_ + QLatin1String(kSecurityHomePath));
    addCookie(r, "passToken", passToken);
    addCookie(r, "userId", grant.userId);
    addCookie(r, "deviceId", grant.deviceId);
    return r;
}

// A grant counts only when the passToken cookie names one and the userId cookie equals its user.
// The returned pointer points into grants_ and is valid only until grants_ changes.
const AccountService::Grant* AccountService::grantOf(const HttpRequest& request, QString* passToken) const {
    const QMap<QString, QString> cookies = request.cookies();
    const QString token = cookies.value(QStringLiteral("passToken"));
    auto it = grants_.constFind(token);
    if (token.isEmpty() || it == grants_.constEnd()) return nullptr;
    if (cookies.value(QStringLiteral("userId")) != it->userId) return nullptr;
    if (passToken) *passToken = token;
    return &it.value();
}

HttpResponse AccountService::serviceLogin(const HttpRequest& request) {
    // The armed fault is cleared before anything else, so each fault affects exactly one service
    // login.
    const LoginFault fault = nextFault_;
    nextFault_ = LoginFault::None;
    if (fault == LoginFault::Http500) return HttpResponse::error(500, QStringLiteral("service login fault"));
    if (fault == LoginFault::Hang) {
        logLine(QStringLiteral("account: service login held by a hang fault"));
        return HttpResponse::defer();
    }

    QString passToken;
    const Grant* grant = grantOf(request, &passToken);
    const QString sid = request.queryItem(QStringLiteral("sid"));
    const QString userId = request.queryItem(QStringLiteral("userId"));
    // Refused when there is no valid grant, no sid, or a userId parameter that names another user;
    // an absent userId is accepted. The refusal is still HTTP 200, carrying kRefusedCode.
    if (!grant || sid.isEmpty() || (!userId.isEmpty() && userId != grant->userId)) {
        logLine(QStringLiteral("account: service login refused (no valid pass token)"));
        return startBody({{QStringLiteral("code"), kRefusedCode},
                          {QStringLiteral("desc"), QStringLiteral("pass token invalid or expired")},
                          {QStringLiteral("location"), QString()}});
    }

    Ticket ticket;
    ticket.passToken = passToken;
    ticket.userId = grant->userId;
    ticket.ssecurity = randomBytes(16);
    // Below 2^53 so that a JSON reader holding numbers as doubles keeps it exact.
    ticket.nonce = qint64(QRandomGenerator::system()->generate64() >> 12);
    ticket.withholdToken = fault == LoginFault::NoServiceToken;
    // The ticket stays in tickets_ until tokenStep takes it or logout drops it.
    const QString ticketId = randomToken(24);
    tickets_.insert(ticketId, ticket);

    const QByteArray ssecurityText = ticket.ssecurity.toBase64();
    QUrl location(QStringLiteral("https://") + accountHost_ + QLatin1String(kTokenStepPath));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("sid"), sid);
    query.addQueryItem(QStringLiteral("ticket"), ticketId);
    location.setQuery(query);

    QJsonObject body{{QStringLiteral("code"), 0},
                     {QStringLiteral("desc"), QStringLiteral("ok")},
                     {QStringLiteral("location"), location.toString(QUrl::FullyEncoded)},
                     {QStringLiteral("userId"), grant->userId}};
    if (fault == LoginFault::CodeError) {
        tickets_.remove(ticketId);
        body = {{QStringLiteral("code"), kRefusedCode},
                {QStringLiteral("desc"), QStringLiteral("service login refused")},
                {QStringLiteral("location"), QString()}};
    }
    HttpResponse r = startBody(body);
    const QByteArray pragma =
        QJsonDocument(QJsonObject{{QStringLiteral("ssecurity"), QString::fromLatin1(ssecurityText)},
                                  {QStringLiteral("nonce"), double(ticket.nonce)}})
            .toJson(QJsonDocument::Compact);
    if (fault == LoginFault::BadPragma)
        r.setHeader("extension-pragma", pragma.left(pragma.size() / 2));
    else if (fault != LoginFault::NoPragma)
        r.setHeader("extension-pragma", pragma);
    if (fault == LoginFault::BadPragma || fault == LoginFault::NoPragma) tickets_.remove(ticketId);
    logLine(QStringLiteral("account: service login for %1%2")
                .arg(grant->userId, fault == LoginFault::None ? QString() : QStringLiteral(" (faulted)")));
    return r;
}

HttpResponse AccountService::tokenStep(const HttpRequest& request) {
    // A ticket is good for one attempt, right or wrong.
    const Ticket ticket = tickets_.take(request.queryItem(QStringLiteral("ticket")));
    // take() returns a default Ticket for an unknown or missing id, and that ticket's empty
    // passToken is caught here. The id is removed either way.
    if (ticket.passToken.isEmpty()) return HttpResponse::error(403, QStringLiteral("unknown ticket"));
    // Logout removes the grant, so a ticket issued before logout fails here.
    auto grant = grants_.find(ticket.passToken);
    if (grant == grants_.end() || grant->userId != ticket.userId)
        return HttpResponse::error(403, QStringLiteral("pass token revoked"));
    // The client must send Base64(SHA-1("nonce=" + decimal nonce + "&" + base64 ssecurity)). With
    // nonce 42, the hashed text begins "nonce=42&".
    const QByteArray expected =
        QCryptographicHash::hash("nonce=" + QByteArray::number(ticket.nonce) + '&' + ticket.ssecurity.toBase64(),
                                 QCryptographicHash::Sha1)
            .toBase64();
    if (request.queryItem(QStringLiteral("clientSign")).toLatin1() != expected) {
        logLine(QStringLiteral("account: token step refused (clientSign)"));
        return HttpResponse::error(403, QStringLiteral("clientSign does not match"));
    }
    HttpResponse r(200, QByteArrayLiteral("ok"), "text/plain; charset=utf-8");
    addCookie(r, "userId", ticket.userId);
    // Under the NoServiceToken fault the step still answers 200, but sets only the userId cookie.
    if (ticket.withholdToken) {
        logLine(QStringLiteral("account: token step without a service token (fault)"));
        return r;
    }
    const SessionRegistry::Session session = sessions_->issue(ticket.userId, ticket.ssecurity);
    // Recording the token in the grant lets logout revoke it later.
    grant->serviceTokens.append(session.serviceToken);
    addCookie(r, "serviceToken", session.serviceToken);
    logLine(QStringLiteral("account: session issued for %1").arg(ticket.userId));
    return r;
}

HttpResponse AccountService::logout(const HttpRequest& request) {
    QString passToken;
    // Revokes every service token issued under the grant, then removes the grant and every ticket
    // still holding its pass token.
    if (const Grant* grant = grantOf(request, &passToken)) {
        for (const QString& token : grant->serviceTokens) sessions_->revoke(token);
        logLine(QStringLiteral("account: %1 signed out").arg(grant->userId));
        grants_.remove(passToken);
        for (auto it = tickets_.begin(); it != tickets_.end();) {
            if (it->passToken == passToken)
                it = tickets_.erase(it);
            else
                ++it;
        }
    } else {
        logLine(QStringLiteral("account: sign-out without a valid pass token"));
    }
    // Only a callback on the account host is followed: anything else would
    // make this an open redirect.
    const QUrl callback(request.queryItem(QStringLiteral("callback")), QUrl::StrictMode);
    HttpResponse r;
    // An invalid callback, a non-https one or one on any other host gets a JSON ok instead of a
    // redirect.
    if (callback.isValid() && callback.scheme() == QLatin1String("https") && callback.host() == accountHost_)
        r = redirect(callback.toString(QUrl::FullyEncoded));
    else
        r = HttpResponse::json(
            QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("desc"), QStringLiteral("ok")}});
    // The three sign-in cookies are expired on every answer, whether or not a grant was found.
    for (const QByteArray& name :
         {QByteArrayLiteral("passToken"), QByteArrayLiteral("userId"), QByteArrayLiteral("deviceId")})
        expireCookie(r, name);
    return r;
}

HttpResponse AccountService::usersCard(const HttpRequest& request) const {
    QJsonArray list;
    // Splits ids on commas and drops empty parts; trims each id and skips unknown ones. For
    // example, "u1, u2,,zz" yields cards for u1 and u2 if both exist.
    const QStringList ids = request.queryItem(QStringLiteral("ids")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        const SimAccount* a = account(id.trimmed());
        if (!a) continue;
        // With iconEmpty_ set, every card has an empty icon URL; otherwise the URL points at this
        // host's icon route for the user id.
        const QString iconUrl =
            iconEmpty_
                ? QString()
                : QStringLiteral("https://%1%2%3.png").arg(accountApiHost_, QLatin1String(kIconPrefix), a->userId);
        list.append(QJsonObject{{QStringLiteral("userId"), a->userId},
                                {QStringLiteral("tolkaNick"), a->nickname},
                                {QStringLiteral("tolkaIcon"), iconUrl}});
    }
    return HttpResponse::json(QJsonObject{{QStringLiteral("code"), 0},
                                          {QStringLiteral("description"), QStringLiteral("ok")},
                                          {QStringLiteral("data"), QJsonObject{{QStringLiteral("list"), list}}}});
}

HttpResponse AccountService::icon(const HttpRequest& request) const {
    // The part after the prefix must be "<userId>.png" for a known account, or the answer is 404.
    // Every such account gets the same bundled picture, and a resource that cannot be opened gives
    // 500.
    QString name = request.path.mid(int(qstrlen(kIconPrefix)));
    if (!name.endsWith(QLatin1String(".png"))) return HttpResponse::error(404);
    name.chop(4);
    if (!account(name)) return HttpResponse::error(404);
    QFile f(QString::fromLatin1(kIconResource));
    if (!f.open(QIODevice::ReadOnly)) return HttpResponse::error(500);
    return HttpResponse(200, f.readAll(), "image/png");
}

}  // namespace sim
