// Calls between users in the home state, on a recording voice session and the scripted peer: the
// tone that plays for each state of the card and of the user's call, the end of a call that
// vanished, placing a call, and the calls a notification opens.
#include <QtTest>

#include "core/dm/dm_call_service.h"
#include "core/home/conversations_source.h"
#include "core/l10n/translations.h"
#include "core/sound/call_sounds.h"
#include "core/sound/sound_notification_service.h"
#include "home/home_fixture.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

namespace {

const QString kConversations = QStringLiteral("/dm/conversations");
const QString kCalls = QStringLiteral("/dm/calls");

// Plays nothing: the tones are read from the ringtone itself.
class SilentSink final : public SoundSink
{
public:
    void play(const QString &, const sounds::SoundSource &, double, bool) override {}
    void stop(const QString &) override {}
    void preload(const QStringList &) override {}
};

// A member written "u2:ringing" or "me:joined+room".
Json membersOf(const QStringList &members)
{
    Json out = Json::array();
    for (const QString &m : members) {
        const QString id = m.section(QLatin1Char(':'), 0, 0);
        const QString state = m.section(QLatin1Char(':'), 1).section(QLatin1Char('+'), 0, 0);
        out.push_back(Json{{"user_id", id.toStdString()},
                           {"state", state.toStdString()},
                           {"in_room", m.endsWith(QStringLiteral("+room"))}});
    }
    return out;
}

dm::DmCall callOf(const QString &id, const QStringList &members, const QString &startedBy = QStringLiteral("u2"))
{
    return dm::DmCall::fromJson(Json{{"id", id.toStdString()},
                                     {"conversation_id", "c1"},
                                     {"started_by", startedBy.toStdString()},
                                     {"members", membersOf(members)}});
}

QByteArray callsReply(const QList<dm::DmCall> &calls)
{
    Json list = Json::array();
    for (const dm::DmCall &c : calls) {
        Json ms = Json::array();
        for (const dm::DmCallMember &m : c.members)
            ms.push_back(
                Json{{"user_id", m.userId.toStdString()}, {"state", m.state.toStdString()}, {"in_room", m.inRoom}});
        list.push_back(Json{{"id", c.id.toStdString()},
                            {"conversation_id", c.conversationId.toStdString()},
                            {"started_by", c.startedBy.toStdString()},
                            {"members", ms}});
    }
    return QByteArray::fromStdString(Json{{"enabled", true}, {"calls", list}}.dump());
}

} // namespace

class TestHomeCalls : public QObject, private testsupport::HomeFixture
{
    Q_OBJECT

