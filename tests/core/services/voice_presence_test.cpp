// Voice presence: which socket the frames take, the frames' shape, and the reading of presence
// replies and update frames, against a scripted server.
#include <QtTest>

#include "await.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/ws_client.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/services/voice_presence_service.h"
#include "peer_session.h"
#include "test_context.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

namespace {
// Flattens a presence into one line of text so that a whole reply can be compared at once. One
// user in v1 gives v1={"user_id":"a"} and a name gives "name v1=Lounge". A channel kept with no
// users would show as "v2=", so a dropped channel and an empty one look different.
QString showVoicePresence(const VoicePresence &p)
{
    QStringList parts;
    for (auto it = p.channels.begin(); it != p.channels.end(); ++it) {
        QStringList users;
        for (const Json &u : it.value())
            users << json::dumpText(u);
        parts << it.key() + QLatin1Char('=') + users.join(QLatin1Char(';'));
    }
    for (auto it = p.channelNames.begin(); it != p.channelNames.end(); ++it)
        parts << QStringLiteral("name ") + it.key() + QLatin1Char('=') + it.value();
    // The sort frees the expected text from the containers' order. Names come first in it because
    // "name" sorts before "v1".
    parts.sort();
    return parts.join(QLatin1Char(','));
}
} // namespace

// The private base supplies fx (the app side) and peer (the scripted server). Qt Test runs init
// and cleanup around each test function and each data row, so routes and recorded frames do not
// carry over between cases.
class TestVoicePresence : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    VoicePresenceService &voice() { return fx->session().voicePresence(); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
        // Points the community connection at the peer. Without it communityWs would not connect
        // there and the frame counts below would not be reached.
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl(), false));
    }
    void cleanup() { stopPeerSession(); }

    void framesGoToTheVoiceSocketWhenThereIsOne()
    {
        // A ping that was queued instead of dropped would go out after the connect and push the
        // join away from index 1, failing the comparison below.
        voice().sendVoicePing("v1"); // no socket connected: dropped quietly
        await(fx->session().api().communityWs->connect());
        // Frame counts run on through the whole test: 1 for the auth, 3 after join and ping, 4
        // with the second socket's auth, 6 after the state update and the leave.
        QVERIFY(peer->waitForFrames(1)); // auth
        voice().sendVoiceJoin(std::nullopt, "v1", false, true, "bea");
        voice().sendVoicePing("v1");
        QVERIFY(peer->waitForFrames(3));
        // Compared as raw text, so the key order counts too, and so do fields without a real
        // value: a join with no avatar still carries avatar_url as an empty string.
        QCOMPARE(peer->frames().at(1),
                 QStringLiteral(R"({"type":"voice_join","channel_id":"v1","username":"bea","avatar_url":"",)"
                                R"("mic_enabled":true,"deafened":false,"screen_sharing":false,"camera_enabled":false,)"
                                R"("ptt_active":false})"));
        QCOMPARE(peer->frames().at(2), QStringLiteral(R"({"type":"voice_ping","channel_id":"v1"})"));

        // A dedicated voice socket (a second connection to the peer) takes every frame after it is set.
        auto dedicated = testsupport::app().session().api().makeSocket(peer->baseUrl());
        await(dedicated->connect());
        QVERIFY(peer->waitForSockets(2));
        // Waiting for this auth before the switch fixes the positions: the next two frames must be
        // at 4 and 5, since the peer lists the frames of both sockets in one sequence.
        QVERIFY(peer->waitForFrames(4)); // its auth
        voice().defaultWs().set(dedicated);
        voice().sendVoiceStateUpdate(true, "v1", true, false, true, false);
        voice().sendVoiceLeave("v1");
        QVERIFY(peer->waitForFrames(6));
        QCOMPARE(json::parse(peer->frames().at(4).toUtf8())->value("type", std::string()), "voice_state_update");
        QCOMPARE(peer->frames().at(4),
                 QStringLiteral(R"({"type":"voice_state_update","channel_id":"v1","mic_enabled":false,"deafened":true,)"
                                R"("screen_sharing":false,"camera_enabled":true,"ptt_active":true})"));
        QCOMPARE(peer->frames().at(5), QStringLiteral(R"({"type":"voice_leave","channel_id":"v1"})"));
        // Unset before the disconnect, so that the service is not left pointing at a closed
        // socket.
        voice().defaultWs().set(nullptr);
        dedicated->disconnect();
    }

    void presenceReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("expected"); // "failed" when none
        // Junk is dropped item by item. The users 3 and "x" go and v1 keeps one; v2 has nothing
        // left and disappears altogether; the empty name and the numeric name are skipped.
        QTest::newRow("users and names") << QByteArray(
                                                R"({"channels":{"v1":[{"user_id":"a"},3,"x"],"v2":["only junk"]},)"
                                                R"("channel_names":{"v1":"Lounge","v2":"","v3":7}})")
                                         << QStringLiteral(R"(name v1=Lounge,v1={"user_id":"a"})");
        // A reply of the wrong shape still counts as an answer: the result is present but empty.
        QTest::newRow("channels not an object") << QByteArray(R"({"channels":[1]})") << QString();
        QTest::newRow("not an object") << QByteArray(R"([1,2])") << QString();
    }
    void presenceReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, expected);
        peer->route("GET", "/voice/presence", Reply::json(200, reply));
        const auto detail = await(voice().fetchPresenceDetailFor(peer->baseUrl()));
        QVERIFY(detail);
        QCOMPARE(showVoicePresence(*detail), expected);
        // Replaces the route. A server error must give no result at all, so that callers can tell
        // "nobody is in voice" from "could not ask".
        peer->route("GET", "/voice/presence", Reply::json(500, "{}"));
        QVERIFY(!await(voice().fetchPresence(CommunityTarget::atUrl(peer->baseUrl()))));
    }

    void updatesReachSubscribers()
    {
        await(fx->session().api().communityWs->connect());
        QVERIFY(peer->waitForFrames(1));
        QStringList heard;
        voice().subscribe(this, [&heard](const QString &channel, const QList<Json> &users) {
            heard << channel + QLatin1Char(':') + QString::number(users.size());
        });
        peer->sendFrame(R"({"type":"voice_presence_update","users":[{"user_id":"a"}]})"); // no channel: ignored
        peer->sendFrame(R"({"type":"voice_presence_update","channel_id":"v1"})");         // no users: empty list
        // The numeric channel id is turned into the text "42", and the user that is not an object
        // is dropped, which leaves one.
        peer->sendFrame(R"({"type":"voice_presence_update","channel_id":42,"users":[{"user_id":"a"},1]})");
        // Frames arrive through the event loop, so the comparison is retried until it holds. All
        // three come in order on one socket, so a wrongly accepted first frame would stand ahead
        // of "v1:0" and be noticed.
        QTRY_COMPARE(heard, (QStringList{"v1:0", "42:1"}));
    }
};

VEBRIN_TEST(TestVoicePresence)
#include "voice_presence_test.moc"
