// Read state end to end: two signed-in accounts in one channel of the local service. Bea (the
// program's session, with the read state, mention patterns and voice presence services) and Ada
// (a client of her own speaking plain HTTP and websocket) write, read, mute and sit in voice.
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/ws_client.h"
#include "core/home/open_community.h"
#include "core/context/session_context.h"
#include "core/services/mention_patterns.h"
#include "core/services/messaging/read_state_service.h"
#include "core/services/voice_presence_service.h"
#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

class TestLocalSvcReadState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mentionCountsRiseAndMarkingReadClearsThem()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bea = fx.signUp(QStringLiteral("bea"));

        // Ada's community, with a voice room; Bea joins with an invite.
        const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                    Json{{"name", "Tea room"}, {"api_url", ""}, {"is_public", false}}, ada.access);
        QCOMPARE(created.status, 201);
        const QString apiUrl = *json::text(created.body["server"]["api_url"]);
        const Raw voiceRoom = request("POST", apiUrl + QStringLiteral("/channels"),
                                      Json{{"name", "Lounge"}, {"type", "voice"}}, ada.access);
        QCOMPARE(voiceRoom.status, 201);
        const QString lounge = *json::text(voiceRoom.body["id"]);
        const Raw invite = request("POST", apiUrl + QStringLiteral("/invites"), Json::object(), ada.access);
        QCOMPARE(
            request("POST", apiUrl + QStringLiteral("/members/join"), Json{{"code", invite.body["code"]}}, bea.access)
                .status,
            200);
        const Raw channels = request("GET", apiUrl + QStringLiteral("/channels"), std::nullopt, ada.access);
        const QString general = *json::text(channels.body["channels"][0]["id"]);

        // Bea in the program: her community socket is connected and her names mention her.
        fx.useSession(bea);
        SessionContext &session = fx.session.session();
        await(ApiConfig::setCurrentCommunityBaseUrl(fx.session.session(), apiUrl));
        ReadStateService &rs = session.readState();
        const QString key = ReadStateService::keyOf(apiUrl);
        QCOMPARE(key, apiUrl);
        session.mentionPatterns().setPatterns(key, {QStringLiteral("bea")});
        WsClient &beaSocket = *session.api().communityWs;
        QVERIFY(spinUntil([&] { return beaSocket.state() == WsConnectionState::connected; }));
        // What the home shell does with each new message of the open server.
        beaSocket.on(QStringLiteral("new_message")).listen(this, [&](const Json &frame) {
            const Json &m = frame["message"];
            const QString channel = *json::text(m["channel_id"]);
            rs.incrementUnreadForServer(key, channel);
            if (session.mentionPatterns().isMentioned(key, *json::text(m["content"])))
                rs.incrementMentionForServer(key, channel);
        });
        int beaReadUpdates = 0;
        beaSocket.on(QStringLiteral("channel_read_update")).listen(this, [&](const Json &) { ++beaReadUpdates; });
        CommunitySocket beaOtherDevice(apiUrl, bea.access);
        QVERIFY(beaOtherDevice.ready());
        CommunitySocket adaSocket(apiUrl, ada.access);
        QVERIFY(adaSocket.ready());

        await(rs.fetchUnreadCountsForServer(key));
        QVERIFY(rs.channel(key, general)); // listed, with nothing unread
        QCOMPARE(rs.channel(key, general).value_or(ChannelUnread{}).unreadCount, 0);

        // Ada writes "@Bea": Bea's counts rise live, and the server's list agrees.
        QCOMPARE(request("POST", apiUrl + QStringLiteral("/channels/") + general + QStringLiteral("/messages"),
                         Json{{"content", "hello @Bea, tea?"}}, ada.access)
                     .status,
                 201);
        const Raw plain = request("POST", apiUrl + QStringLiteral("/channels/") + general + QStringLiteral("/messages"),
                                  Json{{"content", "anyone else?"}}, ada.access);
        QCOMPARE(plain.status, 201);
        QVERIFY(spinUntil([&] { return rs.channel(key, general).value_or(ChannelUnread{}).unreadCount == 2; }));
        QCOMPARE(rs.channel(key, general).value_or(ChannelUnread{}).mentionCount, 1);
        QCOMPARE(rs.getTotalMentionsForServer(key), 1);
        await(rs.fetchUnreadCountsForServer(key));
        QCOMPARE(rs.channel(key, general).value_or(ChannelUnread{}).unreadCount, 2);
        QCOMPARE(rs.channel(key, general).value_or(ChannelUnread{}).mentionCount, 1);

        // Bea opens the channel: both counts drop to 0, here and on the server; her other device
        // hears of it, the socket that sent the mark does not.
        rs.markReadForServer(key, general, *json::text(plain.body["id"]), /*opened=*/true);
        rs.clearMentionsForServer(key, general);
        QCOMPARE(rs.channel(key, general).value_or(ChannelUnread{}).unreadCount, 0);
        QCOMPARE(rs.channel(key, general).value_or(ChannelUnread{}).mentionCount, 0);
        QVERIFY(spinUntil([&] { return !beaOtherDevice.ofType("channel_read_update").isEmpty(); }));
        QCOMPARE(beaOtherDevice.ofType("channel_read_update").front()["channel_id"], Json(general.toStdString()));
        const Raw serverList = request("GET", apiUrl + QStringLiteral("/channels/unread"), std::nullopt, bea.access);
        QCOMPARE(serverList.body["channels"][0]["unread_count"], Json(0));
        QCOMPARE(serverList.body["channels"][0]["mention_count"], Json(0));
        QCOMPARE(beaReadUpdates, 0);
        const Raw adaList = request("GET", apiUrl + QStringLiteral("/channels/unread"), std::nullopt, ada.access);
        QCOMPARE(adaList.body["channels"][0]["unread_count"], Json(0)); // her own messages never count

        // Marked unread, the server counts the newest message again; a mute reaches the server.
        QVERIFY(await(rs.markUnreadForServer(key, general)));
        QCOMPARE(rs.channel(key, general).value_or(ChannelUnread{}).unreadCount, 1);
        QVERIFY(await(rs.muteChannelForServer(key, general)));
        const Raw muted = request("GET", apiUrl + QStringLiteral("/channels/unread"), std::nullopt, bea.access);
        QCOMPARE(muted.body["channels"][0]["muted"], Json(true));
        QVERIFY(!rs.shouldNotify(key, general, true));
        QVERIFY(!await(rs.muteChannelForServer(key, QStringLiteral("no-such-channel")))); // refused: undone
        QVERIFY(!rs.isChannelMutedForServer(key, QStringLiteral("no-such-channel")));

        // Bea takes a seat in the voice room: Ada hears it and the presence list shows her.
        session.voicePresence().sendVoiceJoin(std::nullopt, lounge, false, true, QStringLiteral("claimed-name"));
        QVERIFY(spinUntil([&] { return !adaSocket.ofType("voice_presence_update").isEmpty(); }));
        const Json update = adaSocket.ofType("voice_presence_update").front();
        QCOMPARE(update["channel_id"], Json(lounge.toStdString()));
        QCOMPARE(update["users"][0]["username"], Json("bea")); // the socket's account, not the claim
        const auto presence = await(session.voicePresence().fetchPresence(home::openCommunity(session.api())));
        QVERIFY(presence);
        QCOMPARE(presence->value(lounge).size(), 1);
        session.voicePresence().sendVoiceLeave(lounge);
        QVERIFY(spinUntil([&] { return adaSocket.ofType("voice_presence_update").size() == 2; }));
        QCOMPARE(adaSocket.ofType("voice_presence_update").back()["users"], Json::array());
    }
};

VEBRIN_TEST(TestLocalSvcReadState)
#include "read_state_e2e_test.moc"
