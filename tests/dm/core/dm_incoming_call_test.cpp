// The home state's card of an incoming call against the scripted peer: the call that rings for the
// user becomes the card's call and its conversation is loaded once however often the calls
// change; declining tells the service and takes the card away; accepting opens the conversation.
#include <QtTest>

#include "core/dm/dm_call_service.h"
#include "core/dm/dm_call_text.h"
#include "home/home_fixture.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

namespace {

const QString kConversations = QStringLiteral("/dm/conversations");

// The payload has u2 already in the room and "me" still ringing, which is the state the home card
// has to react to. The id is a parameter so that a test can let a second call ring in the same
// conversation c1.
dm::DmCall ringingCall(const QString &id)
{
    return dm::DmCall::fromJson(
        Json{{"id", id},
             {"conversation_id", "c1"},
             {"started_by", "u2"},
             {"members", Json::array({Json{{"user_id", "u2"}, {"state", "joined"}, {"in_room", true}},
                                      Json{{"user_id", "me"}, {"state", "ringing"}}})}});
}

} // namespace

class TestHomeIncomingCall : public QObject, private testsupport::HomeFixture
{
    Q_OBJECT

    dm::DmCallService &calls() { return fx->session().dmCalls(); }

private Q_SLOTS:
    void init()
    {
        // QVERIFY returns from init() when the home does not start, so the routes below are then
        // not set up.
        QVERIFY(startHome());
        // u2 is named bob here. The caller's name checked on the card can come from nowhere else,
        // since the call itself holds just the user id.
        const Json conversation{{"id", "c1"},
                                {"participants", Json::array({Json{{"user_id", "me"}, {"username", "ada"}},
                                                              Json{{"user_id", "u2"}, {"username", "bob"}}})}};
        peer->route(
            "GET", kConversations,
            Reply::json(200, QByteArray::fromStdString(Json{{"conversations", Json::array({conversation})}}.dump())));
        peer->route("POST", "/dm/conversations/c1/call/decline", Reply::json(200, R"({"ok":true})"));
    }
    void cleanup() { stopHome(); }

    void ringingCallLoadsItsConversationOnce()
    {
        calls().apply(ringingCall(QStringLiteral("k1")));
        // Two notices in a row for the same call: the second arrives before the first load has
        // been waited for and must not start another.
        home->onDmCallsChanged();
        home->onDmCallsChanged();
        QCOMPARE(home->state().incomingCallId, std::optional<QString>(QStringLiteral("k1")));
        // The call's id is there at once, while the conversation comes with a reply from the peer
        // and has to be waited for.
        QTRY_VERIFY(home->state().incomingCallConversation.has_value());
        QCOMPARE(dm::incomingCallText(calls().incoming()->startedBy, home->state().incomingCallConversation,
                                      QStringLiteral("me"))
                     .callerName,
                 QStringLiteral("bob"));
        // A third notice, now with the conversation loaded. The count of one covers all three
        // notices.
        home->onDmCallsChanged();
        QCOMPARE(peer->count("GET", kConversations), 1);

        // A new call is a new card: its conversation is loaded again.
        calls().apply(dm::DmCall::fromJson(Json{{"id", "k1"}, {"conversation_id", "c1"}, {"ended_at", "now"}}));
        // The same id with ended_at set ends the call, and the notice must clear both the id and
        // the conversation, or the next call would show stale data.
        home->onDmCallsChanged();
        QVERIFY(!home->state().incomingCallId && !home->state().incomingCallConversation);
        calls().apply(ringingCall(QStringLiteral("k2")));
        home->onDmCallsChanged();
        // The peer's count runs on over the whole test, so the load for k2 is request number two
        // although the conversation is c1 again.
        QVERIFY(peer->waitForRequests("GET", kConversations, 2));
    }

    void declineTellsTheServiceAndAcceptOpens()
    {
        calls().apply(ringingCall(QStringLiteral("k1")));
        home->onDmCallsChanged();
        home->declineIncomingCall();
        // Checked without waiting: the call leaves the service and the card at once, and the POST
        // is awaited afterwards.
        QVERIFY(!calls().incoming());
        QVERIFY(!home->state().incomingCallId);
        QVERIFY(peer->waitForRequests("POST", "/dm/conversations/c1/call/decline", 1));

        // A new id is used because k1 has just been declined.
        calls().apply(ringingCall(QStringLiteral("k2")));
        home->onDmCallsChanged();
        const std::optional<Conversation> opened = await(home->acceptIncomingCall());
        QVERIFY(opened && opened->id() == QStringLiteral("c1"));
        QVERIFY(home->state().showHome && home->state().selectedConversation);
        QCOMPARE(home->state().selectedConversation->id(), QStringLiteral("c1"));
        QVERIFY(!home->state().incomingCallId);
    }
};

VEBRIN_TEST(TestHomeIncomingCall)
#include "dm_incoming_call_test.moc"
