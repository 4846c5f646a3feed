// Sends of the channel chat that meet an unreachable or silent server, against the scripted peer
// on manual timers: each post carries the same nonce on every attempt, a post that got no answer
// fails and goes out again by itself once the session's socket connects again (one the server
// refused waits for a retry), and the server's copy takes the row's place exactly once whichever
// comes first, the answer or the echo, however late.
#include <QtTest>

#include "clocked_peer_session.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/community_target.h"
#include "core/api/ws_client.h"
#include "core/chat/channel_chat_state.h"
#include "core/chat/channel_chat_store.h"
#include "core/context/state_services.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;
using testsupport::isoAt;
using testsupport::kBaseMs;
using testsupport::messagePage;

namespace {

const QString kPageChatSendOutage = QStringLiteral("/channels/c1/messages");

Json stored(const QString &id, qint64 ms, const QString &content, const QString &nonce)
{
    return Json{{"id", id},        {"channel_id", "c1"}, {"author_id", "me"},
                {"content", content}, {"created_at", isoAt(ms)}, {"nonce", nonce}};
}

QString nonceOf(const testpeer::Request &request)
{
    return json::text(json::parse(request.body).value_or(Json()).value("nonce", Json())).value_or(QString());
}

} // namespace

class TestChatSendOutage : public QObject, private testsupport::ClockedPeerSession
{
    Q_OBJECT

    std::unique_ptr<ChannelChatState> state;

