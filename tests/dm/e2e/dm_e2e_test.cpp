// Two accounts in a direct conversation on the local service: A is this process's services with
// an open conversation state, B the chat driver in its own process. B's message, edit, reaction,
// typing and delete reach A's state; A's send shows at once and its echo replaces it; destroying
// A's state mid-send still delivers the message exactly once; B's call rings in A's call service
// and A's decline leaves a missed-call line.
#include <QtTest>

#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/context/state_services.h"
#include "core/dm/dm_chat_state.h"
#include "dm/dm_pair.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

namespace {

// Whether B heard a message frame whose message has `key` equal to `value`.
bool heardMessage(const QList<Json> &events, const char *key, const QString &value)
{
    for (const Json &e : events) {
        const Json *frame = json::member(e, "frame");
        const Json *message = frame ? json::member(*frame, "message") : nullptr;
        const Json *field = message ? json::member(*message, key) : nullptr;
        if (field && json::text(*field) == value)
            return true;
    }
    return false;
}

int countWithContent(const QList<DmMessage> &list, const QString &content)
{
    return int(std::count_if(list.begin(), list.end(), [&](const DmMessage &m) { return m.content() == content; }));
}

} // namespace

class TestDmEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoAccountsInOneConversation()
    {
        dmtest::DmPair pair;
        pair.open();
        if (QTest::currentTestFailed())
            return;
        SecondClient &b = pair.b;
        SessionContext &a = pair.a();
        const QString conv = pair.conv;
        QCOMPARE(json::text((*b.waitFor("dm_opened"))["conversation_id"]), conv);

        auto state = std::make_unique<dm::DmChatState>(dm::chatServicesOf(a), *pair.conversation);
        state->open();

        // B's message, edit, reaction, typing and delete reach A's open state.
        b.command(Json{{"cmd", "dm_send"}, {"conversation_id", conv}, {"content", "hello from b"}});
        const QString bMessage = json::text((*b.waitFor("dm_sent"))["id"]).value_or(QString());
        QVERIFY(spinUntil([&] { return state->indexOf(bMessage) >= 0; }, kPatienceMs));
        b.command(
            Json{{"cmd", "dm_edit"}, {"conversation_id", conv}, {"message_id", bMessage}, {"content", "edited by b"}});
        QVERIFY(spinUntil([&] { return state->messages()[state->indexOf(bMessage)].content() == u"edited by b"; },
                          kPatienceMs));
        b.command(Json{{"cmd", "dm_react"}, {"conversation_id", conv}, {"message_id", bMessage}, {"emoji", "🎉"}});
        QVERIFY(spinUntil([&] { return !state->reactionsOf(bMessage).isEmpty(); }, kPatienceMs));
        b.command(Json{{"cmd", "dm_typing"}, {"conversation_id", conv}});
        QVERIFY(spinUntil([&] { return state->partnerTyping(); }, kPatienceMs));
        b.command(Json{{"cmd", "dm_delete"}, {"conversation_id", conv}, {"message_id", bMessage}});
        QVERIFY(spinUntil([&] { return state->indexOf(bMessage) < 0; }, kPatienceMs));
        QVERIFY(a.dms().deletedMessages().contains(bMessage));

        // A's send shows at once; the server's copy takes its place, once, and B hears it.
        QCOMPARE(state->send(QStringLiteral("hi from a")), dm::DmChatState::SendKind::queued);
        QVERIFY(dm::isTempMessage(state->messages().last()));
        QVERIFY(spinUntil([&] { return !dm::isTempMessage(state->messages().last()); }, kPatienceMs));
        QVERIFY(b.waitFor("dm_heard", "type", QStringLiteral("new_message")));
        QVERIFY(spinUntil([&] { return heardMessage(b.events, "content", QStringLiteral("hi from a")); }, kPatienceMs));
        QCOMPARE(countWithContent(state->messages(), QStringLiteral("hi from a")), 1);

        // Destroyed while its send is on the wire: delivered, and exactly once.
        QCOMPARE(state->send(QStringLiteral("sent while closing")), dm::DmChatState::SendKind::queued);
        state.reset();
        state = std::make_unique<dm::DmChatState>(dm::chatServicesOf(a), *pair.conversation);
        state->open();
        QVERIFY(spinUntil(
            [&] {
                const int i = int(state->messages().size()) - 1;
                return i >= 0 && state->messages()[i].content() == u"sent while closing" &&
                       !dm::isTempMessage(state->messages()[i]);
            },
            kPatienceMs));
        const Raw page =
            request("GET", pair.fx.base() + "/dm/conversations/" + conv + "/messages", std::nullopt, pair.bob.access);
        int stored = 0;
        for (const Json &m : page.body["messages"])
            stored += json::text(m["content"]) == QStringLiteral("sent while closing") ? 1 : 0;
        QCOMPARE(stored, 1);
        QCOMPARE(countWithContent(state->messages(), QStringLiteral("sent while closing")), 1);
        QCOMPARE(a.dms().outbox().size(), 0);

        // B's call rings in A's call service; declined, it leaves a missed-call line.
        b.command(Json{{"cmd", "dm_call"}, {"conversation_id", conv}});
        QVERIFY(b.waitFor("dm_called"));
        QVERIFY(spinUntil([&] { return a.dmCalls().incoming().has_value(); }, kPatienceMs));
        QCOMPARE(a.dmCalls().incoming()->conversationId, conv);
        await(a.dmCalls().decline(conv));
        QVERIFY(!a.dmCalls().incoming());
        QVERIFY(spinUntil(
            [&] {
                return !state->messages().isEmpty() && state->messages().last().isCallLine() &&
                       state->messages().last().callMissed();
            },
            kPatienceMs));
        QVERIFY(spinUntil([&] { return !a.dmCalls().callIn(conv); }, kPatienceMs));
        QVERIFY(spinUntil([&] { return heardMessage(b.events, "kind", QStringLiteral("call")); }, kPatienceMs));
        state.reset();
        EnvFile::unload();
    }
};

VEBRIN_TEST(TestDmEndToEnd)
#include "dm_e2e_test.moc"
