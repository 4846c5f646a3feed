// The local service as the media authority over a real media server (scripts/media through
// testsupport::MediaHarness): who gets a media token (and a share feed), and what the server does
// to feeds the service did not grant, to an account's older feed, to a kicked member, and after a
// restart.
#include <QSignalSpy>
#include <QWebSocket>

#include "core/media/room/room.h"
#include "core/media_room/scripted_janus.h"
#include "manual_timers.h"

#include "janus_feed.h"
#include "localsvc_fixture.h"
#include "media_authority.h"
#include "media_harness.h"
#include "test_registry.h"

using namespace svctest;

namespace {

// The claims of a signed envelope, read without its key.
Json claimsOf(const Json &token)
{
    const QList<QByteArray> parts = QByteArray::fromStdString(token.get<std::string>()).split('.');
    if (parts.size() != 3)
        return Json();
    return json::parse(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding)).value_or(Json());
}

struct MediaRoom
{
    QString api;
    QString voice;
    QString text;
};

MediaRoom makeMediaRoom(ServiceFixture &fx, const Account &owner, const QList<const Account *> &members)
{
    const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                Json{{"name", "Media"}, {"api_url", ""}, {"is_public", false}}, owner.access);
    MediaRoom r;
    r.api = *json::text(created.body["server"]["api_url"]);
    r.text = *json::text(
        request("GET", r.api + QStringLiteral("/channels"), std::nullopt, owner.access).body["channels"][0]["id"]);
    r.voice = *json::text(
        request("POST", r.api + QStringLiteral("/channels"), Json{{"name", "Lounge"}, {"type", "voice"}}, owner.access)
            .body["id"]);
    const Raw invite = request("POST", r.api + QStringLiteral("/invites"), Json::object(), owner.access);
    for (const Account *m : members)
        request("POST", r.api + QStringLiteral("/members/join"), Json{{"code", invite.body["code"]}}, m->access);
    return r;
}

Raw mediaToken(const MediaRoom &r, const Account &who, const QString &room, const QString &name = QString())
{
    return request("POST", r.api + QStringLiteral("/livekit/token"),
                   Json{{"room", room}, {"username", name.isEmpty() ? who.username : name}}, who.access);
}

constexpr qint64 kStreamBit = 0x4000;
constexpr qint64 kConnectBit = 0x80;

// The media server's refusal of a request that needs a right the caller lacks.
constexpr int kUnauthorized = 433;

int errorCodeOf(const Json &data)
{
    return data.is_object() && data.contains("error_code") && data["error_code"].is_number_integer()
               ? data["error_code"].get<int>()
               : 0;
}

QString janusTokenOf(const Json &claims)
{
    return QString::fromStdString(claims["janus"].get<std::string>());
}

// bob sits in the voice channel (his community socket's seat) and holds a joined feed there.
struct Seated
{
    std::unique_ptr<CommunitySocket> socket;
    std::unique_ptr<Feed> feed;
    Json claims;
};

// Whether `who` sits in the voice channel, as the owner's presence list says.
bool seatedIn(const MediaRoom &r, const Account &owner, const QString &userId)
{
    const Json channels =
        request("GET", r.api + QStringLiteral("/voice/presence"), std::nullopt, owner.access).body["channels"];
    const Json *seats = json::member(channels, r.voice.toStdString());
    if (!seats || !seats->is_array())
        return false;
    for (const Json &user : *seats)
        if (user.value("user_id", std::string()) == userId.toStdString())
            return true;
    return false;
}

Seated seat(ServiceFixture &fx, const testsupport::MediaHarness &media, const MediaRoom &r, const Account &owner,
            const Account &who)
{
    Seated seated;
    seated.socket = std::make_unique<CommunitySocket>(r.api, who.access);
    spinUntil([&] { return !seated.socket->ofType("ready").isEmpty(); });
    seated.socket->send(Json{{"type", "voice_join"}, {"channel_id", r.voice.toStdString()}});
    if (!spinUntil([&] { return seatedIn(r, owner, fx.userId(who)); }))
        return seated;
    const Raw token = mediaToken(r, who, QStringLiteral("channel_") + r.voice);
    if (token.status != 200)
        return seated;
    seated.claims = claimsOf(token.body["token"]);
    seated.feed = std::make_unique<Feed>(media.url(), janusTokenOf(seated.claims));
    seated.feed->join(seated.claims["room_id"].get<quint64>(), seated.claims["feed"].get<quint64>());
    return seated;
}

localsvc::Options withMedia(const testsupport::MediaHarness &media)
{
    localsvc::Options options;
    options.media = localsvc::JanusEndpoints::fromEnvFile(media.envFile());
    return options;
}

// What most cases stand on: the media server, the service as its authority, the owner ada and
// the member bob, and ada's community `r` with bob in it (`room` is its voice channel's media
// room). When there is no media server, the service runs without one and the case skips.
struct MediaCase
{
    enum class Cast { Ada, AdaAndBob };

    testsupport::MediaHarness media;
    ServiceFixture fx{media.available() ? withMedia(media) : localsvc::Options()};
    Account ada;
    Account bob;
    MediaRoom r;
    QString room;

    void signUp(Cast cast = Cast::AdaAndBob)
    {
        ada = fx.signUp(QStringLiteral("ada"));
        if (cast == Cast::AdaAndBob)
            bob = fx.signUp(QStringLiteral("bob"));
    }
    void makeCommunity()
    {
        r = bob.username.isEmpty() ? makeMediaRoom(fx, ada, {}) : makeMediaRoom(fx, ada, {&bob});
        room = QStringLiteral("channel_") + r.voice;
    }
    // Whether the service reached the media server.
    bool ready()
    {
        return spinUntil([&] { return fx.service->mediaAuthority().available(); });
    }
    // The cast in the community, once the service reached the media server.
    bool open(Cast cast = Cast::AdaAndBob)
    {
        signUp(cast);
        makeCommunity();
        return ready();
    }
};

} // namespace

