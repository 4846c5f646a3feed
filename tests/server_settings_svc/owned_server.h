#pragma once
// A server Ada owns on the local service, her session in the fixture's program, and members
// holding given bits: what the settings pages' tests start from.
#include <QDialog>
#include <QVBoxLayout>

#include "core/api/api_config.h"
#include "core/context/session_context.h"
#include "core/server_settings/server_scope.h"
#include "core/services/env.h"
#include "localsvc/second_client.h"

namespace svctest {

struct Owned
{
    // `env`: more of the environment file (the import bridge's address).
    explicit Owned(ServiceFixture &fx, QHash<QString, QString> env = {}) : fx(fx)
    {
        env.insert(QStringLiteral("CORE_SERVER_URL"), fx.base());
        EnvFile::setForTesting(env);
        testsupport::await(ApiConfig::initApiClients(fx.session.app()));
        ada = fx.signUp(QStringLiteral("ada"));
        const Raw created =
            request("POST", fx.base() + QStringLiteral("/servers"), Json{{"name", "Tea room"}}, ada.access);
        id = *json::text(created.body["server"]["id"]);
        api = *json::text(created.body["server"]["api_url"]);
        fx.useSession(ada);
    }
    // A member holding `bits` through a role of their own; the account and the role's id.
    std::pair<Account, QString> member(const QString &name, qint64 bits)
    {
        const Account who = fx.signUp(name);
        const Json invite = request("POST", api + QStringLiteral("/invites"), Json::object(), ada.access).body;
        request("POST", api + QStringLiteral("/members/join"), Json{{"code", invite["code"]}}, who.access);
        const QString role = *json::text(
            request("POST", api + QStringLiteral("/roles"), Json{{"name", "crew"}, {"permissions", bits}}, ada.access)
                .body["id"]);
        request("PUT", api + QStringLiteral("/members/%1/roles/%2").arg(fx.userId(who), role), Json::object(),
                ada.access);
        return {who, role};
    }
    Json settings() { return request("GET", api + QStringLiteral("/settings"), std::nullopt, ada.access).body; }
    server_settings::ServerScope &scope(const QString &url = {})
    {
        return fx.session.session().serverScopes().scopeFor(CommunityTarget::atUrl(url.isEmpty() ? api : url, id),
                                                              fx.userId(ada));
    }
    ServiceFixture &fx;
    Account ada;
    QString id, api;
};

// The content a page is laid out in inside its toast host, as the dialog lays it out.
inline QWidget *pageHolder()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    return content;
}
inline void hold(QWidget *content, QWidget *page)
{
    content->layout()->addWidget(page);
    page->show();
}

// The dialog named `name` under `under` once it is on show; null when none came in time.
inline QDialog *settingsPageDialog(QWidget *under, const QString &name, int timeoutMs = kPatienceMs)
{
    QDialog *found = nullptr;
    spinUntil(
        [&] {
            found = under->findChild<QDialog *>(name);
            return found && found->isVisible();
        },
        timeoutMs);
    return found && found->isVisible() ? found : nullptr;
}

} // namespace svctest
