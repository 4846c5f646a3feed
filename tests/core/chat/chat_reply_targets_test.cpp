// The message a loaded reply answers, when it is neither loaded nor remembered, is fetched once:
// a found one gives the quote, a definite not-found marks it missing and it is never asked for
// again, and a failed fetch is asked again after a pause.
#include <QtTest>

#include "chat/chat_fixture.h"
#include "core/chat/channel_chat_state.h"
#include "core/context/session_context.h"
#include "core/context/state_services.h"
#include "test_registry.h"

using namespace chattest;
using testpeer::Reply;

namespace {

const QString kTarget = QStringLiteral("/channels/c1/messages/t1");

} // namespace

class TestChatReplyTargets : public QObject
{
    Q_OBJECT

    Fixture f;

private Q_SLOTS:
    void cleanup() { f.tearDown(); }

    void fetchedTarget_data()
    {
        QTest::addColumn<int>("status");      // of the first GET of the target; the next one finds it
        QTest::addColumn<QByteArray>("body"); // of that first answer
        QTest::addColumn<bool>("missing");
        QTest::newRow("found") << 200 << QByteArray() << false;
        QTest::newRow("no such message") << 404 << QByteArray(R"({"error": "not found"})") << true;
        QTest::newRow("server error, then found") << 500 << QByteArray(R"({"error": "x"})") << false;
        QTest::newRow("an answer without an id, then found") << 200 << QByteArray("{}") << false;
    }
    void fetchedTarget()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, missing);
        Json reply = message(QStringLiteral("r1"), QStringLiteral("u2"), kBaseMs, QStringLiteral("the answer"));
        reply["reply_to_id"] = "t1";
        f.setUp(3, {reply});
        Json target =
            message(QStringLiteral("t1"), QStringLiteral("u3"), kBaseMs - 60000, QStringLiteral("the target"));
        target.erase("profiles");
        const QByteArray found = QByteArray::fromStdString(target.dump());
        f.peer->routeOnce("GET", kTarget, Reply::json(status, body.isEmpty() ? found : body));
        f.peer->route("GET", kTarget, Reply::json(200, found));
        ChannelChatState state(channelChatServicesOf(f.fx->session()),
                               CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1")));
        state.open({QStringLiteral("c1")});
        QTRY_VERIFY(!state.showSkeleton());
        QTRY_COMPARE(f.peer->requests("GET", kTarget).size(), 1);
        const bool foundAtOnce = status == 200 && body.isEmpty();
        if (foundAtOnce)
            QTRY_VERIFY(state.replyTargetOf(QStringLiteral("t1")).has_value());
        else
            QTRY_COMPARE(state.replyTargetMissing(QStringLiteral("t1")), missing);
        QCOMPARE(state.replyTargetOf(QStringLiteral("t1")).has_value(), foundAtOnce);
        // "Not missing" holds while the first fetch is still out: its failure must have arrived
        // (and armed the retry) before the timers are fired.
        QTRY_VERIFY(!f.fx->session().chatStore().isFetchingReplyTarget(QStringLiteral("t1")));

        // The retry after 2 s: only a failed fetch is asked again, and finds the target.
        while (f.timers().fire(ChannelChatState::kRetryStep)) {
        }
        const int asked = foundAtOnce || missing ? 1 : 2;
        QTRY_COMPARE(f.peer->requests("GET", kTarget).size(), asked);
        QTRY_COMPARE(state.replyTargetOf(QStringLiteral("t1")).has_value(), !missing);
        // A reload asks for nothing: the target is remembered or missing.
        testsupport::await(state.load(false));
        QVERIFY(!f.fx->session().chatStore().isFetchingReplyTarget(QStringLiteral("t1")));
        QCOMPARE(f.peer->requests("GET", kTarget).size(), asked);
        QCOMPARE(state.replyTargetMissing(QStringLiteral("t1")), missing);
        const std::optional<ChatMessage> quoted = state.replyTargetOf(QStringLiteral("t1"));
        QCOMPARE(quoted.has_value(), !missing);
        if (quoted) {
            QCOMPARE(quoted->content(), QStringLiteral("the target"));
            QCOMPARE(quoted->authorDisplayName(), QStringLiteral("Name u3"));
        }
    }
};

VEBRIN_TEST(TestChatReplyTargets)
#include "chat_reply_targets_test.moc"
