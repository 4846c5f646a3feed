// The program's community services against the local service, end to end: create a server,
// invite, join with a second account, roles and their events, a member list revalidated with 304,
// kick, ban, leave and delete, with the permission checks in between.
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/community_target.h"
#include "core/api/ws_client.h"
#include "core/context/session_context.h"
#include "core/services/community/invite_service.h"
#include "core/services/community/member_service.h"
#include "core/services/community/moderation_service.h"
#include "core/services/community/role_service.h"
#include "core/services/community/server_service.h"
#include "core/services/env.h"
#include "localsvc_fixture.h"
#include "log_capture.h"
#include "test_context.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

class TestLocalSvcCommunityServices : public QObject
{
    Q_OBJECT

    // Signs `a` in as the program's session, looking at the community server `apiUrl`.
    static SessionContext &as(ServiceFixture &fx, const Account &a, const QString &apiUrl = QString())
    {
        fx.useSession(a);
        if (!apiUrl.isEmpty())
            await(ApiConfig::setCurrentCommunityBaseUrl(fx.session.session(), apiUrl));
        return fx.session.session();
    }

private Q_SLOTS:
    void createInviteJoinModerateLeaveDelete()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx.base()}});
        await(ApiConfig::initApiClients(fx.session.app()));
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const QString bobId = fx.userId(bob);

        // Ada creates a server: it is in her list, with the token for her server software.
        const Json created = await(as(fx, ada).servers().createServer(QStringLiteral("Tea room"), false));
        QVERIFY(!json::text(created["token"]).value_or(QString()).isEmpty());
        const QString serverId = *json::text(created["server"]["id"]);
        const QString apiUrl = *json::text(created["server"]["api_url"]);
        const CommunityTarget target = CommunityTarget::atUrl(apiUrl, serverId);
        SessionContext *s = &as(fx, ada, apiUrl);
        QCOMPARE(await(s->servers().loadServers()).items.size(), 1);
        const auto invite = await(s->moderation().createInvite(target));
        QVERIFY(invite.has_value());

        // Bob joins by the code, padded as pasted; a second join is still a join.
        s = &as(fx, bob, apiUrl);
        const JoinResult joined =
            await(s->invites().joinServer(QStringLiteral("  ") + invite->code() + QStringLiteral("\n")));
        QCOMPARE(toString(joined.kind), toString(JoinResult::Kind::ok));
        QCOMPARE(joined.serverId.value_or(QString()), serverId);
        QCOMPARE(joined.name.value_or(QString()), QStringLiteral("Tea room"));
        QCOMPARE(toString(await(s->invites().joinServer(invite->code())).kind), toString(JoinResult::Kind::ok));
        QCOMPARE(await(s->servers().loadServers()).items.first().id(), serverId);
        // Bob holds no moderation rights.
        QVERIFY(!await(s->roles().createRole(target, QString(), QStringLiteral("Mine"))).has_value());
        QVERIFY(!await(s->moderation().kickMember(target, fx.userId(ada))));

        // Bob's socket hears the role changes that Ada makes.
        WsClient bobWs(testsupport::app().timers(), testsupport::app().tokens(), apiUrl);
        QList<Json> heard;
        bool ready = false;
        bobWs.on(QStringLiteral("ready")).listen(this, [&](const Json &) { ready = true; });
        for (const char *type : {"roles_updated", "member_updated", "member_removed"})
            bobWs.on(QString::fromLatin1(type)).listen(this, [&](const Json &f) { heard.append(f); });
        await(bobWs.connect());
        QVERIFY(spinUntil([&] { return ready; }));

        s = &as(fx, ada, apiUrl);
        const auto mods =
            await(s->roles().createRole(target, QStringLiteral("#00aa00"), QStringLiteral("Mods"), 0x20 | 0x40000));
        QVERIFY(mods.has_value());
        QVERIFY(await(s->roles().assignRole(target, mods->id(), bobId)));
        QVERIFY(spinUntil([&] { return heard.size() >= 2; }));
        QCOMPARE(heard[0]["type"], Json("roles_updated"));
        QCOMPARE(heard[1]["type"], Json("member_updated"));
        QCOMPARE(heard[1]["member"]["roles"][0]["name"], Json("Mods"));
        const ListLoad<Role> roles = await(s->roles().listRoles(target));
        QVERIFY(!roles.failed());
        QCOMPARE(roles.items.size(), 2); // "Mods" and the default role

        // The member list: loaded, then revalidated (the server answers 304 to the same ETag).
        const QList<Member> first = await(s->members().loadMembers(target)).items;
        QCOMPARE(first.size(), 2);
        testsupport::LogCapture log;
        const QList<Member> again = await(s->members().loadMembers(target)).items;
        QVERIFY(log.contains(QStringLiteral("[community] member list unchanged")));
        QCOMPARE(again.size(), 2);
        QCOMPARE(again[1].roles().first().name(), QStringLiteral("Mods"));
        QCOMPARE(again[0].isOwner(), true);
        const Raw listed = request("GET", apiUrl + QStringLiteral("/members"), std::nullopt, ada.access);
        QCOMPARE(listed.status, 200);
        for (const Json &m : listed.body["members"])
            QCOMPARE(m["bot_online"], Json(false)); // no bot holds a connection here
        {
            std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
            QNetworkRequest req{QUrl(apiUrl + QStringLiteral("/members"))};
            req.setRawHeader("Authorization", "Bearer " + ada.access.toUtf8());
            const http::Result plain = await(http::send(client.get(), req, "GET", {}, std::chrono::seconds(10)));
            req.setRawHeader("If-None-Match", plain.header("etag"));
            const http::Result revalidated = await(http::send(client.get(), req, "GET", {}, std::chrono::seconds(10)));
            QCOMPARE(revalidated.status, 304);
            QVERIFY(revalidated.body.isEmpty());
        }

        // Kick: Bob is told and is no member any more; he may come back by invite.
        QVERIFY(await(s->moderation().kickMember(target, bobId)));
        QVERIFY(spinUntil([&] { return heard.last()["type"] == Json("member_removed"); }));
        QCOMPARE(heard.last()["user_id"], Json(bobId.toStdString()));
        bobWs.disconnect();
        QCOMPARE(await(s->members().loadMembers(target)).items.size(), 1);
        s = &as(fx, bob, apiUrl);
        QVERIFY(!await(s->members().getMemberMe(target)).has_value());
        QCOMPARE(toString(await(s->invites().joinServer(invite->code())).kind), toString(JoinResult::Kind::ok));

        // Bob leaves: gone from his list and from the server.
        QVERIFY(await(s->servers().leaveServer(serverId)));
        QVERIFY(await(s->servers().loadServers()).items.isEmpty());
        QVERIFY(!await(s->members().getMemberMe(target)).has_value());

        // Banned, Bob cannot join again.
        s = &as(fx, ada, apiUrl);
        QVERIFY(await(s->moderation().banMember(target, bobId, QStringLiteral("spam"))));
        QCOMPARE(await(s->moderation().fetchBans(target)).size(), 1);
        s = &as(fx, bob, apiUrl);
        QCOMPARE(toString(await(s->invites().joinServer(invite->code())).kind), toString(JoinResult::Kind::banned));

        // Only the owner deletes; then the server is gone for everyone.
        QVERIFY(!await(s->servers().deleteServer(serverId)));
        s = &as(fx, ada, apiUrl);
        QVERIFY(await(s->servers().deleteServer(serverId)));
        QVERIFY(await(s->servers().getServerResult(serverId)).gone);
        QVERIFY(await(s->servers().loadServers()).items.isEmpty());
    }
};
VEBRIN_TEST(TestLocalSvcCommunityServices)

#include "community_services_test.moc"
