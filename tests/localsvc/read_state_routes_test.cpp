// The local service's read-state routes and frames on their own: how mentions are counted, the
// flag routes, refusals, and socket frames that name channels the sender may not touch.
#include "core/api/ws_client.h"
#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;

namespace {

// Checks the read-state routes by acting as several accounts over plain HTTP and, for the frame
// test, over websockets. Each test starts a service of its own, signs accounts up and lets
// makeCommunity build the communities they act in, so nothing carries over between tests or data
// rows. Within a test the order matters, because later counts and flags depend on what earlier
// requests left behind. Socket records what one account hears, and tests wait on its counts before
// they look at the result.
struct CommunityReadStateRoutes
{
    // Has no trailing slash: the paths added to it begin with one.
    QString apiUrl;
    QString text;  // its first (text) channel
    QString voice; // a voice channel
};

// Members come in by invite, the owner by creating the server. With an empty list the other
// accounts stay outsiders, which the refusals rely on.
CommunityReadStateRoutes makeCommunity(ServiceFixture &fx, const Account &owner, const QList<const Account *> &members)
{
    const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                Json{{"name", "Room"}, {"api_url", ""}, {"is_public", false}}, owner.access);
    CommunityReadStateRoutes c;
    c.apiUrl = *json::text(created.body["server"]["api_url"]);
    // Read before the voice channel is added, so entry 0 comes from the channels a new server
    // starts with and cannot be the Lounge.
    c.text = *json::text(
        request("GET", c.apiUrl + QStringLiteral("/channels"), std::nullopt, owner.access).body["channels"][0]["id"]);
    c.voice = *json::text(request("POST", c.apiUrl + QStringLiteral("/channels"),
                                  Json{{"name", "Lounge"}, {"type", "voice"}}, owner.access)
                              .body["id"]);
    // One invite code serves all the members in the list.
    const Raw invite = request("POST", c.apiUrl + QStringLiteral("/invites"), Json::object(), owner.access);
    for (const Account *m : members)
        request("POST", c.apiUrl + QStringLiteral("/members/join"), Json{{"code", invite.body["code"]}}, m->access);
    return c;
}

// A community socket of `token` that keeps every frame.
struct Socket
{
    // The handlers are connected before open(), so neither the connect signal nor an early frame
    // can be missed. Opening does not block: a test has to spin until "ready" has arrived before
    // it relies on the connection.
    Socket(const QString &apiUrl, const QString &token)
    {
        // The token is captured by value because this runs after the constructor has returned,
        // when the caller's string may be gone.
        QObject::connect(&ws, &QWebSocket::connected, [this, token] {
            ws.sendTextMessage(QString::fromStdString(Json{{"type", "auth"}, {"token", token.toStdString()}}.dump()));
        });
        QObject::connect(&ws, &QWebSocket::textMessageReceived,
                         [this](const QString &text) { frames.append(Json::parse(text.toStdString())); });
        ws.open(QUrl(WsClient::socketUrlFor(apiUrl)));
    }
    // Frames are never removed, so this is the total since the socket opened, and tests compare
    // against running totals. A frame without a type counts as the empty string and matches no
    // name asked for here.
    int count(const char *type) const
    {
        int n = 0;
        for (const Json &f : frames)
            n += f.value("type", std::string()) == type ? 1 : 0;
        return n;
    }
    // Needs an open connection, hence the wait for "ready" before the first call.
    void send(const Json &frame) { ws.sendTextMessage(QString::fromStdString(frame.dump())); }
    QWebSocket ws;
    QList<Json> frames;
};

} // namespace

