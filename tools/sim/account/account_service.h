#pragma once

#include "sim/cloud/session_registry.h"
#include "sim/http/http_request.h"
#include "sim/http/http_responder.h"
#include "sim/http/http_response.h"
#include "sim/sim_catalogue.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

namespace sim {

class HttpRouter;

// The simulated account service on the account hosts:
//
// - the sign-in page ("/pass/serviceLogin" without "_json=true") and its form
//   ("/pass/serviceLoginAuth"), which sets the cookies "passToken", "userId"
//   and "deviceId" and redirects to "/pass/auth/security/home";
// - the JSON service login ("/pass/serviceLogin?_json=true" with the pass
//   token cookies): the secret and a nonce in the "extension-pragma" header,
//   the "&&&START&&&" body with the location of the token step;
// - the token step ("/pass/sts"): checks the one-time ticket of the location
//   and "clientSign", registers the IoT session and sets "serviceToken";
// - "/pass/logout", which revokes the pass token and every session issued
//   through it; "/" redirects to the sign-in page;
// - on the account API host, "/pass/usersCard" and the icon pictures.
//
// Pass tokens, tickets and service tokens are random and never logged.
class AccountService : public QObject {
    Q_OBJECT
public:
    // How the next service login goes wrong (one-shot).
    enum class LoginFault { None, NoPragma, BadPragma, CodeError, NoServiceToken, Http500, Hang };

    static constexpr const char* kSecurityHomePath = "/pass/auth/security/home";
    static constexpr const char* kTokenStepPath = "/pass/sts";
    static constexpr const char* kIconPrefix = "/pass/icon/";
    // The "code" of a refused service login.
    static constexpr int kRefusedCode = 70016;

    explicit AccountService(SessionRegistry* sessions, QObject* parent = nullptr);

    // The catalogue's accounts; each signs in with its "login" and "password".
    void setAccounts(const QList<SimAccount>& accounts);
    // A further name and password for the first account.
    void setDemoAccount(const QString& login, const QString& password);
    void registerRoutes(HttpRouter& router, const QString& accountHost, const QString& accountApiHost);

    void setNextLoginFault(LoginFault fault) { nextFault_ = fault; }
    LoginFault nextLoginFault() const { return nextFault_; }
    // "no_pragma", "bad_pragma", "code_error", "no_service_token", "http_500",
    // "hang", "clear" (None); false for another name.
    static bool parseFault(const QString& name, LoginFault* fault);
    // The user card names no icon while set.
    void setIconEmpty(bool empty) { iconEmpty_ = empty; }

    // The sign-in page as served at "/pass/serviceLogin".
    QString signInUrl() const;
    int livePassTokens() const { return grants_.size(); }

private:
    struct Grant {  // one web sign-in, by pass token
        QString userId;
        QString deviceId;
        QStringList serviceTokens;
    };
    struct Ticket {  // one pending token step, by ticket
        QString passToken;
        QString userId;
        QByteArray ssecurity;  // raw; clients get base64
        qint64 nonce = 0;
        bool withholdToken = false;
    };

    HttpResponse page(const HttpRequest& request, const QString& error) const;
    HttpResponse serviceLogin(const HttpRequest& request);
    HttpResponse signIn(const HttpRequest& request);
    HttpResponse tokenStep(const HttpRequest& request);
    HttpResponse logout(const HttpRequest& request);
    HttpResponse usersCard(const HttpRequest& request) const;
    HttpResponse icon(const HttpRequest& request) const;
    // The grant of the request's "passToken" and "userId" cookies, or null.
    const Grant* grantOf(const HttpRequest& request, QString* passToken = nullptr) const;
    const SimAccount* accountFor(const QString& login, const QString& password) const;
    const SimAccount* account(const QString& userId) const;

    SessionRegistry* sessions_;
    QList<SimAccount> accounts_;
    QString demoLogin_;
    QString demoPassword_;
    QString accountHost_;
    QString accountApiHost_;
    LoginFault nextFault_ = LoginFault::None;
    bool iconEmpty_ = false;
    QHash<QString, Grant> grants_;
    QHash<QString, Ticket> tickets_;
};

}  // namespace sim
