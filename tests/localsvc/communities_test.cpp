// Communities of the local service: create, invite, join, channels, message pages with cursors
// and the community socket, through the program's ApiClient, TokenManager and WsClient.
#include "core/api/ws_client.h"
#include "localsvc_fixture.h"
#include "test_context.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

// The raw request() calls act for whichever account's access token they are given, while ApiClient
// and WsClient take their identity from the app's shared token manager. useSession() therefore
// decides for whom the program's own clients speak, and it has to run before they are used.
class TestLocalSvcCommunities : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One long scenario in which the steps build on each other: the refusals are checked before
    // the join, the single-use invite is spent by the join, and the first chat message is counted
    // again in the paging part.
    void createInviteJoinAndChat()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));

        // Ada creates a community: it has its own base URL on the service.
        const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                    Json{{"name", "Tea room"}, {"api_url", ""}, {"is_public", false}}, ada.access);
        QCOMPARE(created.status, 201);
        QVERIFY(created.body["token"].is_string());
        const QString serverId = *json::text(created.body["server"]["id"]);
        const QString apiUrl = *json::text(created.body["server"]["api_url"]);
        QCOMPARE(apiUrl, fx.service->communityUrl(serverId));

        // Bob, signed in in the program, is not a member yet.
        fx.useSession(bob);
        // Same tokens, other base URL: paths given to this client go to the community, while
        // fx.core keeps asking the central service.
        auto community = std::make_shared<ApiClient>(testsupport::app().tokens(), apiUrl);
        // The same outsider gets two different answers about this non-public server: the community
        // refuses him with 403, the central service answers 404 as if the server did not exist.
        QCOMPARE(refusalOf(community->get(QStringLiteral("/channels"))),
                 std::make_pair(qint64(403), QStringLiteral("NOT_A_MEMBER")));
        QCOMPARE(refusalOf(fx.core->get(QStringLiteral("/servers/") + serverId)),
                 std::make_pair(qint64(404), QStringLiteral("SERVER_NOT_FOUND")));
        QCOMPARE(refusalOf(community->post(QStringLiteral("/members/join"), Json{{"code", "nope"}})),
                 std::make_pair(qint64(400), QStringLiteral("INVITE_INVALID")));

        // Ada invites; Bob looks the code up on the central service and joins.
        const Raw invite = request("POST", apiUrl + QStringLiteral("/invites"), Json{{"max_uses", 1}}, ada.access);
        QCOMPARE(invite.status, 201);
        const QString code = *json::text(invite.body["code"]);
        const Json preview = await(fx.core->get(QStringLiteral("/invites/") + code));
        QCOMPARE(preview["server_id"], Json(serverId.toStdString()));
        QCOMPARE(preview["api_url"], Json(apiUrl.toStdString()));
        await(community->post(QStringLiteral("/members/join"), Json{{"code", code}}));
        // The code is already spent here, so getting ALREADY_MEMBER and not INVITE_INVALID shows
        // that membership is checked before the invite.
        QCOMPARE(refusalOf(community->post(QStringLiteral("/members/join"), Json{{"code", code}})),
                 std::make_pair(qint64(409), QStringLiteral("ALREADY_MEMBER")));
        QCOMPARE(request("GET", fx.base() + QStringLiteral("/invites/") + code).status, 404); // used up
        // Joining at the community and adding the server to one's own list are separate calls to
        // separate base URLs; the list is read after both.
        await(fx.core->post(QStringLiteral("/me/servers/") + serverId));
        const Json list = await(fx.core->get(QStringLiteral("/me/servers")));
        QCOMPARE(list["servers"].size(), size_t(1));
        QCOMPARE(list["servers"][0]["server"]["api_url"], Json(apiUrl.toStdString()));
        // Served here, so online: a client opens the sockets of online communities only.
        QCOMPARE(list["servers"][0]["server"]["online"], Json(true));
        QCOMPARE(await(fx.core->get(QStringLiteral("/servers/") + serverId))["online"], Json(true));
        QCOMPARE(await(community->get(QStringLiteral("/members/me")))["user_id"],
                 Json(testsupport::app().tokens().currentUserId()->toStdString()));

        const Json channels = await(community->get(QStringLiteral("/channels")));
        // No channel was created above, so this relies on a new community coming with at least
        // one.
        const QString general = *json::text(channels["channels"][0]["id"]);
        QCOMPARE(refusalOf(community->post(QStringLiteral("/channels"), Json{{"name", "bobs"}})),
                 std::make_pair(qint64(403), QStringLiteral("MISSING_PERMISSION")));

        // Bob's community socket hears Ada's message, once.
        WsClient ws(testsupport::app().timers(), testsupport::app().tokens(), apiUrl);
        QList<Json> heard;
        bool ready = false;
        // Both listeners are attached before connect(), so a frame that arrives right after the
        // connection opens still finds them.
        ws.on(QStringLiteral("ready")).listen(this, [&](const Json &) { ready = true; });
        ws.on(QStringLiteral("new_message")).listen(this, [&](const Json &f) { heard.append(f); });
        await(ws.connect());
        // Ada posts after `ready` has come in, not merely after connect() has finished; otherwise
        // her message could go out before the socket is set up to hear it.
        QVERIFY(spinUntil([&] { return ready; }));
        const Raw sent = request("POST", apiUrl + QStringLiteral("/channels/") + general + QStringLiteral("/messages"),
                                 Json{{"content", "hello bob"}}, ada.access);
        QCOMPARE(sent.status, 201);
        QVERIFY(spinUntil([&] { return !heard.isEmpty(); }));
        QCOMPARE(heard.size(), 1);
        QCOMPARE(heard[0]["message"]["content"], Json("hello bob"));
        QCOMPARE(heard[0]["message"]["channel_id"], Json(general.toStdString()));
        // The frame and the HTTP answer must name the same message id, so a client can match its
        // own post with the echo from the socket.
        QCOMPARE(heard[0]["message"]["id"], sent.body["id"]);
        // Closed before the bulk posts below, so those do not pile up in `heard`.
        ws.disconnect();

        // 249 more, a second apart (the server's spam limit switched off for them, and within the
        // budget every member has), then paged back from the newest with the oldest message's
        // time as cursor.
        QCOMPARE(request("PATCH", apiUrl + QStringLiteral("/settings"), Json{{"spam_max_messages_per_minute", 0}},
                         ada.access)
                     .status,
                 200);
        // The clock moves in the loop's increment, after a post has finished, so m2 is stamped at
        // least a second after m1. The cursor is a time: if messages shared one, a page boundary
        // between them could drop or repeat some.
        for (int i = 1; i < 250; ++i, *fx.clock.shiftMs += 1000)
            await(community->post(QStringLiteral("/channels/") + general + QStringLiteral("/messages"),
                                  Json{{"content", QStringLiteral("m%1").arg(i)}}));
        QStringList seen;
        std::optional<QString> cursor;
        QList<qsizetype> pageSizes;
        // The first round sends no cursor and gets the newest 100. The loop ends on has_more being
        // false, not on a short page.
        for (;;) {
            ApiClient::QueryParams query{{QStringLiteral("limit"), QStringLiteral("100")}};
            if (cursor)
                query.append({QStringLiteral("cursor"), *cursor});
            const Json page =
                await(community->get(QStringLiteral("/channels/") + general + QStringLiteral("/messages"), query));
            QStringList contents;
            for (const Json &m : page["messages"])
                contents.append(*json::text(m["content"]));
            pageSizes.append(contents.size());
            // Pages come newest first but are sorted oldest first inside, hence the prepend: m150
            // to m249, then m50 to m149 in front, then "hello bob" and m1 to m49, which gives the
            // sizes 100, 100 and 50.
            seen = contents + seen;
            if (!page["has_more"].get<bool>())
                break;
            // Entry 0 is the oldest of the page. The cursor is exclusive: the time of m150 brings
            // a page ending in m149, else m150 would be seen twice.
            cursor = json::text(page["messages"][0]["created_at"]);
        }
        QCOMPARE(pageSizes, (QList<qsizetype>{100, 100, 50}));
        QCOMPARE(seen.size(), 250);
        QCOMPARE(seen.first(), QStringLiteral("hello bob"));
        // Index 0 is "hello bob", so mN sits at index N. Comparing by position also catches
        // swapped or repeated messages, which the total of 250 would not.
        for (int i = 1; i < 250; ++i)
            QCOMPARE(seen[i], QStringLiteral("m%1").arg(i));
        // A cursor that is no time is refused; it does not fall back to the newest page.
        QCOMPARE(refusalOf(community->get(QStringLiteral("/channels/") + general + QStringLiteral("/messages"),
                                          {{QStringLiteral("cursor"), QStringLiteral("yesterday")}})),
                 std::make_pair(qint64(400), QStringLiteral("INVALID_CURSOR")));
    }

    // The refusal is expected as an `error` frame on an opened socket, not as a failing connect(),
    // so a client has to listen for it.
    void socketRefusesOutsiders()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account eve = fx.signUp(QStringLiteral("eve"));
        const Raw created =
            request("POST", fx.base() + QStringLiteral("/servers"), Json{{"name", "Private"}}, ada.access);
        const QString apiUrl = *json::text(created.body["server"]["api_url"]);
        fx.useSession(eve);
        WsClient ws(testsupport::app().timers(), testsupport::app().tokens(), apiUrl);
        QList<Json> errors;
        ws.on(QStringLiteral("error")).listen(this, [&](const Json &f) { errors.append(f); });
        await(ws.connect());
        QVERIFY(spinUntil([&] { return !errors.isEmpty(); }));
        QCOMPARE(errors[0]["code"], Json("NOT_A_MEMBER"));
        // Checked before ws.disconnect(): the count must fall to 0 because the service drops Eve,
        // not because the client hangs up.
        QVERIFY(spinUntil([&] { return fx.service->connectedSockets() == 0; }));
        ws.disconnect();

        // The core socket takes any signed-in account.
        WsClient core(testsupport::app().timers(), testsupport::app().tokens(), fx.base());
        bool ready = false;
        core.on(QStringLiteral("ready")).listen(this, [&](const Json &) { ready = true; });
        await(core.connect());
        QVERIFY(spinUntil([&] { return ready; }));
        core.disconnect();
    }
};
VEBRIN_TEST(TestLocalSvcCommunities)

#include "communities_test.moc"
