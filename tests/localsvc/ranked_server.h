#pragma once
// A server of the local service with one member of each rank its routes tell apart: Ada owns it;
// Adam holds administrator (0x40), Mia manage-server (0x800), Pat nothing beyond the default
// role; Sol is no member. Tests of a route's refusals name the caller by its username.
#include "localsvc_fixture.h"

namespace svctest {

struct RankedServer
{
    explicit RankedServer(ServiceFixture &fx) : fx(fx)
    {
        ada = fx.signUp(QStringLiteral("ada"));
        adam = fx.signUp(QStringLiteral("adam"));
        mia = fx.signUp(QStringLiteral("mia"));
        pat = fx.signUp(QStringLiteral("pat"));
        sol = fx.signUp(QStringLiteral("sol"));
        id = textOf(request("POST", fx.base() + QStringLiteral("/servers"), Json{{"name", "Tea room"}}, ada.access)
                        .body["server"]);
        api = fx.service->communityUrl(id);
        const QString code = textOf(community("POST", "/invites", Json::object(), ada).body, "code");
        for (const Account *who : {&adam, &mia, &pat})
            community("POST", "/members/join", Json{{"code", code}}, *who);
        give(adam, 0x40);
        give(mia, 0x800);
    }
    static QString textOf(const Json &j, const char *key = "id")
    {
        return json::text(j.value(key, Json())).value_or(QString());
    }
    // A call to the server's community address.
    Raw community(const QByteArray &verb, const QString &path, const std::optional<Json> &body, const Account &who)
    {
        return request(verb, api + path, body, who.access);
    }
    // A call to the server's record on the central service ("/servers/<id>" and below).
    Raw central(const QByteArray &verb, const QString &tail, const std::optional<Json> &body, const Account &who)
    {
        return request(verb, fx.base() + QStringLiteral("/servers/") + id + tail, body, who.access);
    }
    void give(const Account &who, qint64 bits)
    {
        const QString role = textOf(community("POST", "/roles", Json{{"name", "crew"}, {"permissions", bits}}, ada).body);
        community("PUT", QStringLiteral("/members/%1/roles/%2").arg(fx.userId(who), role), Json::object(), ada);
    }
    const Account &byName(const QString &name) const
    {
        for (const Account *a : {&ada, &adam, &mia, &pat, &sol})
            if (a->username == name)
                return *a;
        return sol;
    }
    ServiceFixture &fx;
    Account ada, adam, mia, pat, sol;
    QString id, api;
};

} // namespace svctest