    CommunityTarget here() const { return CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1")); }
    WsClient &socket() { return *fx->session().api().communityWs; }
    int rowsOf(const QString &content) const
    {
        return int(std::count_if(state->messages().begin(), state->messages().end(),
                                 [&](const ChatMessage &m) { return m.content() == content; }));
    }
    // The socket drops and connects again, as it does when the server comes back.
    void socketReturns()
    {
        peer->closeSockets();
        QTRY_VERIFY(socket().state() != WsConnectionState::connected);
        await(socket().connect());
        QVERIFY(socket().state() == WsConnectionState::connected);
    }

private Q_SLOTS:
    void init()
    {
        now = kBaseMs;
        QVERIFY(startSignedIn());
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl()));
        peer->route("GET", "/channels/c1/my-permissions", Reply::json(200, R"({"permissions": 3})"));
        peer->route("GET", kPageChatSendOutage, Reply::json(200, messagePage({}, false)));
        await(socket().connect());
        QVERIFY(peer->waitForSockets(1));
        state = std::make_unique<ChannelChatState>(channelChatServicesOf(fx->session()), here());
        state->open({QStringLiteral("c1")});
        QTRY_VERIFY(!state->showSkeleton() && state->permissionsLoaded());
    }
    void cleanup()
    {
        state.reset();
        stopSignedIn();
    }

    // While the server is away the row is failed; what happens next decides whether it goes
    // again: the socket connecting again resends what got no answer, never what was refused; a
    // retry from the row resends either. Every attempt carries the first one's nonce, and the
    // answer's copy takes the row's place.
    void failedSendsGoAgain_data()
    {
        QTest::addColumn<bool>("answered"); // the server refused (400) instead of not answering
        QTest::addColumn<bool>("manualRetry");
        QTest::addColumn<bool>("resent");
        QTest::newRow("no answer, socket back") << false << false << true;
        QTest::newRow("no answer, retried from the row") << false << true << true;
        QTest::newRow("refused, socket back") << true << false << false;
        QTest::newRow("refused, retried from the row") << true << true << true;
    }
    void failedSendsGoAgain()
    {
        QFETCH(bool, answered);
        QFETCH(bool, manualRetry);
        QFETCH(bool, resent);
        auto away = std::make_shared<bool>(true);
        peer->routeHandler("POST", kPageChatSendOutage, [away, answered, this](const testpeer::Request &r) {
            if (*away)
                return answered ? Reply::json(400, R"({"error":"no"})") : Reply::drop();
            return Reply::json(201, json::dump(stored(QStringLiteral("real"), now, QStringLiteral("hello"), nonceOf(r))));
        });
        QCOMPARE(state->send(QStringLiteral("hello")), ChannelChatState::SendOutcome::queued);
        const QString tempId = state->messages().first().id();
        QVERIFY(state->messages().first().isPending());
        QTRY_VERIFY(state->messages().first().isFailed());
        QVERIFY(state->canRetry(tempId));
        const qsizetype attemptsWhileAway = peer->count("POST", kPageChatSendOutage);

        *away = false;
        now += 60000; // far past the echo window
        if (manualRetry)
            state->retry(tempId);
        else
            socketReturns();
        if (resent) {
            QTRY_COMPARE(state->messages().first().id(), QStringLiteral("real"));
            QVERIFY(!state->messages().first().isPending() && !state->messages().first().isFailed());
        } else {
            QTest::qWait(100); // room for a resend, which must not come
            QCOMPARE(peer->count("POST", kPageChatSendOutage), attemptsWhileAway);
            QVERIFY(state->messages().first().isFailed());
            QVERIFY(state->canRetry(tempId));
        }
        const auto posts = peer->requests("POST", kPageChatSendOutage);
        QVERIFY(!nonceOf(posts.first()).isEmpty());
        for (const testpeer::Request &r : posts)
            QCOMPARE(nonceOf(r), nonceOf(posts.first()));
        QVERIFY(fx->session().chatStore().queue().isEmpty());

        // Its echo and a second return of the socket change nothing.
        state->onNewMessage(stored(QStringLiteral("real"), now, QStringLiteral("hello"), nonceOf(posts.first())));
        if (resent) {
            socketReturns();
            QTest::qWait(100); // room for a resend, which must not come
            QCOMPARE(peer->count("POST", kPageChatSendOutage), posts.size());
        }
        QCOMPARE(state->messages().size(), 1);
    }

    // The echo of a post still under way (named by its nonce, however long the row waited) takes
    // the row's place; the answer that follows finds it listed and adds nothing. An answer without
    // the message leaves the row to its echo.
    void echoBeforeTheAnswer_data()
    {
        QTest::addColumn<bool>("answerHoldsTheMessage");
        QTest::newRow("answer with the message") << true;
        QTest::newRow("empty answer") << false;
    }
    void echoBeforeTheAnswer()
    {
        QFETCH(bool, answerHoldsTheMessage);
        auto gate = std::make_shared<testpeer::Gate>();
        peer->routeHandler("POST", kPageChatSendOutage, [gate, answerHoldsTheMessage, this](const testpeer::Request &r) {
            const Json body =
                answerHoldsTheMessage ? stored(QStringLiteral("real"), now, QStringLiteral("late"), nonceOf(r)) : Json::object();
            return Reply::json(201, json::dump(body)).heldBy(gate);
        });
        QCOMPARE(state->send(QStringLiteral("late")), ChannelChatState::SendOutcome::queued);
        QTRY_COMPARE(gate->held(), 1);
        now += 30000;
        const QString nonce = nonceOf(peer->requests("POST", kPageChatSendOutage).first());
        state->onNewMessage(stored(QStringLiteral("real"), now, QStringLiteral("late"), nonce));
        QCOMPARE(state->messages().size(), 1);
        QCOMPARE(state->messages().first().id(), QStringLiteral("real"));
        gate->open();
        QTRY_VERIFY(!fx->session().chatStore().isSending());
        QTest::qWait(50); // room for a second row, which must not come
        QCOMPARE(rowsOf(QStringLiteral("late")), 1);
        QCOMPARE(state->messages().first().id(), QStringLiteral("real"));
        QVERIFY(!fx->session().chatStore().isFailed(state->messages().first().id()));
    }
};

VEBRIN_TEST(TestChatSendOutage)
#include "chat_send_outage_test.moc"
