// The rules behind the ways into the main window: notification payloads read into what they
// open, the joined server a message link names, the push-to-talk key while the window has the
// focus, and the egg game's message for a call on another server.
#include "core/home/link_rules.h"
#include "core/home/push_payload.h"
#include "core/home/share_targets.h"
#include "test_registry.h"

using home::KeyPhase;
using home::PttKeyEffect;
using RoutedPush = home::PushPayload;

Q_DECLARE_METATYPE(RoutedPush::Kind)
Q_DECLARE_METATYPE(KeyPhase)
Q_DECLARE_METATYPE(PttKeyEffect)

namespace {

// The slug has no default because the link lookup depends on it, while the name matters just to
// the egg game's message. Both can be passed as a null QString to get a server without one.
Server serverRoutingRules(const QString &id, const QString &slug, const QString &name = QStringLiteral("Tea room"))
{
    return Server::fromJson(Json{{"id", id}, {"slug", slug}, {"name", name}});
}

} // namespace

class TestRoutingRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void payloadsReadIntoWhatTheyOpen_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<RoutedPush::Kind>("kind");
        // The four ids are joined with bars in this fixed order, so one cell checks them all,
        // including those that must stay empty. "s1|c1||" means server s1, channel c1, no
        // conversation and no game.
        QTest::addColumn<QString>("ids"); // server|channel|conversation|game
        using K = RoutedPush::Kind;
        QTest::newRow("call") << R"({"type":"dm_call","conversation_id":"d1"})" << K::dmCall << "||d1|";
        QTest::newRow("call accepted") << R"({"type":"dm_call_accept","conversation_id":"d1"})" << K::dmCallAccept
                                       << "||d1|";
        QTest::newRow("conversation") << R"({"type":"dm","conversation_id":"d1"})" << K::dm << "||d1|";
        // Ids may arrive as numbers and are read into text: 42 becomes "42". The two rows after it
        // show that a missing id and an empty one are the same, and that a conversation payload
        // without a usable id opens nothing.
        QTest::newRow("conversation id as number") << R"({"type":"dm","conversation_id":42})" << K::dm << "||42|";
        QTest::newRow("conversation without id") << R"({"type":"dm"})" << K::none << "|||";
        QTest::newRow("conversation with empty id") << R"({"type":"dm","conversation_id":""})" << K::none << "|||";
        QTest::newRow("friend request") << R"({"type":"friend_request"})" << K::friendRequest << "|||";
        QTest::newRow("gift") << R"({"type":"sparks_gift","server_id":"s1"})" << K::sparksGift << "s1|||";
        QTest::newRow("gift without server") << R"({"type":"sparks_gift"})" << K::none << "|||";
        QTest::newRow("round result") << R"({"type":"quorin_world_result","game_id":"g1"})" << K::quorinWorldResult
                                      << "|||g1";
        // Unlike the gift, which needs its server, a round result keeps its kind without the game
        // id. Code that opens it has to cope with an empty gameId.
        QTest::newRow("round result without game")
            << R"({"type":"quorin_world_result"})" << K::quorinWorldResult << "|||";
        QTest::newRow("channel") << R"({"type":"channel","server_id":"s1","channel_id":"c1"})" << K::channel
                                 << "s1|c1||";
        // A payload that lacks a required id gets the kind none but keeps the ids it did have,
        // here s1. Callers must therefore decide by the kind and not by whether an id is filled.
        QTest::newRow("channel without channel id") << R"({"type":"channel","server_id":"s1"})" << K::none << "s1|||";
        QTest::newRow("channel without server id") << R"({"type":"channel","channel_id":"c1"})" << K::none << "|c1||";
        QTest::newRow("voice waiting") << R"({"type":"voice_waiting","server_id":"s1","channel_id":"v1"})"
                                       << K::voiceWaiting << "s1|v1||";
        // An id that is neither text nor a number, here an object, is read as missing. That drops
        // the kind to none, while the channel id v1 next to it survives.
        QTest::newRow("voice waiting id an object")
            << R"({"type":"voice_waiting","server_id":{},"channel_id":"v1"})" << K::none << "|v1||";
        QTest::newRow("unknown type") << R"({"type":"party","server_id":"s1"})" << K::none << "s1|||";
        QTest::newRow("type not text") << R"({"type":7})" << K::none << "|||";
        // With no type at all the ids are not read either, so s1 is absent from the result. An
        // unknown type given as text, as in "party" above, does keep its server id.
        QTest::newRow("no type") << R"({"server_id":"s1"})" << K::none << "|||";
        // The payload comes from outside, so valid JSON of the wrong shape, such as an array or
        // null, has to give an empty result and not an exception.
        QTest::newRow("not an object") << R"(["dm"])" << K::none << "|||";
        QTest::newRow("null") << "null" << K::none << "|||";
    }
    void payloadsReadIntoWhatTheyOpen()
    {
        QFETCH(QString, payload);
        // Json::parse throws on malformed text before read() is reached, so each payload in the
        // table must be valid JSON.
        const RoutedPush read = RoutedPush::read(Json::parse(payload.toStdString()));
        QTEST(read.kind, "kind");
        QTEST(QStringList({read.serverId, read.channelId, read.conversationId, read.gameId}).join(QLatin1Char('|')),
              "ids");
    }

    void shareOffersOpenTextChannelsOnly()
    {
        // The entries cover one reason each to be dropped: v1 is a voice channel, "th" has a
        // parent channel, "no" is marked without access, and the last is not an object. A missing
        // has_access counts as access, as for t1, and the game channel g1 is offered along with
        // the text ones.
        const Json reply = Json::parse(R"({"channels":[
            {"id":"t1","type":"text"},
            {"id":"v1","type":"voice"},
            {"id":"th","type":"text","parent_channel_id":"t1"},
            {"id":"no","type":"text","has_access":false},
            {"id":"g1","type":"game"},
            {"id":"t2","type":"text","has_access":true},
            "junk"]})");
        QStringList ids;
        for (const Channel &c : home::shareableTextChannels(reply))
            ids << c.id();
        // The result keeps the order of the reply. A reply without a channel list gives an empty
        // result, as the next check shows.
        QCOMPARE(ids, (QStringList{"t1", "g1", "t2"}));
        QVERIFY(home::shareableTextChannels(Json::object()).isEmpty());
    }

    void messageLinkFindsJoinedServerBySlug_data()
    {
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("server"); // "" none
        QTest::newRow("exact") << "tea"
                               << "s1";
        QTest::newRow("case differs") << "TeA"
                                      << "s1";
        // The slugs "Twin" and "twin" belong to s2 and s3. Since case is ignored both match, and
        // the first in the list wins, even though s3 has the exact spelling.
        QTest::newRow("first of two") << "twin"
                                      << "s2";
        QTest::newRow("not joined") << "coffee"
                                    << "";
        QTest::newRow("empty slug never matches an empty one") << ""
                                                               << "";
    }
    void messageLinkFindsJoinedServerBySlug()
    {
        QFETCH(QString, slug);
        QFETCH(QString, server);
        // s0 has no slug and stands first, so a lookup that compared an empty slug like any other
        // would return it for the empty row.
        const QList<Server> servers{::serverRoutingRules(QStringLiteral("s0"), QString()),
                                    ::serverRoutingRules(QStringLiteral("s1"), QStringLiteral("tea")),
                                    ::serverRoutingRules(QStringLiteral("s2"), QStringLiteral("Twin")),
                                    ::serverRoutingRules(QStringLiteral("s3"), QStringLiteral("twin"))};
        const std::optional<Server> found = home::serverForSlug(servers, slug);
        // A null QString compares equal to an empty one, so "not found" matches the empty cell of
        // the table.
        QCOMPARE(found ? found->id() : QString(), server);
    }

    void pushToTalkKey_data()
    {
        // The key is handled only if voice is connected, push-to-talk is on, a key is set, no text
        // field has the focus and the pressed key is the one set. Each notHandled row breaks
        // exactly one of these conditions and keeps the rest.
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("ptt");
        QTest::addColumn<bool>("keySet");
        QTest::addColumn<bool>("typing");
        QTest::addColumn<int>("key");
        QTest::addColumn<KeyPhase>("phase");
        QTest::addColumn<PttKeyEffect>("effect");
        using E = PttKeyEffect;
        QTest::newRow("down") << true << true << true << false << 32 << KeyPhase::down << E::activate;
        // Holding a key down sends repeats, which must keep the microphone on and not toggle it.
        QTest::newRow("repeat keeps it on") << true << true << true << false << 32 << KeyPhase::repeat << E::activate;
        QTest::newRow("up") << true << true << true << false << 32 << KeyPhase::up << E::deactivate;
        // An event of the right key that is neither down, repeat nor up changes nothing, yet has a
        // result of its own, distinct from notHandled, which is for events that are not
        // push-to-talk's.
        QTest::newRow("other event of the key")
            << true << true << true << false << 32 << KeyPhase::other << E::swallowed;
        QTest::newRow("another key") << true << true << true << false << 65 << KeyPhase::down << E::notHandled;
        QTest::newRow("typing in a field") << true << true << true << true << 32 << KeyPhase::down << E::notHandled;
        QTest::newRow("not in voice") << false << true << true << false << 32 << KeyPhase::down << E::notHandled;
        QTest::newRow("voice activation mode")
            << true << false << true << false << 32 << KeyPhase::down << E::notHandled;
        QTest::newRow("no key loaded") << true << true << false << false << 32 << KeyPhase::down << E::notHandled;
    }
    void pushToTalkKey()
    {
        QFETCH(bool, connected);
        QFETCH(bool, ptt);
        QFETCH(bool, keySet);
        QFETCH(bool, typing);
        QFETCH(int, key);
        QFETCH(KeyPhase, phase);
        home::PttKeyInput in;
        in.voiceConnected = connected;
        in.pttMode = ptt;
        // Without this assignment the input has no key to compare with, so the pressed 32 must not
        // match.
        if (keySet)
            in.pttKeyId = 32;
        in.textFieldFocused = typing;
        in.key = key;
        in.phase = phase;
        QTEST(home::pttKeyEffect(in), "effect");
    }

    void eggGameNamesTheOtherCallsServer_data()
    {
        QTest::addColumn<QString>("voiceServer");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("server");
        // The name is wrapped in the Unicode isolate characters U+2068 and U+2069, so that a name
        // written right to left cannot reorder the sentence around it. A server with an empty name
        // and one that is not in the list both fall back to the plain text, which has no gap to
        // fill.
        QTest::newRow("named") << "s1"
                               << "pet_none_other_call" << QStringLiteral("\u2068Tea room\u2069");
        QTest::newRow("empty name") << "s2"
                                    << "pet_none_other_call_plain"
                                    << "";
        QTest::newRow("not listed") << "s9"
                                    << "pet_none_other_call_plain"
                                    << "";
    }
    void eggGameNamesTheOtherCallsServer()
    {
        QFETCH(QString, voiceServer);
        const QList<Server> servers{serverRoutingRules(QStringLiteral("s1"), QStringLiteral("tea")),
                                    serverRoutingRules(QStringLiteral("s2"), QStringLiteral("x"), QString())};
        const home::KeyedText text = home::otherCallMessage(servers, voiceServer);
        QTEST(text.key, "key");
        QString named;
        // The arguments are searched by name, so their order does not matter. If there is no
        // "server" among them, the variable stays null, which equals the empty cell of the plain
        // rows.
        for (const auto &[name, value] : text.args)
            if (name == QLatin1String("server"))
                named = value;
        QTEST(named, "server");
    }
};

VEBRIN_TEST(TestRoutingRules)
#include "routing_rules_test.moc"