    dm::DmCallService &calls() { return fx->session().dmCalls(); }
    std::optional<CallTone> tone() { return fx->app().callRingtone().tone(); }
    void inCall()
    {
        await(voice->connectToCall(QStringLiteral("c1"), QStringLiteral("bob"), std::nullopt));
        QCOMPARE(home->callConversationId(), std::optional<QString>(QStringLiteral("c1")));
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startHome());
        fx->app().sounds().setSink(std::make_shared<SilentSink>());
        const Json conversation{{"id", "c1"},
                                {"participants", Json::array({Json{{"user_id", "me"}, {"username", "ada"}},
                                                              Json{{"user_id", "u2"}, {"username", "bob"}}})}};
        peer->route(
            "GET", kConversations,
            Reply::json(200, QByteArray::fromStdString(Json{{"conversations", Json::array({conversation})}}.dump())));
        peer->route("GET", kCalls, Reply::json(200, callsReply({})));
    }
    void cleanup() { stopHome(); }

    // The ring follows the card, unless notification sounds are muted; the caller hears ringback
    // while somebody is rung and nobody else is in the room; an incoming call of the call the
    // user is in shows no card and rings not.
    void callTones_data()
    {
        QTest::addColumn<bool>("userInCall");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("card");
        QTest::addColumn<int>("expected"); // -1 silence, else CallTone
        const int ring = int(CallTone::ring), ringback = int(CallTone::ringback);
        const QStringList ringsMe{"u2:joined+room", "me:ringing"};
        QTest::newRow("card rings") << false << ringsMe << false << true << ring;
        QTest::newRow("card, sounds muted") << false << ringsMe << true << true << -1;
        QTest::newRow("caller alone, callee rung")
            << true << QStringList{"me:joined+room", "u2:ringing"} << false << false << ringback;
        QTest::newRow("callee came in") << true << QStringList{"me:joined+room", "u2:joined+room"} << false << false
                                        << -1;
        QTest::newRow("nobody rings any more")
            << true << QStringList{"me:joined+room", "u2:declined"} << false << false << -1;
        QTest::newRow("incoming call of the user's call") << true << ringsMe << false << false << -1;
    }
    void callTones()
    {
        QFETCH(bool, userInCall);
        QFETCH(QStringList, members);
        QFETCH(bool, muted);
        QFETCH(bool, card);
        QFETCH(int, expected);
        fx->app().sounds().muteNotificationSounds(muted);
        calls().apply(callOf(QStringLiteral("k1"), members));
        if (userInCall)
            inCall();
        home->onDmCallsChanged();
        QCOMPARE(home->state().incomingCallId.has_value(), card);
        QCOMPARE(tone(), expected < 0 ? std::nullopt : std::optional(CallTone(expected)));
        // Declining takes the card and its ring away.
        if (card) {
            peer->route("POST", "/dm/conversations/c1/call/decline", Reply::json(200, "{}"));
            home->declineIncomingCall();
            QVERIFY(!home->state().incomingCallId);
            QCOMPARE(tone(), std::nullopt);
        }
    }

    // A call that vanished while the user was in it ends the session with "dm_call_ended"; not
    // while the session rejoins (its call may come back).
    void vanishedCallEndsTheSession_data()
    {
        QTest::addColumn<bool>("rejoining");
        QTest::newRow("connected") << false;
        QTest::newRow("rejoining") << true;
    }
    void vanishedCallEndsTheSession()
    {
        QFETCH(bool, rejoining);
        calls().apply(callOf(QStringLiteral("k1"), {"me:joined+room", "u2:joined+room"}));
        inCall();
        voice->apply([rejoining](voice::VoiceSessionState &s) { s.rejoining = rejoining; });
        home->onDmCallsChanged();
        QCOMPARE(voice->leaves, 0);
        calls().apply(dm::DmCall::fromJson(Json{{"id", "k1"}, {"conversation_id", "c1"}, {"ended_at", "now"}}));
        home->onDmCallsChanged();
        QCOMPARE(voice->leaves, rejoining ? 0 : 1);
        QCOMPARE(view->snackKeys().contains(QStringLiteral("dm_call_ended")), !rejoining);
    }

    // Placing a call: nothing while a join runs; else the session joins the conversation's call,
    // which belongs to no server; with video the camera comes on when the call allows one; a call
    // the service does not know once in is ended at once.
    void startDmCall_data()
    {
        QTest::addColumn<bool>("joining");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QStringList>("pressed");
        QTest::addColumn<int>("leaves");
        QTest::newRow("while joining") << true << true << false << QStringList() << 0;
        QTest::newRow("voice") << false << true << false << QStringList() << 0;
        QTest::newRow("video") << false << true << true << QStringList{"camera"} << 0;
        QTest::newRow("unknown to the service") << false << false << true << QStringList() << 1;
    }
    void startDmCall()
    {
        QFETCH(bool, joining);
        QFETCH(bool, listed);
        QFETCH(bool, video);
        QFETCH(QStringList, pressed);
        QFETCH(int, leaves);
        voice->joining = joining;
        if (listed)
            calls().apply(callOf(QStringLiteral("k1"), {"me:joined+room", "u2:ringing"}, QStringLiteral("me")));
        home->setState([](HomeState &s) { s.voiceServerId = QStringLiteral("s1"); });
        const Conversation conversation = *await(home->sharedConversations()->conversationById(QStringLiteral("c1")));
        await(home->startDmCall(conversation, video));
        QCOMPARE(voice->calls, joining ? QStringList() : QStringList{QStringLiteral("c1")});
        QCOMPARE(home->state().voiceServerId.has_value(), joining);
        QCOMPARE(voice->pressed, pressed);
        QCOMPARE(voice->leaves, leaves);
        if (!joining && leaves == 0)
            QCOMPARE(voice->voiceState().state().target->title, QStringLiteral("bob"));
    }

    // A notification's call opens its conversation; an accept joins it, unless it came from the
    // notification and the call no longer rings for the user (then it only opens); the system's
    // answer is trusted.
    void pushOpens_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("stillRinging");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("joins");
        QTest::newRow("no conversation") << "" << false << true << false << false;
        QTest::newRow("ring tapped") << "dm_call" << false << true << true << false;
        QTest::newRow("accept, still ringing") << "dm_call_accept" << false << true << true << true;
        QTest::newRow("accept, stale") << "dm_call_accept" << false << false << true << false;
        QTest::newRow("system answer") << "trusted" << true << false << true << true;
    }
    void pushOpens()
    {
        QFETCH(QString, type);
        QFETCH(bool, trusted);
        QFETCH(bool, stillRinging);
        QFETCH(bool, opens);
        QFETCH(bool, joins);
        if (stillRinging)
            peer->route("GET", kCalls,
                        Reply::json(200, callsReply({callOf(QStringLiteral("k1"), {"u2:joined+room", "me:ringing"})})));
        home->startCalls();
        if (type.isEmpty()) {
            home->applyPushPayload(Json{{"type", "dm_call_accept"}, {"call_id", "k1"}});
        } else if (trusted) {
            await(home->openCallFromPush(Json{{"conversation_id", "c1"}}, true, true));
        } else {
            home->applyPushPayload(Json{{"type", type.toStdString()}, {"conversation_id", "c1"}, {"call_id", "k1"}});
        }
        if (opens)
            QTRY_VERIFY(home->state().selectedConversation.has_value());
        QCOMPARE(home->state().selectedConversation.has_value(), opens);
        if (opens)
            QVERIFY(home->state().showHome && !home->state().selectedServer);
        if (joins)
            QTRY_COMPARE(voice->calls, QStringList{QStringLiteral("c1")});
        else
            QVERIFY(voice->calls.isEmpty());
        home->stopCalls();
    }

    // A bot of the room is named from the open server, one load at a time; a bare "bot:" is never
    // asked, a failed load stores nothing (a later build asks again).
    void botNames_data()
    {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("name"); // "": none stored
        QTest::newRow("named") << "bot:7" << 200 << 1 << "Helper";
        QTest::newRow("load refused") << "bot:7" << 404 << 1 << "";
        QTest::newRow("bare prefix") << "bot:" << 200 << 0 << "";
        QTest::newRow("a person") << "u2" << 200 << 0 << "";
    }
    void botNames()
    {
        QFETCH(QString, identity);
        QFETCH(int, status);
        QFETCH(int, requests);
        QFETCH(QString, name);
        routeTeaRoom();
        const QString api = peer->baseUrl() + QStringLiteral("/c/s1");
        home->setState([&api](HomeState &s) {
            s.selectedServer =
                Server::fromJson(Json{{"id", "s1"}, {"name", "Tea Room"}, {"api_url", api.toStdString()}});
        });
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("GET", "/c/s1/bots/7", Reply::json(status, R"({"id":"7","name":"Helper"})").heldBy(gate));
        auto first = home->fetchVoiceBotName(identity);
        auto second = home->fetchVoiceBotName(identity);
        gate->open();
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(peer->count("GET", "/c/s1/bots/7"), requests);
        QCOMPARE(home->state().voiceBotNames.value(identity), name);
        QVERIFY(home->state().voiceBotNameRequests.isEmpty());
    }

    // The voice panel names a call "dm_call_title" with the conversation's title, a channel by the
    // channel's map.
    void voicePanelChannel()
    {
        voice->setConnected(Json{{"id", "v1"}, {"name", "Lounge"}});
        QCOMPARE(json::text((*home->voicePanelChannel())["name"]), std::optional<QString>(QStringLiteral("Lounge")));
        inCall();
        const Json call = *home->voicePanelChannel();
        QCOMPARE(json::text(call["id"]), std::optional<QString>(QStringLiteral("dm:c1")));
        QCOMPARE(json::text(call["name"]),
                 std::optional(i18n::trArgs(QStringLiteral("dm_call_title"), {{QStringLiteral("name"), "bob"}})));
    }
};

VEBRIN_TEST(TestHomeCalls)
#include "home_calls_test.moc"