class TestMediaAuthority : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withoutMediaServer()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const MediaRoom r = makeMediaRoom(fx, ada, {});
        const Raw answer = mediaToken(r, ada, QStringLiteral("channel_") + r.voice);
        QCOMPARE(answer.status, 503);
        QCOMPARE(answer.body["code"], Json("MEDIA_OFF"));
    }

    void tokenRefusals_data()
    {
        QTest::addColumn<QString>("room"); // {voice}, {text} filled in
        QTest::addColumn<bool>("denyConnect");
        QTest::addColumn<int>("status");
        QTest::newRow("granted") << "channel_{voice}" << false << 200;
        QTest::newRow("no CONNECT on the channel") << "channel_{voice}" << true << 403;
        QTest::newRow("a text channel") << "channel_{text}" << false << 404;
        QTest::newRow("no such channel") << "channel_nope" << false << 404;
        QTest::newRow("not a channel room") << "lobby" << false << 400;
        QTest::newRow("empty channel id") << "channel_" << false << 400;
    }
    void tokenRefusals()
    {
        QFETCH(QString, room);
        QFETCH(bool, denyConnect);
        QFETCH(int, status);
        MediaCase w;
        if (!w.media.available())
            QSKIP(qPrintable(w.media.why()));
        QVERIFY(w.open());
        auto &[media, fx, ada, bob, r, voiceRoom] = w;
        if (denyConnect)
            QCOMPARE(
                request("PUT", r.api + QStringLiteral("/channels/%1/overrides").arg(r.voice),
                        Json{{"target_type", "member"}, {"target_id", fx.userId(bob)}, {"allow", 0}, {"deny", 0x80}},
                        ada.access)
                    .status,
                200);
        room.replace(QStringLiteral("{voice}"), r.voice).replace(QStringLiteral("{text}"), r.text);
        const Raw answer = mediaToken(r, bob, room);
        QCOMPARE(answer.status, status);
        if (status != 200)
            return;
        QCOMPARE(answer.body["url"], Json(media.url().toString().toStdString()));
        const Json claims = claimsOf(answer.body["token"]);
        QCOMPARE(claims["room"], Json(room.toStdString()));
        QCOMPARE(claims["sub"], Json(fx.userId(bob).toStdString()));
        QVERIFY(claims["feed"].is_number_unsigned() && claims["janus"].is_string());
        // The owner holds every bit, whatever the channel's overrides say.
        QCOMPARE(mediaToken(r, ada, room).status, 200);
    }

    // Only granted feeds stay: a made-up feed, an account's older feed and a kicked member's feed
    // are kicked by the server, and their tokens stop working.
    void serverEnforcesGrants()
    {
        MediaCase w;
        if (!w.media.available())
            QSKIP(qPrintable(w.media.why()));
        QVERIFY(w.open());
        auto &[media, fx, ada, bob, r, room] = w;

        const Json adaClaims = claimsOf(mediaToken(r, ada, room).body["token"]);
        const quint64 roomId = adaClaims["room_id"].get<quint64>();
        Feed adaFeed(media.url(), janusTokenOf(adaClaims));
        QCOMPARE(adaFeed.join(roomId, adaClaims["feed"].get<quint64>()).value("videoroom", std::string()), "joined");

        // bob's token, used with a feed id of his own choosing.
        const Json bobClaims = claimsOf(mediaToken(r, bob, room).body["token"]);
        Feed forged(media.url(), janusTokenOf(bobClaims));
        QCOMPARE(forged.join(roomId, bobClaims["feed"].get<quint64>() + 1).value("videoroom", std::string()), "joined");
        QVERIFY(forged.kicked());

        // bob properly, then bob again from a second program: the first feed goes.
        const Json bobAgain = claimsOf(mediaToken(r, bob, room).body["token"]);
        Feed bobFirst(media.url(), janusTokenOf(bobAgain));
        QCOMPARE(bobFirst.join(roomId, bobAgain["feed"].get<quint64>()).value("videoroom", std::string()), "joined");
        const Json bobSecond = claimsOf(mediaToken(r, bob, room).body["token"]);
        Feed bobLater(media.url(), janusTokenOf(bobSecond));
        QCOMPARE(bobLater.join(roomId, bobSecond["feed"].get<quint64>()).value("videoroom", std::string()), "joined");
        QVERIFY(bobFirst.kicked());
        QVERIFY(!adaFeed.kicked(200));
        QCOMPARE(kindOf(bobFirst.call(Json{{"janus", "keepalive"}})), "error");
    }

    // The share feed: granted with the stream right only (the owner has it, a plain member not);
    // it rides beside its account's seat without taking it; a member's made-up share feed is
    // kicked like any feed no grant names, and a moderator's disconnect takes the share as well.
    void theShareFeedComesWithTheStreamRight()
    {
        MediaCase w;
        if (!w.media.available())
            QSKIP(qPrintable(w.media.why()));
        QVERIFY(w.open());
        auto &[media, fx, ada, bob, r, room] = w;

        const Json adaClaims = claimsOf(mediaToken(r, ada, room).body["token"]);
        const Json bobClaims = claimsOf(mediaToken(r, bob, room).body["token"]);
        QCOMPARE(adaClaims["grants"].value("screen_share", false), true);
        QVERIFY(adaClaims.value("share_feed", quint64(0)) != 0);
        QVERIFY(adaClaims["share_feed"] != adaClaims["feed"]);
        QCOMPARE(bobClaims["grants"].value("screen_share", true), false);
        QVERIFY(!bobClaims.contains("share_feed"));

        const quint64 roomId = adaClaims["room_id"].get<quint64>();
        const QString adaToken = janusTokenOf(adaClaims);
        Feed adaSeat(media.url(), adaToken);
        QCOMPARE(adaSeat.join(roomId, adaClaims["feed"].get<quint64>()).value("videoroom", std::string()), "joined");
        Feed adaShare(media.url(), adaToken);
        QCOMPARE(adaShare.join(roomId, adaClaims["share_feed"].get<quint64>()).value("videoroom", std::string()),
                 "joined");
        QVERIFY(!adaSeat.kicked(500));
        QVERIFY(!adaShare.kicked(10));

        const QString bobToken = janusTokenOf(bobClaims);
        Feed bobSeat(media.url(), bobToken);
        QCOMPARE(bobSeat.join(roomId, bobClaims["feed"].get<quint64>()).value("videoroom", std::string()), "joined");
        Feed bobShare(media.url(), bobToken);
        QCOMPARE(bobShare.join(roomId, bobClaims["feed"].get<quint64>() + 7).value("videoroom", std::string()),
                 "joined");
        QVERIFY(bobShare.kicked());
        QVERIFY(!bobSeat.kicked(200));

        // The share leaving on its own leaves the seat and its grant.
        adaShare.leave();
        QVERIFY(!adaSeat.kicked(300));
        QVERIFY(fx.service->mediaAuthority().feedsOf(room).contains(adaClaims["feed"].get<quint64>()));

        Feed adaShareAgain(media.url(), adaToken);
        QCOMPARE(adaShareAgain.join(roomId, adaClaims["share_feed"].get<quint64>()).value("videoroom", std::string()),
                 "joined");
        // The account in the room again from a second program: the older seat goes with its share.
        const Json adaAgain = claimsOf(mediaToken(r, ada, room).body["token"]);
        Feed adaLater(media.url(), janusTokenOf(adaAgain));
        QCOMPARE(adaLater.join(roomId, adaAgain["feed"].get<quint64>()).value("videoroom", std::string()), "joined");
        QVERIFY(adaSeat.kicked());
        QVERIFY(adaShareAgain.kicked());
        QVERIFY(!adaLater.kicked(200));
    }

    // A moderator's verdict reaches the member's feed: it is kicked and its token ends. A member
    // moved to another room keeps the old feed for a grace only, unless moved back meanwhile.
    void moderationEndsTheFeed_data()
    {
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<bool>("ends");
        QTest::newRow("kicked from the community") << "kick" << true;
        QTest::newRow("banned") << "ban" << true;
        QTest::newRow("disconnected from voice") << "disconnect" << true;
        QTest::newRow("moved to another room") << "move" << true;
        QTest::newRow("moved and moved back") << "move back" << false;
    }
    void moderationEndsTheFeed()
    {
        QFETCH(QString, verdict);
        QFETCH(bool, ends);
        MediaCase w;
        if (!w.media.available())
            QSKIP(qPrintable(w.media.why()));
        QVERIFY(w.open());
        auto &[media, fx, ada, bob, r, room] = w;
        CommunitySocket bobWs(r.api, bob.access);
        QVERIFY(spinUntil([&] { return !bobWs.ofType("ready").isEmpty(); }));
        bobWs.send(Json{{"type", "voice_join"}, {"channel_id", r.voice.toStdString()}});
        QVERIFY(spinUntil([&] {
            const Json channels =
                request("GET", r.api + QStringLiteral("/voice/presence"), std::nullopt, ada.access).body["channels"];
            const Json *seats = json::member(channels, r.voice.toStdString());
            return seats && seats->is_array() && !seats->empty();
        }));
        const Raw adaToken = mediaToken(r, ada, room);
        const Raw bobToken = mediaToken(r, bob, room);
        QCOMPARE(adaToken.status, 200);
        QCOMPARE(bobToken.status, 200);
        const Json adaClaims = claimsOf(adaToken.body["token"]);
        const Json bobClaims = claimsOf(bobToken.body["token"]);
        Feed adaFeed(media.url(), janusTokenOf(adaClaims));
        Feed bobFeed(media.url(), janusTokenOf(bobClaims));
        const quint64 roomId = bobClaims["room_id"].get<quint64>();
        QCOMPARE(adaFeed.join(roomId, adaClaims["feed"].get<quint64>()).value("videoroom", std::string()), "joined");
        QCOMPARE(bobFeed.join(roomId, bobClaims["feed"].get<quint64>()).value("videoroom", std::string()), "joined");

        const QString bobId = fx.userId(bob);
        const auto move = [&](const QString &to) {
            return request("POST", r.api + QStringLiteral("/voice/move"),
                           Json{{"user_id", bobId}, {"channel_id", to.toStdString()}}, ada.access);
        };
        fx.service->mediaAuthority().setMoveGraceMsForTesting(300);
        Raw acted;
        if (verdict.startsWith(u"move")) {
            const QString other = *json::text(request("POST", r.api + QStringLiteral("/channels"),
                                                      Json{{"name", "Back room"}, {"type", "voice"}}, ada.access)
                                                  .body["id"]);
            acted = move(other);
            if (verdict == u"move back")
                acted = move(r.voice);
        } else {
            acted = verdict == u"kick"
                        ? request("DELETE", r.api + QStringLiteral("/members/") + bobId, std::nullopt, ada.access)
                    : verdict == u"ban"
                        ? request("POST", r.api + QStringLiteral("/bans"), Json{{"user_id", bobId}}, ada.access)
                        : request("POST", r.api + QStringLiteral("/voice/disconnect"), Json{{"user_id", bobId}},
                                  ada.access);
        }
        QVERIFY2(acted.status == 200 || acted.status == 201, qPrintable(QString::number(acted.status)));
        if (!ends) {
            QVERIFY(!bobFeed.kicked(1000)); // three times the grace
            QCOMPARE(kindOf(bobFeed.call(Json{{"janus", "keepalive"}})), "ack");
            return;
        }
        QVERIFY(bobFeed.kicked());
        QCOMPARE(kindOf(bobFeed.call(Json{{"janus", "keepalive"}})), "error");
        QVERIFY(!adaFeed.kicked(200));
        QCOMPARE(kindOf(adaFeed.call(Json{{"janus", "keepalive"}})), "ack");
    }

    // A member who left comes back with the grant it holds (the program keeps its grants for
    // their lifetime), and the room waits for it.
    void aGrantLetsItsHolderBackAfterLeaving()
    {
        MediaCase w;
        if (!w.media.available())
            QSKIP(qPrintable(w.media.why()));
        QVERIFY(w.open(MediaCase::Cast::Ada));
        auto &[media, fx, ada, bob, r, room] = w;
        const Json claims = claimsOf(mediaToken(r, ada, room).body["token"]);
        const quint64 roomId = claims["room_id"].get<quint64>();
        const quint64 feed = claims["feed"].get<quint64>();
        const QString janus = janusTokenOf(claims);
        {
            Feed first(media.url(), janus);
            QCOMPARE(first.join(roomId, feed).value("videoroom", std::string()), "joined");
            QVERIFY(spinUntil([&] { return fx.service->mediaAuthority().feedsOf(room).size() == 1; }));
            first.leave();
        }
        QVERIFY(spinUntil([&] { return fx.service->mediaAuthority().feedsOf(room).isEmpty(); }));
        QVERIFY(fx.service->mediaAuthority().roomLive(room));
        Feed again(media.url(), janus);
        QCOMPARE(again.join(roomId, feed).value("videoroom", std::string()), "joined");
        QVERIFY(!again.kicked(500));
        QCOMPARE(kindOf(again.call(Json{{"janus", "keepalive"}})), "ack");
    }

    // The room client's signalling on the real server: it joins with the service's grant, and the
    // verdicts reach it as the right signals (a second program of the account, a community kick).
    void roomClientHearsTheVerdicts()
    {
        MediaCase w;
        if (!w.media.available())
            QSKIP(qPrintable(w.media.why()));
        QVERIFY(w.open());
        auto &[media, fx, ada, bob, r, room] = w;
        testsupport::ManualTimers timers;
        roomtest::ScriptedPeers peers;
        const auto joined = [&](media::room::Room &client, const Account &who) {
            QSignalSpy connected(&client, &media::room::Room::connected);
            const Raw token = mediaToken(r, who, room);
            return client.connectTo(QUrl(QString::fromStdString(token.body["url"].get<std::string>())),
                                    QString::fromStdString(token.body["token"].get<std::string>())) &&
                   spinUntil([&] { return connected.count() == 1; });
        };

        media::room::Room first(timers, peers);
        QVERIFY(joined(first, bob));
        QSignalSpy twin(&first, &media::room::Room::duplicateIdentity);
        QSignalSpy removed(&first, &media::room::Room::participantRemoved);
        media::room::Room second(timers, peers);
        QVERIFY(joined(second, bob));
        QVERIFY(spinUntil([&] { return twin.count() == 1; }));
        QCOMPARE(removed.count(), 0);
        QCOMPARE(first.state(), media::room::Room::State::Disconnected);

        QSignalSpy kicked(&second, &media::room::Room::participantRemoved);
        QCOMPARE(
            request("DELETE", r.api + QStringLiteral("/members/") + fx.userId(bob), std::nullopt, ada.access).status,
            200);
        QVERIFY(spinUntil([&] { return kicked.count() == 1; }));
        QCOMPARE(second.state(), media::room::Room::State::Disconnected);
    }

    // A call between users gets a real grant for the call's own room, for its participants only;
    // when the call ends its room goes and the feeds with it.
    void callJoinGrantsTheCallRoom()
    {
        MediaCase w;
        if (!w.media.available())
            QSKIP(qPrintable(w.media.why()));
        w.signUp();
        const Account cat = w.fx.signUp(QStringLiteral("cat"));
        QVERIFY(w.ready());
        auto &[media, fx, ada, bob, r, room] = w;
        const auto central = [&](const QByteArray &verb, const QString &path, const Account &who) {
            return request(verb, fx.base() + path, Json::object(), who.access);
        };
        const QString conv =
            *json::text(request("POST", fx.base() + QStringLiteral("/dm/conversations"),
                                Json{{"participant_ids", Json::array({fx.userId(bob).toStdString()})}}, ada.access)
                            .body["id"]);
        QCOMPARE(central("POST", QStringLiteral("/dm/conversations/%1/accept").arg(conv), bob).status, 200);
        const QString path = QStringLiteral("/dm/conversations/%1/call").arg(conv);

        const Raw started = central("POST", path, ada);
        QCOMPARE(started.status, 200);
        const QString callId = *json::text(started.body["call"]["id"]);
        const Json claims = claimsOf(started.body["token"]);
        QCOMPARE(claims["room"], Json(("call_" + callId).toStdString()));
        QCOMPARE(claims["sub"], Json(fx.userId(ada).toStdString()));
        QCOMPARE(started.body["url"], Json(media.url().toString().toStdString()));
        QVERIFY(central("POST", path, cat).status >= 400); // not a participant

        const Raw answered = central("POST", path, bob);
        QCOMPARE(answered.status, 200);
        QCOMPARE(claimsOf(answered.body["token"])["room_id"], claims["room_id"]);
        Feed adaFeed(media.url(), janusTokenOf(claims));
        QCOMPARE(adaFeed.join(claims["room_id"].get<quint64>(), claims["feed"].get<quint64>())
                     .value("videoroom", std::string()),
                 "joined");
        QCOMPARE(central("POST", path + QStringLiteral("/leave"), bob).status, 200);
        QCOMPARE(central("POST", path + QStringLiteral("/leave"), ada).status, 200);
        QVERIFY(spinUntil([&] { return !fx.service->mediaAuthority().roomLive("call_" + callId); }));
        QCOMPARE(kindOf(adaFeed.call(Json{{"janus", "keepalive"}})), "error");
    }

    // After the server restarts the service makes the room again and the token it handed out
    // before still lets its holder in.
    void tokenOutlivesServerRestart()
    {
        MediaCase w;
        if (!w.media.available())
            QSKIP(qPrintable(w.media.why()));
        QVERIFY(w.open(MediaCase::Cast::Ada));
        auto &[media, fx, ada, bob, r, room] = w;
        auto &authority = fx.service->mediaAuthority();
        const Json claims = claimsOf(mediaToken(r, ada, QStringLiteral("channel_") + r.voice).body["token"]);

        const int starts = authority.serverStarts();
        QVERIFY2(media.restartServer(), qPrintable(media.why()));
        QVERIFY(spinUntil(
            [&] {
                return authority.serverStarts() > starts && authority.roomLive(QStringLiteral("channel_") + r.voice);
            },
            8000));
        Feed feed(media.url(), janusTokenOf(claims));
        QCOMPARE(feed.join(claims["room_id"].get<quint64>(), claims["feed"].get<quint64>())
                     .value("videoroom", std::string()),
                 "joined");
        QVERIFY(!feed.kicked(300));
    }

    // A room admits only its own grants' tokens: a grant of another community's room opens no
    // seat here, before or after a ban, nor does the banned member's old grant. (What a listener
    // hears is measured end to end, with media.)
    void aRoomAdmitsOnlyItsOwnGrants_data()
    {
        QTest::addColumn<bool>("otherRoom"); // bob's token is of the second community's room
        QTest::addColumn<bool>("banned");    // bob is banned from the first community first
        QTest::addColumn<bool>("admitted");
        QTest::newRow("its own grant") << false << false << true;
        QTest::newRow("another room's grant") << true << false << false;
        QTest::newRow("banned, its old grant") << false << true << false;
        QTest::newRow("banned, another room's grant") << true << true << false;
    }
    void aRoomAdmitsOnlyItsOwnGrants()
    {
        QFETCH(bool, otherRoom);
        QFETCH(bool, banned);
        QFETCH(bool, admitted);
        MediaCase w;
        if (!w.media.available())
            QSKIP(qPrintable(w.media.why()));
        w.signUp();
        w.makeCommunity();
        const MediaRoom second = makeMediaRoom(w.fx, w.ada, {&w.bob});
        QVERIFY(w.ready());
        auto &[media, fx, ada, bob, first, firstRoom] = w;
        const Json adaClaims = claimsOf(mediaToken(first, ada, QStringLiteral("channel_") + first.voice).body["token"]);
        const quint64 roomId = adaClaims["room_id"].get<quint64>();
        Feed adaFeed(media.url(), janusTokenOf(adaClaims));
        QCOMPARE(adaFeed.join(roomId, adaClaims["feed"].get<quint64>()).value("videoroom", std::string()), "joined");

        const Json own = claimsOf(mediaToken(first, bob, QStringLiteral("channel_") + first.voice).body["token"]);
        const Json other = claimsOf(mediaToken(second, bob, QStringLiteral("channel_") + second.voice).body["token"]);
        QVERIFY(own["room_id"] != other["room_id"]);
        if (banned)
            QCOMPARE(request("POST", first.api + QStringLiteral("/bans"), Json{{"user_id", fx.userId(bob)}}, ada.access)
                         .status,
                     200);
        const Json &used = otherRoom ? other : own;
        Feed bobFeed(media.url(), janusTokenOf(banned && !otherRoom ? own : used));
        const Json answer = bobFeed.join(roomId, used["feed"].get<quint64>());
        if (admitted) {
            QCOMPARE(answer.value("videoroom", std::string()), "joined");
            return;
        }
        QVERIFY2(answer.value("videoroom", std::string()) != "joined" &&
                     answer.value("videoroom", std::string()) != "attached",
                 answer.dump().c_str());
        if (!banned || otherRoom)
            QCOMPARE(errorCodeOf(answer), kUnauthorized);
    }

    // Rights taken from a member who sits in the room reach its seat: a timeout or a lost
    // VIEW or CONNECT disconnects it (the seat goes, its program hears "voice_kick", its token
    // ends), a lost SPEAK keeps it seated but silent, a lost STREAM without video.
    void sanctionsReachTheSeat_data()
    {
        QTest::addColumn<QString>("sanction");
        QTest::addColumn<bool>("disconnected");
        QTest::newRow("timed out") << "timeout" << true;
        QTest::newRow("CONNECT denied") << "deny 128" << true;
        QTest::newRow("VIEW denied") << "deny 1" << true;
        QTest::newRow("SPEAK denied") << "deny 256" << false;
        QTest::newRow("STREAM taken back") << "stream" << false;
        QTest::newRow("the default role loses CONNECT") << "role 128" << true;
        QTest::newRow("the default role loses SPEAK") << "role 256" << false;
        QTest::newRow("the role that gave CONNECT taken") << "unrole" << true;
    }
    void sanctionsReachTheSeat()
    {
        QFETCH(QString, sanction);
        QFETCH(bool, disconnected);
        MediaCase w;
        if (!w.media.available())
            QSKIP(qPrintable(w.media.why()));
        QVERIFY(w.open());
        auto &[media, fx, ada, bob, r, room] = w;
        const QString bobId = fx.userId(bob);
        const QString overrides = r.api + QStringLiteral("/channels/%1/overrides").arg(r.voice);
        const auto override = [&](qint64 allow, qint64 deny) {
            return request("PUT", overrides,
                           Json{{"target_type", "member"}, {"target_id", bobId}, {"allow", allow}, {"deny", deny}},
                           ada.access)
                .status;
        };
        if (sanction == u"stream")
            QCOMPARE(override(kStreamBit, 0), 200);
        // A role change, no override: the default role's bits, or a role of bob's that gave CONNECT.
        QString everyone, voiceRole;
        qint64 everyoneBits = 0;
        const Raw roles = request("GET", r.api + QStringLiteral("/roles"), std::nullopt, ada.access);
        for (const Json &role : roles.body["roles"])
            if (role.value("is_default", false)) {
                everyone = *json::text(role["id"]);
                everyoneBits = role["permissions"].get<qint64>();
            }
        QVERIFY(!everyone.isEmpty());
        const auto setEveryone = [&](qint64 bits) {
            return request("PATCH", r.api + QStringLiteral("/roles/") + everyone, Json{{"permissions", bits}},
                           ada.access)
                .status;
        };
        if (sanction == u"unrole") {
            QCOMPARE(setEveryone(everyoneBits & ~kConnectBit), 200);
            voiceRole = *json::text(request("POST", r.api + QStringLiteral("/roles"),
                                            Json{{"name", "voice"}, {"permissions", kConnectBit}}, ada.access)
                                        .body["id"]);
            QCOMPARE(request("PUT", r.api + QStringLiteral("/members/%1/roles/%2").arg(bobId, voiceRole),
                             Json::object(), ada.access)
                         .status,
                     200);
        }
        Seated bob1 = seat(fx, media, r, ada, bob);
        QVERIFY(bob1.feed);
        auto &authority = fx.service->mediaAuthority();
        QVERIFY(spinUntil([&] { return authority.feedsOf(room).contains(bob1.claims["feed"].get<quint64>()); }));
        QVERIFY(authority.mayPublish(room, bobId, false));
        QCOMPARE(authority.mayPublish(room, bobId, true), sanction == u"stream");

        if (sanction == u"timeout")
            QCOMPARE(request("POST", r.api + QStringLiteral("/members/%1/timeout").arg(bobId),
                             Json{{"duration_seconds", 600}}, ada.access)
                         .status,
                     200);
        else if (sanction == u"stream")
            QCOMPARE(override(0, 0), 200);
        else if (sanction.startsWith(u"role"))
            QCOMPARE(setEveryone(everyoneBits & ~sanction.section(u' ', 1).toLongLong()), 200);
        else if (sanction == u"unrole")
            QCOMPARE(request("DELETE", r.api + QStringLiteral("/members/%1/roles/%2").arg(bobId, voiceRole),
                             std::nullopt, ada.access)
                         .status,
                     200);
        else
            QCOMPARE(override(0, sanction.section(u' ', 1).toLongLong()), 200);

        if (disconnected) {
            QVERIFY(bob1.feed->kicked());
            QVERIFY(spinUntil([&] { return !bob1.socket->ofType("voice_kick").isEmpty(); }));
            QVERIFY(!seatedIn(r, ada, bobId));
            QCOMPARE(kindOf(bob1.feed->call(Json{{"janus", "keepalive"}})), "error");
            // Nor may he come back in.
            if (sanction != u"timeout")
                QCOMPARE(mediaToken(r, bob, room).status, 403);
            return;
        }
        QVERIFY(spinUntil([&] {
            return sanction == u"stream" ? !authority.mayPublish(room, bobId, true)
                                         : !authority.mayPublish(room, bobId, false);
        }));
        QVERIFY(!bob1.feed->kicked(300));
        QVERIFY(seatedIn(r, ada, bobId));
        // What he may do now: listen, and a new grant says so.
        const Json again = claimsOf(mediaToken(r, bob, room).body["token"]);
        QCOMPARE(again["grants"].value("publish", true), sanction != u"role 256" && sanction != u"deny 256");
        QCOMPARE(again["grants"].value("screen_share", true), false);
    }

    // A joined grant is looked at again when it expires and lives on while its holder may be
    // there; a grant whose holder left ends then, and its token no longer opens the room.
    void aJoinedGrantIsRenewedAtItsEnd()
    {
        MediaCase w;
        if (!w.media.available())
            QSKIP(qPrintable(w.media.why()));
        QVERIFY(w.open());
        auto &[media, fx, ada, bob, r, room] = w;
        auto &authority = fx.service->mediaAuthority();
        const QString adaId = fx.userId(ada), bobId = fx.userId(bob);
        Seated bob1 = seat(fx, media, r, ada, bob);
        QVERIFY(bob1.feed);
        const quint64 bobFeed = bob1.claims["feed"].get<quint64>();
        QVERIFY(spinUntil([&] { return authority.feedsOf(room).contains(bobFeed); }));
        const Json adaClaims = claimsOf(mediaToken(r, ada, room).body["token"]);
        const quint64 roomId = adaClaims["room_id"].get<quint64>();
        const quint64 adaFeed = adaClaims["feed"].get<quint64>();
        {
            Feed first(media.url(), janusTokenOf(adaClaims));
            QCOMPARE(first.join(roomId, adaFeed).value("videoroom", std::string()), "joined");
            QVERIFY(spinUntil([&] { return authority.feedsOf(room).contains(adaFeed); }));
            first.leave();
            QVERIFY(spinUntil([&] { return !authority.feedsOf(room).contains(adaFeed); }));
        }

        // Past the grants' end (only the media server is asked from here: the accounts' own
        // sign-ins ended too).
        *fx.clock.shiftMs = localsvc::MediaAuthority::kGrantTtlMs + 1000;
        authority.setExpiryCheckMsForTesting(50);
        QVERIFY(authority.mayPublish(room, adaId, false)); // her grant, until it is looked at
        QVERIFY(spinUntil([&] { return !authority.mayPublish(room, adaId, false); }));
        // The server forgets the token a moment later (a feed that still came in names no grant).
        QVERIFY(spinUntil([&] {
            Feed again(media.url(), janusTokenOf(adaClaims));
            return again.join(roomId, adaFeed).value("videoroom", std::string()) != "joined";
        }));
        QVERIFY(!bob1.feed->kicked(300));
        QCOMPARE(kindOf(bob1.feed->call(Json{{"janus", "keepalive"}})), "ack");
        QVERIFY(authority.mayPublish(room, bobId, false));
        QVERIFY(authority.feedsOf(room).contains(bobFeed));
    }

    // A feed shows the server only its own grant's account: one showing another member, a made-up
    // name or its share's name on its seat is kicked; the rightful one stays.
    void aFeedShowsOnlyItsOwnName_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("kicked");
        QTest::newRow("its own account") << "bob" << false;
        QTest::newRow("its share feed's own name") << "share" << false;
        QTest::newRow("no name") << "" << false;
        QTest::newRow("another member") << "ada" << true;
        QTest::newRow("a made-up name") << "the owner" << true;
        QTest::newRow("its share's name on its seat") << "share on seat" << true;
        QTest::newRow("renamed after the join") << "rename" << true;
    }
    void aFeedShowsOnlyItsOwnName()
    {
        QFETCH(QString, shown);
        QFETCH(bool, kicked);
        MediaCase w;
        if (!w.media.available())
            QSKIP(qPrintable(w.media.why()));
        QVERIFY(w.open());
        auto &[media, fx, ada, bob, r, room] = w;
        // bob may share (the stream right), so his grant names a share feed.
        QCOMPARE(
            request("PUT", r.api + QStringLiteral("/channels/%1/overrides").arg(r.voice),
                    Json{{"target_type", "member"}, {"target_id", fx.userId(bob)}, {"allow", kStreamBit}, {"deny", 0}},
                    ada.access)
                .status,
            200);
        const Json claims = claimsOf(mediaToken(r, bob, room).body["token"]);
        const quint64 roomId = claims["room_id"].get<quint64>();
        const bool share = shown == u"share";
        const quint64 feed = claims[share ? "share_feed" : "feed"].get<quint64>();
        const QString bobId = fx.userId(bob);
        const QString display = shown == u"bob" || shown == u"rename" ? bobId
                                : shown == u"ada"                     ? fx.userId(ada)
                                : share || shown == u"share on seat"  ? QStringLiteral("screen_share:") + bobId
                                                                      : shown;
        Feed bobFeed(media.url(), janusTokenOf(claims));
        QCOMPARE(bobFeed.join(roomId, feed, display).value("videoroom", std::string()), "joined");
        if (shown == u"rename")
            bobFeed.request(Json{{"request", "configure"}, {"display", fx.userId(ada).toStdString()}});
        QCOMPARE(bobFeed.kicked(kicked ? 3000 : 500), kicked);
        if (!kicked && !share)
            QVERIFY(fx.service->mediaAuthority().feedsOf(room).contains(feed));
    }

    // A block ends a running call between the two, whichever side blocks: the blocked side's
    // token stops working and the call's room goes.
    void aBlockEndsTheCall_data()
    {
        QTest::addColumn<bool>("calleeBlocks");
        QTest::newRow("the callee blocks the caller") << true;
        QTest::newRow("the caller blocks the callee") << false;
    }
    void aBlockEndsTheCall()
    {
        QFETCH(bool, calleeBlocks);
        MediaCase w;
        if (!w.media.available())
            QSKIP(qPrintable(w.media.why()));
        w.signUp();
        QVERIFY(w.ready());
        auto &[media, fx, ada, bob, r, room] = w;
        const QString conv =
            *json::text(request("POST", fx.base() + QStringLiteral("/dm/conversations"),
                                Json{{"participant_ids", Json::array({fx.userId(bob).toStdString()})}}, ada.access)
                            .body["id"]);
        QCOMPARE(request("POST", fx.base() + QStringLiteral("/dm/conversations/%1/accept").arg(conv), Json::object(),
                         bob.access)
                     .status,
                 200);
        const QString path = fx.base() + QStringLiteral("/dm/conversations/%1/call").arg(conv);
        const Raw started = request("POST", path, Json::object(), ada.access);
        const Raw answered = request("POST", path, Json::object(), bob.access);
        QCOMPARE(started.status, 200);
        QCOMPARE(answered.status, 200);
        const QString callRoom = QStringLiteral("call_") + *json::text(started.body["call"]["id"]);
        const Json adaClaims = claimsOf(started.body["token"]);
        const Json bobClaims = claimsOf(answered.body["token"]);
        Feed adaFeed(media.url(), janusTokenOf(adaClaims));
        Feed bobFeed(media.url(), janusTokenOf(bobClaims));
        QCOMPARE(adaFeed.join(adaClaims["room_id"].get<quint64>(), adaClaims["feed"].get<quint64>())
                     .value("videoroom", std::string()),
                 "joined");
        QCOMPARE(bobFeed.join(bobClaims["room_id"].get<quint64>(), bobClaims["feed"].get<quint64>())
                     .value("videoroom", std::string()),
                 "joined");

        const Account &blocker = calleeBlocks ? bob : ada;
        const Account &blocked = calleeBlocks ? ada : bob;
        Feed &blockedFeed = calleeBlocks ? adaFeed : bobFeed;
        QCOMPARE(request("POST", fx.base() + QStringLiteral("/friends/block"),
                         Json{{"user_id", fx.userId(blocked).toStdString()}}, blocker.access)
                     .status,
                 200);
        QVERIFY(spinUntil([&] { return !fx.service->mediaAuthority().roomLive(callRoom); }));
        QCOMPARE(kindOf(blockedFeed.call(Json{{"janus", "keepalive"}})), "error");
        const Raw calls = request("GET", fx.base() + QStringLiteral("/dm/calls"), std::nullopt, blocked.access);
        QVERIFY2(calls.body["calls"].empty(), calls.body.dump().c_str());
    }

    // Only the service makes rooms on the media server: a member's token neither creates one
    // nor forwards a room's media elsewhere.
    void onlyTheServiceMakesRooms_data()
    {
        QTest::addColumn<QString>("ask");
        QTest::newRow("create") << "create";
        QTest::newRow("create with a guessed key") << "create key";
        QTest::newRow("forward a room's media") << "rtp_forward";
    }
    void onlyTheServiceMakesRooms()
    {
        QFETCH(QString, ask);
        MediaCase w;
        if (!w.media.available())
            QSKIP(qPrintable(w.media.why()));
        QVERIFY(w.open());
        auto &[media, fx, ada, bob, r, room] = w;
        const Json claims = claimsOf(mediaToken(r, bob, QStringLiteral("channel_") + r.voice).body["token"]);
        Feed feed(media.url(), janusTokenOf(claims));
        const quint64 made = 4242;
        Json body = ask == u"rtp_forward"
                        ? Json{{"request", "rtp_forward"},
                               {"room", claims["room_id"]},
                               {"publisher_id", claims["feed"]},
                               {"host", "127.0.0.1"},
                               {"audio_port", 5002}}
                        : Json{{"request", "create"}, {"room", made}, {"publishers", 100}, {"bitrate", 100000000}};
        if (ask == u"create key")
            body["admin_key"] = "vebrin";
        const Json answer = feed.request(body);
        QVERIFY2(errorCodeOf(answer) != 0, answer.dump().c_str());
        if (ask != u"rtp_forward")
            QCOMPARE(feed.request(Json{{"request", "exists"}, {"room", made}}).value("exists", true), false);
    }

    // Grants are few per account and minute, and a new grant of the same room takes the old
    // one's token off the server.
    void grantsAreFewAndReplaced_data()
    {
        QTest::addColumn<bool>("burst");
        QTest::newRow("a burst of grants") << true;
        QTest::newRow("a new grant replaces the old") << false;
    }
    void grantsAreFewAndReplaced()
    {
        QFETCH(bool, burst);
        MediaCase w;
        if (!w.media.available())
            QSKIP(qPrintable(w.media.why()));
        QVERIFY(w.open());
        auto &[media, fx, ada, bob, r, room] = w;
        if (burst) {
            for (int i = 0; i < localsvc::MediaAuthority::kGrantsPerMinute; ++i)
                QCOMPARE(mediaToken(r, bob, room).status, 200);
            const Raw refused = mediaToken(r, bob, room);
            QCOMPARE(refused.status, 429);
            QCOMPARE(mediaToken(r, ada, room).status, 200); // another account's own budget
            return;
        }
        const Json old = claimsOf(mediaToken(r, bob, room).body["token"]);
        const Json fresh = claimsOf(mediaToken(r, bob, room).body["token"]);
        Feed oldFeed(media.url(), janusTokenOf(old));
        QCOMPARE(kindOf(oldFeed.call(Json{{"janus", "create"}})), "error");
        Feed freshFeed(media.url(), janusTokenOf(fresh));
        QCOMPARE(freshFeed.join(fresh["room_id"].get<quint64>(), fresh["feed"].get<quint64>())
                     .value("videoroom", std::string()),
                 "joined");
    }

    // The name a grant shows is the member's own (its nickname in the community, else its
    // account's name), whatever the request asks for.
    void theShownNameIsTheMembers_data()
    {
        QTest::addColumn<QString>("nickname");
        QTest::newRow("the account's name") << "";
        QTest::newRow("the nickname") << "Bobby";
    }
    void theShownNameIsTheMembers()
    {
        QFETCH(QString, nickname);
        MediaCase w;
        if (!w.media.available())
            QSKIP(qPrintable(w.media.why()));
        QVERIFY(w.open());
        auto &[media, fx, ada, bob, r, room] = w;
        if (!nickname.isEmpty())
            QCOMPARE(request("PATCH", r.api + QStringLiteral("/members/%1/nickname").arg(fx.userId(bob)),
                             Json{{"nickname", nickname}}, ada.access)
                         .status,
                     200);
        const Json claims =
            claimsOf(mediaToken(r, bob, QStringLiteral("channel_") + r.voice, ada.username).body["token"]);
        QCOMPARE(claims["name"], Json((nickname.isEmpty() ? bob.username : nickname).toStdString()));
    }
};

VEBRIN_TEST(TestMediaAuthority)
#include "media_authority_test.moc"