class TestLocalSvcReadStateRoutes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One long sequence on one channel: the read position and flags set by a step are the starting
    // point of the next.
    void mentionsAndFlags()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bea = fx.signUp(QStringLiteral("bea"));
        const CommunityReadStateRoutes c = makeCommunity(fx, ada, {&bea});
        const QString messages = c.apiUrl + QStringLiteral("/channels/") + c.text + QStringLiteral("/messages");
        std::vector<std::string> ids;
        // The first three are mentions of Bea: case does not matter, "@everyone" includes her, and
        // "@bean" matches because it begins with "@bea". The fourth has her name without the sign,
        // so five messages give three mentions.
        for (const char *text : {"hi @EVERYONE", "@Bea look", "@bean counts too", "bea without the sign", "plain"}) {
            const Raw sent = request("POST", messages, Json{{"content", text}}, ada.access);
            QCOMPARE(sent.status, 201);
            ids.push_back(sent.body.value("id", std::string()));
        }
        // Bea's own message must change nothing for her: had it counted, the list below would show
        // 6 unread and 4 mentions. It also must not move her read position, or fewer than 5 would
        // be left.
        QCOMPARE(request("POST", messages, Json{{"content", "@bea talking to myself"}}, bea.access).status, 201);
        const Raw list = request("GET", c.apiUrl + QStringLiteral("/channels/unread"), std::nullopt, bea.access);
        QCOMPARE(list.body["channels"].size(), size_t(1)); // text channels only
        QCOMPARE(list.body["channels"][0]["unread_count"], Json(5));
        QCOMPARE(list.body["channels"][0]["mention_count"], Json(3));
        // A read up to a message leaves the later ones unread.
        QCOMPARE(request("PUT", c.apiUrl + QStringLiteral("/channels/") + c.text + QStringLiteral("/read"),
                         Json{{"message_id", ids.at(2)}}, bea.access)
                     .status,
                 200);
        // ids.at(2) is the "@bean" message, the third of five, so the fourth and fifth remain. Her
        // own later message is again left out.
        QCOMPARE(request("GET", c.apiUrl + QStringLiteral("/channels/unread"), std::nullopt, bea.access)
                     .body["channels"][0]["unread_count"],
                 Json(2));

        // Flags: muting clears mentions-only and the reverse; each account has its own.
        const auto flagOf = [&](const char *path, const char *key, const Account &who) {
            // The lambda returns a copy of the value, which is needed because the response it is
            // read from is gone once the statement ends.
            return request("GET", c.apiUrl + QLatin1String(path), std::nullopt, who.access).body[key];
        };
        QCOMPARE(flagOf("/server/mute", "muted", bea), Json(false));
        // Mentions-only is set first so that the mute after it has something to clear. The channel
        // flags below go in the opposite order, so both directions are covered.
        QCOMPARE(request("PUT", c.apiUrl + QStringLiteral("/server/mentions-only"), std::nullopt, bea.access).status,
                 200);
        QCOMPARE(request("PUT", c.apiUrl + QStringLiteral("/server/mute"), std::nullopt, bea.access).status, 200);
        QCOMPARE(flagOf("/server/mute", "muted", bea), Json(true));
        QCOMPARE(flagOf("/server/mentions-only", "mentions_only", bea), Json(false));
        QCOMPARE(flagOf("/server/mute", "muted", ada), Json(false));
        QCOMPARE(request("DELETE", c.apiUrl + QStringLiteral("/server/mute"), std::nullopt, bea.access).status, 200);
        QCOMPARE(flagOf("/server/mute", "muted", bea), Json(false));
        const QString channel = c.apiUrl + QStringLiteral("/channels/") + c.text;
        QCOMPARE(request("PUT", channel + QStringLiteral("/mute"), std::nullopt, bea.access).status, 200);
        QCOMPARE(request("PUT", channel + QStringLiteral("/mentions-only"), std::nullopt, bea.access).status, 200);
        const Json entry =
            request("GET", c.apiUrl + QStringLiteral("/channels/unread"), std::nullopt, bea.access).body["channels"][0];
        QCOMPARE(entry["muted"], Json(false));
        QCOMPARE(entry["mentions_only"], Json(true));

        // A server-wide read, then unread puts back exactly the newest message of someone else.
        QCOMPARE(request("PUT", c.apiUrl + QStringLiteral("/server/read"), std::nullopt, bea.access).status, 200);
        // Two messages were unread before the server-wide read. The newest message in the channel
        // is Bea's own, so a count of 1 shows that the route passes over it and goes back to
        // "plain"; stopping at her own would give 0.
        QCOMPARE(request("PUT", channel + QStringLiteral("/unread"), std::nullopt, bea.access).body["unread"],
                 Json(true));
        QCOMPARE(request("GET", c.apiUrl + QStringLiteral("/channels/unread"), std::nullopt, bea.access)
                     .body["channels"][0]["unread_count"],
                 Json(1));
        // Nothing of others to mark unread: no effect.
        const CommunityReadStateRoutes empty = makeCommunity(fx, bea, {});
        // A channel without messages is answered with "unread" false.
        QCOMPARE(request("PUT", empty.apiUrl + QStringLiteral("/channels/") + empty.text + QStringLiteral("/unread"),
                         std::nullopt, bea.access)
                     .body["unread"],
                 Json(false));
    }

    // Qt Test runs refusals() once for each row, and QFETCH there looks the columns up by these
    // names.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path"); // {text}, {voice}, {foreign} are filled in
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("asOutsider");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // The channel exists, but in a community Ada has not joined; the answer is the same as for
        // an id that does not exist.
        QTest::newRow("read of another community's channel")
            << QByteArray("PUT") << "/channels/{foreign}/read" << QByteArray() << false << 404 << "CHANNEL_NOT_FOUND";
        QTest::newRow("mute of an unknown channel")
            << QByteArray("PUT") << "/channels/nope/mute" << QByteArray() << false << 404 << "CHANNEL_NOT_FOUND";
        QTest::newRow("read with a body that is not JSON")
            << QByteArray("PUT") << "/channels/{text}/read" << QByteArray("[1") << false << 400 << "INVALID_JSON";
        // This body parses but has a number where text belongs, so it gets a different code from
        // the unclosed array above.
        QTest::newRow("read with a message id not a text")
            << QByteArray("PUT") << "/channels/{text}/read" << QByteArray(R"({"message_id":5})") << false << 400
            << "INVALID_FIELD";
        // The outsider is signed in with a valid token and owns another community, so the 403 is
        // about membership, not sign-in.
        QTest::newRow("unread list of an outsider")
            << QByteArray("GET") << "/channels/unread" << QByteArray() << true << 403 << "NOT_A_MEMBER";
        QTest::newRow("presence for an outsider")
            << QByteArray("GET") << "/voice/presence" << QByteArray() << true << 403 << "NOT_A_MEMBER";
    }
    void refusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, asOutsider);
        QFETCH(int, status);
        QFETCH(QString, code);
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account out = fx.signUp(QStringLiteral("out"));
        const CommunityReadStateRoutes c = makeCommunity(fx, ada, {});
        const CommunityReadStateRoutes foreign = makeCommunity(fx, out, {});
        // Replaces in this row's own copy of the path; a path without placeholders passes through
        // unchanged.
        path.replace("{text}", c.text).replace("{voice}", c.voice).replace("{foreign}", foreign.text);
        // Sends raw bytes through a client of its own, since request() is given JSON values and
        // could not carry a broken body such as "[1".
        std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
        QNetworkRequest req{QUrl(c.apiUrl + path)};
        req.setRawHeader("Content-Type", "application/json");
        req.setRawHeader("Authorization", "Bearer " + (asOutsider ? out : ada).access.toUtf8());
        const http::Result r =
            testsupport::await(http::send(client.get(), req, method, body, std::chrono::seconds(10)));
        QCOMPARE(r.status, status);
        // A body that does not parse, or has no code, ends as an empty string, so the row fails on
        // the comparison.
        QCOMPARE(json::text(json::parse(r.body).value_or(Json())["code"]).value_or(QString()), code);
    }

    void framesNamingOtherChannelsAreIgnored()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bea = fx.signUp(QStringLiteral("bea"));
        const CommunityReadStateRoutes c = makeCommunity(fx, ada, {&bea});
        // Bea owns this one, so its channels are refused below because the socket belongs to the
        // other community, not because she lacks access to them.
        const CommunityReadStateRoutes foreign = makeCommunity(fx, bea, {});
        Socket adaWs(c.apiUrl, ada.access);
        Socket beaWs(c.apiUrl, bea.access);
        // Ada has to be listening before Bea joins, or she could miss the update that is counted.
        QVERIFY(spinUntil([&] { return adaWs.count("ready") == 1 && beaWs.count("ready") == 1; }));
        // The frames to be ignored go first and the valid join last on the same connection, which
        // keeps their order. A wrongly accepted join would thus add to Ada's count, and the valid
        // one succeeding shows that the bad frames did not end the connection.
        beaWs.send(Json{{"type", "voice_join"}, {"channel_id", c.text.toStdString()}});        // not a voice room
        beaWs.send(Json{{"type", "voice_join"}, {"channel_id", foreign.voice.toStdString()}}); // another community
        beaWs.send(Json{{"type", "voice_join"}, {"channel_id", 42}});
        beaWs.send(Json{{"type", "mark_read"}, {"channel_id", foreign.text.toStdString()}});
        beaWs.send(Json{{"type", "voice_join"}, {"channel_id", c.voice.toStdString()}, {"mic_enabled", true}});
        QVERIFY(spinUntil([&] { return adaWs.count("voice_presence_update") >= 1; }));
        QTest::qWait(50); // room for a second update, which must not come
        QCOMPARE(adaWs.count("voice_presence_update"), 1);
        const Json seat = request("GET", c.apiUrl + QStringLiteral("/voice/presence"), std::nullopt, ada.access).body;
        // Presence is keyed by channel id, with a list of seats under each; the microphone state
        // is the one sent in the join frame.
        QCOMPARE(seat["channels"][c.voice.toStdString()][0]["mic_enabled"], Json(true));
        QCOMPARE(seat["channel_names"][c.voice.toStdString()], Json("Lounge"));
        // The seat goes when its socket goes.
        beaWs.ws.close();
        // No leave frame is sent: the second update comes from the closed connection alone.
        // Waiting for it matters, as the list could still show the seat right after close().
        QVERIFY(spinUntil([&] { return adaWs.count("voice_presence_update") == 2; }));
        // The room's entry has to disappear altogether; an empty list left under its id would fail
        // here.
        QVERIFY(request("GET", c.apiUrl + QStringLiteral("/voice/presence"), std::nullopt, ada.access)
                    .body["channels"]
                    .empty());
    }
};

VEBRIN_TEST(TestLocalSvcReadStateRoutes)
#include "read_state_routes_test.moc"
