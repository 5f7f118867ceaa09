// The simulator's account service: its start and the control commands that
// steer it.
#include "sim/sim_log.h"
#include "sim/simulator.h"

namespace sim {

// Gives the account service the catalogue's accounts and the demo sign-in, and serves it on two
// hosts: the account host and the account API host.
void Simulator::startAccount() {
    account_ = new AccountService(&sessions_, this);
    account_->setAccounts(catalogue_.accounts());
    account_->setDemoAccount(options_.demoAccount, options_.demoPassword);
    account_->registerRoutes(router_, deployment_.accountHost, deployment_.accountApiHost);
}

void Simulator::addAccountCommands() {
    ControlServer& control = *control_;

    control.addCommand(
        "POST", QStringLiteral("account_fault"),
        QStringLiteral("{mode: no_pragma|bad_pragma|code_error|no_service_token|http_500|hang|clear}: how the next "
                       "service login goes wrong"),
        [this](const QJsonObject& a) {
            // An unknown mode gives 400 before anything changes. A valid mode applies only to the
            // next service login, and "clear" goes through parseFault like the others.
            const QString mode = a.value(QLatin1String("mode")).toString();
            AccountService::LoginFault fault = AccountService::LoginFault::None;
            if (!AccountService::parseFault(mode, &fault))
                return ControlServer::Reply::error(400, QStringLiteral("unknown mode ") + mode);
            account_->setNextLoginFault(fault);
            logLine(QStringLiteral("account fault %1 for the next service login").arg(mode));
            return ControlServer::Reply::ok({{QStringLiteral("mode"), mode}});
        });

    control.addCommand("POST", QStringLiteral("account_icon"),
                       QStringLiteral("{empty: bool}: the user card names no icon while empty is true"),
                       [this](const QJsonObject& a) {
                           // Only a real JSON boolean is accepted. A missing or string value gets
                           // 400 rather than being read as false.
                           if (!a.value(QLatin1String("empty")).isBool())
                               return ControlServer::Reply::error(400, QStringLiteral("empty must be a boolean"));
                           const bool empty = a.value(QLatin1String("empty")).toBool();
                           account_->setIconEmpty(empty);
                           return ControlServer::Reply::ok({{QStringLiteral("empty"), empty}});
                       });
}

}  // namespace sim
