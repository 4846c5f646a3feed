// The websocket client against the scripted peer over real loopback sockets. Reconnect timers are
// manual, and the jitter is fixed so that back-off delays are exact.
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>

#include "await.h"
#include "core/api/shared_get_epoch.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/base/preferences.h"
#include "manual_timers.h"
#include "memory_secret_store.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_peer.h"
#include "test_registry.h"

using namespace std::chrono_literals;
using testsupport::await;
using State = WsConnectionState;

// Exercises the websocket client through its whole life: deriving the URL, opening, authenticating
// with the first frame, publishing received frames, losing the channel, backing off and
// disconnecting on purpose. A test acts on the client directly or makes the peer close, refuse or
// send, then compares the client's state, the recorded state changes, the frames the peer received
// and the timers started. A lost connection stays down until the test calls fireNext(). state()
// changes at once but stream listeners run from the event queue, so a check that something did not
// happen first drains that queue.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {
// A JWT that expires in the year 2100 (the client never checks the signature).
QString longLivedJwt(const QString &subject)
{
    // JWT parts use the URL-safe base64 alphabet without "=" padding, so both options are needed
    // for a well-formed token.
    const auto part = [](const QByteArray &bytes) {
        return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    const Json claims = {{"sub", subject}, {"exp", 4102444800}};
    return QString::fromLatin1(part(R"({"alg":"HS256","typ":"JWT"})") + '.' + part(json::dump(claims)) + '.' +
                               part("signature"));
}

// Tests compare this with the received frame as plain text, so the order of the keys counts: type
// first, then token.
QString authFrameWsClient(const QString &token)
{
    return json::dumpText(Json{{"type", "auth"}, {"token", token}});
}

// The server side of the newest live websocket of the peer.
QWebSocket *serverSocketWsClient(testpeer::TestPeer &peer)
{
    // Children are listed in the order they were added, so the last connected match is the newest.
    // Sockets that are closing but not yet deleted are skipped, and the result is null when none
    // is connected.
    QWebSocket *newest = nullptr;
    for (QWebSocket *ws : peer.findChildren<QWebSocket *>(Qt::FindDirectChildrenOnly))
        if (ws->state() == QAbstractSocket::ConnectedState)
            newest = ws;
    return newest;
}

// Converts expected states into the same text that recordStates() stores, so that two string lists
// can be compared and a mismatch prints readable names.
QStringList names(std::initializer_list<State> states)
{
    QStringList out;
    for (State s : states)
        out << toString(s);
    return out;
}

// The first two values lose a channel that was open, the last two make the opening itself fail.
// oneReconnectPerLoss() branches on that difference.
enum class Loss { serverCloses, connectionTornDown, handshakeRefused, portClosed };
} // namespace

// Test data columns and QFETCH carry values through Qt's meta-type system, which has to know this
// enum, just as it has to know std::vector<int> for the back-off table. The macro belongs at
// global scope, hence its place after the namespace.
Q_DECLARE_METATYPE(Loss)

class TestWsClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;
    // The same store the fixture uses, held here so that a test can plant an entry without going
    // through the token manager.
    std::shared_ptr<testsupport::MemorySecretStore> secrets;
    // started() also keeps timers that have already fired, which gives tests the full history of
    // delays; activeCount() covers those still pending.
    std::unique_ptr<testsupport::ManualTimers> timers;
    // May be null in the middle of a test: the "port closed" row destroys it to free the port.
    std::unique_ptr<testpeer::TestPeer> peer;
    const QString token = longLivedJwt(QStringLiteral("user-1"));

    // Stores the token that authFrameWsClient(token) expects to see on the wire. The fixture alone
    // leaves the app signed out, and some tests depend on that.
    void signIn() { await(testsupport::app().tokens().setTokens(token, QStringLiteral("refresh-1"))); }

    // Records every state change of `client`.
    std::shared_ptr<QStringList> recordStates(WsClient &client)
    {
        // The listener is bound to the test object, which outlives a single test method, so the
        // list is shared between the lambda and the caller. A late event then still has a valid
        // list to append to.
        auto states = std::make_shared<QStringList>();
        client.connectionStateStream().listen(this, [states](State s) { states->append(toString(s)); });
        return states;
    }

    // Sentinels for checks of absence. Stream listeners are called through queued calls: once a
    // call queued now has run, every event queued before it has been delivered.
    bool queuedEventsDelivered()
    {
        bool ran = false;
        QMetaObject::invokeMethod(
            this, [&ran] { ran = true; }, Qt::QueuedConnection);
        // qWaitFor() runs the event loop, which is what delivers the queued call. The result is
        // false if that takes more than five seconds, so callers wrap it in QVERIFY.
        return QTest::qWaitFor([&ran] { return ran; }, 5000);
    }
    // A channel the client let go is cut off from it and then deleted; once only `kept` are left,
    // no other can report anything any more.
    bool channelsGone(WsClient &client, int kept = 0)
    {
        // Released channels are deleted from the event loop, so the number of child sockets has to
        // be polled. The queue is drained afterwards because a channel may have queued an event
        // just before it went.
        const bool gone =
            QTest::qWaitFor([&] { return int(client.findChildren<QWebSocket *>().size()) == kept; }, 5000);
        return gone && queuedEventsDelivered();
    }

    // Waits until `n` reconnect timers have been started.
    bool waitForTimers(int n)
    {
        // Counts timers started since init(), fired ones included, so a test with several losses
        // has to pass a growing number.
        return QTest::qWaitFor([&] { return int(timers->started().size()) >= n; }, 5000);
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
        secrets = fx->secrets;
        timers = std::make_unique<testsupport::ManualTimers>();
        // With r = 0.5 the jitter factor 0.5 + r is exactly 1, so the first delay is 1000 ms and
        // later ones are whole seconds. A test that needs other values sets its own function.
        WsClient::setJitterForTesting([] { return 0.5; });
        peer = std::make_unique<testpeer::TestPeer>();
        QVERIFY(peer->listen());
    }
    void cleanup()
    {
        peer.reset();
        // The jitter function is static and would otherwise carry over to clients made by other
        // tests. An empty function removes it.
        WsClient::setJitterForTesting({});
        timers.reset();
        secrets.reset();
        fx.reset();
    }

    void socketUrl_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        QTest::newRow("https, one trailing slash") << "https://chat.example.com/"
                                                   << "wss://chat.example.com/ws";
        // http maps to ws and https to wss; port and host are carried over unchanged.
        QTest::newRow("http with port") << "http://10.0.0.5:8080"
                                        << "ws://10.0.0.5:8080/ws";
        // Without a scheme the secure one is assumed.
        QTest::newRow("bare host") << "chat.example.com"
                                   << "wss://chat.example.com/ws";
        // A URL that already ends in /ws does not get a second one.
        QTest::newRow("already /ws") << "wss://chat.example.com/ws"
                                     << "wss://chat.example.com/ws";
        QTest::newRow("ws scheme kept") << "ws://10.0.0.5:9000"
                                        << "ws://10.0.0.5:9000/ws";
        QTest::newRow("two trailing slashes") << "https://chat.example.com//"
                                              << "wss://chat.example.com/ws";
        QTest::newRow("path kept") << "https://chat.example.com/api"
                                   << "wss://chat.example.com/api/ws";
        QTest::newRow("blanks around") << "  http://10.0.0.5:8080/  "
                                       << "ws://10.0.0.5:8080/ws";
        QTest::newRow("upper-case scheme") << "HTTPS://chat.example.com"
                                           << "wss://HTTPS://chat.example.com/ws";
    }
    void socketUrl()
    {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        WsClient client(fx->app().timers(), fx->app().tokens(), base);
        QCOMPARE(client.wsUrl(), expected);
        QCOMPARE(client.baseUrl(), base.trimmed());
    }

    void blankUrlNeverConnects_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << QStringLiteral("  \t ");
    }
    void blankUrlNeverConnects()
    {
        QFETCH(QString, url);
        // Signed in on purpose, so that a missing token cannot be the reason why nothing happens.
        signIn();
        WsClient client(fx->app().timers(), fx->app().tokens(), url);
        auto states = recordStates(client);
        QVERIFY(!client.hasUrl());
        await(client.connect());
        QCOMPARE(toString(client.state()), toString(State::disconnected));
        QVERIFY(queuedEventsDelivered());
        // Not even "connecting" is reported. An attempt without a token differs here: it does pass
        // through that state.
        QCOMPARE(*states, QStringList{});
        QCOMPARE(timers->started().size(), size_t(0));
    }

    void authenticatesWithFirstFrame()
    {
        signIn();
        WsClient client(fx->app().timers(), fx->app().tokens(), peer->baseUrl());
        auto states = recordStates(client);
        // A send before the connection is open throws and is not kept for later: the first frame
        // the peer gets below is the auth frame.
        QVERIFY_THROWS_EXCEPTION(WsStateError, client.send(Json{{"type", "early"}}));

        await(client.connect());
        QCOMPARE(toString(client.state()), toString(State::connected));
        QVERIFY(peer->waitForFrames(1));
        QCOMPARE(peer->frames().value(0), authFrameWsClient(token));

        client.send(Json{{"type", "typing"}, {"channel_id", "c1"}});
        QVERIFY(peer->waitForFrames(2));
        // The text is compared exactly, so the client has to write keys in the order they were
        // given, type before channel_id.
        QCOMPARE(peer->frames().value(1), QStringLiteral(R"({"type":"typing","channel_id":"c1"})"));

        // connect() while connected does nothing.
        const qint64 generation = client.generation();
        // The generation number rises with each attempt, so an unchanged value shows that this
        // call did not start one.
        await(client.connect());
        QCOMPARE(client.generation(), generation);
        // A frame sent after it arrives on the first channel, and no state changed meanwhile.
        client.send(Json{{"type", "sentinel"}});
        QVERIFY(peer->waitForFrames(3));
        QVERIFY(queuedEventsDelivered());
        QCOMPARE(peer->connectionsAccepted(), 1);
        QCOMPARE(*states, names({State::connecting, State::connected}));
    }

    void sendWhileNotConnectedNamesTheState()
    {
        WsClient client(fx->app().timers(), fx->app().tokens(), peer->baseUrl());
        // Uses try and catch because the message is compared as well, which the exception macro
        // does not do. QFAIL returns from the test method, so a send that does not throw cannot
        // pass.
        try {
            client.send(Json{{"type", "x"}});
            QFAIL("send did not throw");
        } catch (const WsStateError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("WsClient not connected"));
        }
    }

    // The attempt begins, finds no token and ends before any socket is opened: "connecting" is
    // seen, but the peer accepts nothing. No timer starts either, unlike after a failed opening.
    void noTokenEndsWithoutRetry()
    {
        WsClient client(fx->app().timers(), fx->app().tokens(), peer->baseUrl());
        auto states = recordStates(client);
        await(client.connect());
        QCOMPARE(toString(client.state()), toString(State::disconnected));
        // state() is already final here, but the recorded list fills from queued events and
        // therefore has to be polled.
        QTRY_COMPARE(*states, names({State::connecting, State::disconnected}));
        QCOMPARE(timers->started().size(), size_t(0));
        QCOMPARE(peer->connectionsAccepted(), 0);
    }

    // With an authBaseUrl the token comes from that server's namespace, and reconnecting does not
    // need a signed-in session.
    void authBaseUrlUsesThatServersToken()
    {
        const QString other = QStringLiteral("https://home.example.net");
        const QString sideToken = longLivedJwt(QStringLiteral("local-7"));
        // Planted directly under the key that belongs to the other server, so the main session
        // stays signed out, as the next check confirms.
        secrets->entries.insert(TokenManager::keyFor(QStringLiteral("access_token"), TokenManager::namespaceFor(other)),
                                sideToken);
        QVERIFY(!testsupport::app().tokens().isAuthenticated());

        WsClient client(fx->app().timers(), fx->app().tokens(), peer->baseUrl(), other);
        await(client.connect());
        QCOMPARE(toString(client.state()), toString(State::connected));
        QVERIFY(peer->waitForFrames(1));
        QCOMPARE(peer->frames().value(0), authFrameWsClient(sideToken));

        peer->closeSockets();
        QTRY_COMPARE(toString(client.state()), toString(State::disconnected));
        QVERIFY(waitForTimers(1));
    }

    // Signed out, a lost connection is not re-opened: a pending reconnect finds nothing to do.
    void signedOutClientDoesNotReconnect()
    {
        signIn();
        WsClient client(fx->app().timers(), fx->app().tokens(), peer->baseUrl());
        await(client.connect());
        QCOMPARE(toString(client.state()), toString(State::connected));
        // Tokens are cleared while the channel is still open, so the loss that follows finds no
        // session when the client decides about reconnecting.
        await(testsupport::app().tokens().clearTokens(QStringLiteral("test")));

        peer->closeSockets();
        QTRY_COMPARE(toString(client.state()), toString(State::disconnected));
        QVERIFY(channelsGone(client));
        const size_t scheduled = timers->started().size();
        // Both behaviours are accepted: starting no timer at all, or starting one that does
        // nothing when it fires. The loop below fires whatever is pending, and the final count
        // shows that firing started no further timer.
        QVERIFY(scheduled <= 1);
        while (timers->fireNext()) {
        }
        // A reconnect would have begun at once, with a "connecting" state and a new channel.
        QVERIFY(queuedEventsDelivered());
        QCOMPARE(toString(client.state()), toString(State::disconnected));
        QVERIFY(client.findChildren<QWebSocket *>().isEmpty());
        QCOMPARE(peer->connectionsAccepted(), 1);
        QCOMPARE(timers->started().size(), scheduled);
    }

    // Non-objects are dropped before anything sees them; objects raise the shared-GET epoch and
    // reach the all-frames stream first, then the stream of their type.
    void publishesObjectsByType()
    {
        signIn();
        WsClient client(fx->app().timers(), fx->app().tokens(), peer->baseUrl());
        QStringList heard;
        // Labels a frame by its "n", with 0 when the field is missing, so each entry in `heard`
        // names both the stream and the frame.
        const auto tag = [](const Json &frame) { return QString::number(frame.value("n", 0)); };
        client.onMessage().listen(this, [&](const Json &f) { heard << QStringLiteral("all:") + tag(f); });
        // The type 7 in the first object below is a number, yet it arrives on the stream named
        // "7": numeric types are turned into text before the lookup.
        client.on(QStringLiteral("7")).listen(this, [&](const Json &f) { heard << QStringLiteral("7:") + tag(f); });
        client.on(QStringLiteral("new_message")).listen(this, [&](const Json &f) {
            heard << QStringLiteral("new_message:") + tag(f);
        });
        // Expected to stay silent: a JSON null type is not turned into the name "null", so that
        // frame reaches the all-frames stream alone.
        client.on(QStringLiteral("null")).listen(this, [&](const Json &f) {
            heard << QStringLiteral("null:") + tag(f);
        });
        await(client.connect());
        QVERIFY(peer->waitForFrames(1));

        // Read after the connection is up, so that the difference at the end counts the frames
        // sent below and nothing from the opening.
        const qint64 epoch = api::sharedGetEpoch();
        // The last frame is the sentinel: frames of one channel arrive in order.
        for (const char *frame :
             {"[1,2]", "null", "not json", "42", "\"text\"", R"({"type":7,"n":1})", R"({"n":2})",
              R"({"type":"new_message","n":3})", R"({"type":null,"n":4})", R"({"type":"unheard","n":5})", R"({"n":6})"})
            peer->sendFrame(QString::fromUtf8(frame));

        QTRY_VERIFY(heard.contains(QStringLiteral("all:6")));
        // The order matters as much as the content: for frames 1 and 3 the "all" entry comes
        // before the typed one. Frame 5 has a type nobody listens to, and frame 2 has no type, so
        // each is heard once.
        QCOMPARE(heard, (QStringList{QStringLiteral("all:1"), QStringLiteral("7:1"), QStringLiteral("all:2"),
                                     QStringLiteral("all:3"), QStringLiteral("new_message:3"), QStringLiteral("all:4"),
                                     QStringLiteral("all:5"), QStringLiteral("all:6")}));
        // Eleven frames are sent. Five are not objects (an array, null, malformed text, a number,
        // a string) and leave the epoch alone; the other six raise it by one each.
        QCOMPARE(api::sharedGetEpoch() - epoch, qint64(6));
    }

    void typeStreamsSurviveReconnect()
    {
        signIn();
        WsClient client(fx->app().timers(), fx->app().tokens(), peer->baseUrl());
        QList<int> got;
        // Registered once, before the first connect. The stream belongs to the client and not to a
        // channel, so the same listener also has to hear frames from the second channel.
        client.on(QStringLiteral("new_message")).listen(this, [&](const Json &f) { got << f.value("n", 0); });
        await(client.connect());
        // The auth frame reaching the peer shows that its side of the channel is ready before it
        // starts to send.
        QVERIFY(peer->waitForFrames(1));
        peer->sendFrame(QStringLiteral(R"({"type":"new_message","n":1})"));
        QTRY_COMPARE(got, QList<int>{1});

        peer->closeSockets();
        QTRY_COMPARE(toString(client.state()), toString(State::disconnected));
        QCOMPARE(timers->activeCount(), 1);
        QVERIFY(timers->fireNext());
        QTRY_COMPARE(toString(client.state()), toString(State::connected));
        // Every new channel authenticates again.
        QVERIFY(peer->waitForFrames(2));
        // frames() accumulates over connections, so the second channel's auth frame is at index 1,
        // after that of the first.
        QCOMPARE(peer->frames().value(1), authFrameWsClient(token));

        peer->sendFrame(QStringLiteral(R"({"type":"new_message","n":2})"));
        QTRY_COMPARE(got, (QList<int>{1, 2}));
    }

    // An error is usually followed by the end of the stream; the two together are one loss and
    // get one reconnect, as does a failed opening.
    void oneReconnectPerLoss_data()
    {
        QTest::addColumn<Loss>("loss");
        QTest::newRow("server closes") << Loss::serverCloses;
        QTest::newRow("connection torn down") << Loss::connectionTornDown;
        QTest::newRow("handshake refused") << Loss::handshakeRefused;
        QTest::newRow("port closed") << Loss::portClosed;
    }
    void oneReconnectPerLoss()
    {
        QFETCH(Loss, loss);
        signIn();
        // Copied first, because the "port closed" row destroys the peer before the client is built
        // from this address.
        QString url = peer->baseUrl();
        if (loss == Loss::portClosed)
            peer.reset(); // nothing listens on that port any more
        if (loss == Loss::handshakeRefused)
            peer->refuseWebSockets(true);
        int errors = 0;
        WsClient client(fx->app().timers(), fx->app().tokens(), url);
        auto states = recordStates(client);
        // A refused or unreachable server does not make connect() throw. It returns with the
        // client disconnected and a reconnect timer started, so the last two rows go straight to
        // the common checks.
        await(client.connect());

        if (loss == Loss::serverCloses || loss == Loss::connectionTornDown) {
            QCOMPARE(toString(client.state()), toString(State::connected));
            auto *channel = client.findChild<QWebSocket *>();
            QVERIFY(channel);
            // Counts errors on the client's own socket, to show that the torn-down row really went
            // through the error signal. The overload has to be named because it is picked by its
            // argument type.
            connect(channel, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [&] { ++errors; });
            // The client can be connected before the peer has registered its end. Without this
            // wait there might be no socket to close, and serverSocketWsClient() could return
            // null.
            QVERIFY(peer->waitForSockets(1));
            // closeSockets() ends the channel from the server side in the ordinary way, while
            // abort() drops the TCP connection at once, which the client sees as an error followed
            // by the end of the stream.
            if (loss == Loss::serverCloses)
                peer->closeSockets();
            else
                serverSocketWsClient(*peer)->abort();
            QTRY_COMPARE(toString(client.state()), toString(State::disconnected));
        }
        QCOMPARE(toString(client.state()), toString(State::disconnected));
        QVERIFY(channelsGone(client)); // any trailing "disconnected" has arrived
        if (loss == Loss::connectionTornDown)
            QCOMPARE(errors, 1); // the error path did run
        // Counts timers started at all, so a second reconnect would be noticed even if it had
        // replaced the first.
        QCOMPARE(timers->started().size(), size_t(1));
        QCOMPARE(timers->started().front(), 1000ms);
        QCOMPARE(timers->activeCount(), 1);
        // The delay just used came from b = 1: round(1 * 1000 * (0.5 + 0.5)) = 1000 ms. The value
        // is doubled for the next loss, and handling one loss twice would already show 4.
        QCOMPARE(client.backoffSeconds(), 2);
        QCOMPARE(states->count(toString(State::disconnected)), 1);
    }

    // Delays are round(b * 1000 * (0.5 + r)) for b = 1, 2, 4, 8, 16, 30, 30 (half away from zero),
    // and back to b = 1 after a successful connect.
    void backoffSequence_data()
    {
        QTest::addColumn<double>("r");
        QTest::addColumn<std::vector<int>>("delays");
        // Doubling would give 32 after 16, but b is capped at 30, so the last two delays are
        // equal.
        QTest::newRow("r=0.5") << 0.5 << std::vector<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000};
        QTest::newRow("r=0") << 0.0 << std::vector<int>{500, 1000, 2000, 4000, 8000, 15000, 15000};
        // Chosen to land on a half: 1 * 1000 * 0.5625 = 562.5 becomes 563. The later products are
        // whole, for example 30 * 1000 * 0.5625 = 16875.
        QTest::newRow("r=1/16 rounds half up") << 0.0625 << std::vector<int>{563, 1125, 2250, 4500, 9000, 16875, 16875};
    }
    void backoffSequence()
    {
        QFETCH(double, r);
        QFETCH(std::vector<int>, delays);
        // Captures r by value: the function stays installed until cleanup(), after this method's
        // locals are gone.
        WsClient::setJitterForTesting([r] { return r; });
        signIn();
        peer->refuseWebSockets(true);
        WsClient client(fx->app().timers(), fx->app().tokens(), peer->baseUrl());
        await(client.connect());
        // connect() produces the first delay and each fired timer the next, so seven delays need
        // six firings. The loop waits for a timer before firing it, since the failed attempt that
        // starts it ends asynchronously.
        for (size_t i = 1; i < delays.size(); ++i) {
            QVERIFY(waitForTimers(int(i)));
            QVERIFY(timers->fireNext());
        }
        QVERIFY(waitForTimers(int(delays.size())));
        std::vector<int> seen;
        for (auto d : timers->started())
            seen.push_back(int(d.count()));
        QCOMPARE(seen, delays);
        // One attempt per delay: the first connect() plus six reconnects, each accepted as a
        // connection by the peer before its handshake is refused.
        QCOMPARE(peer->connectionsAccepted(), int(delays.size()));

        peer->refuseWebSockets(false);
        // The seventh timer is still pending from the loop. The peer now accepts, so firing it
        // ends the run of failures and sets b back to 1.
        QVERIFY(timers->fireNext());
        QTRY_COMPARE(toString(client.state()), toString(State::connected));
        QCOMPARE(client.backoffSeconds(), 1);
        QVERIFY(peer->waitForSockets(1));
        peer->closeSockets();
        QVERIFY(waitForTimers(int(delays.size()) + 1));
        // The next loss starts the sequence over, so its delay equals the first entry of the row.
        QCOMPARE(int(timers->started().back().count()), delays.front());
    }

    // A server whose every channel ends on a frame too large to take: the back-off grows as for a
    // refused handshake instead of starting over at each opening.
    void refusedFramesCountForTheBackoff()
    {
        WsClient::setJitterForTesting([] { return 0.5; });
        signIn();
        WsClient client(fx->app().timers(), fx->app().tokens(), peer->baseUrl());
        await(client.connect());
        // One byte above the limit: a space takes a single byte in UTF-8, so the number of
        // characters equals the message size.
        const QString tooLarge(int(WsClient::kMaxMessageBytes) + 1, QLatin1Char(' '));
        for (int round = 1; round <= 3; ++round) {
            QTRY_COMPARE(toString(client.state()), toString(State::connected));
            QVERIFY(peer->waitForSockets(1));
            peer->sendFrame(tooLarge);
            QVERIFY(waitForTimers(round));
            // 1000, 2000 and 4000 ms in rounds 1 to 3. Each round did reach "connected", so the
            // growth shows that an opening which ends this way does not reset the back-off.
            QCOMPARE(int(timers->started().back().count()), 1000 << (round - 1));
            // The old socket has to leave the peer first. Otherwise waitForSockets(1) in the next
            // round could be satisfied by it, and the frame would not go to the new channel.
            QTRY_COMPARE(peer->socketCount(), 0);
            QVERIFY(timers->fireNext());
        }
    }

    // An attempt overtaken by disconnect() and a newer connect() closes its channel when it opens
    // and leaves the newer attempt's state alone.
    void olderAttemptIsDropped()
    {
        signIn();
        WsClient client(fx->app().timers(), fx->app().tokens(), peer->baseUrl());
        auto states = recordStates(client);
        // The task is kept, not awaited: connect() runs until it first has to wait and then
        // returns here, so disconnect() and the second connect() overtake it while it is
        // suspended.
        QCoro::Task<> first = client.connect();
        client.disconnect();
        QCoro::Task<> second = client.connect();
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(toString(client.state()), toString(State::connected));
        QCOMPARE(client.generation(), qint64(3)); // attempt, disconnect, attempt

        // Both attempts reach the peer, and one socket remains after the overtaken channel has
        // been closed.
        QCOMPARE(peer->connectionsAccepted(), 2);
        QTRY_COMPARE(peer->socketCount(), 1);
        QVERIFY(channelsGone(client, 1));
        client.send(Json{{"type", "sentinel"}});
        QVERIFY(peer->waitForFrames(2));
        // A single auth frame shows that the overtaken channel was dropped before it sent the
        // token, and the sentinel shows that the remaining one works.
        QCOMPARE(peer->frames(), (QStringList{authFrameWsClient(token), QStringLiteral(R"({"type":"sentinel"})")}));
        // The one "disconnected" comes from the explicit disconnect(). A second one, or one at the
        // end, would mean that the older attempt had changed the newer one's state.
        QCOMPARE(*states, names({State::connecting, State::disconnected, State::connecting, State::connected}));
        QCOMPARE(timers->started().size(), size_t(0));
    }

    // The failed opening of an overtaken attempt schedules nothing and leaves the state alone.
    void olderFailedAttemptIsIgnored()
    {
        signIn();
        peer->refuseWebSockets(true);
        WsClient client(fx->app().timers(), fx->app().tokens(), peer->baseUrl());
        auto states = recordStates(client);
        QCoro::Task<> first = client.connect();
        client.disconnect();
        QCoro::Task<> second = client.connect();
        await(std::move(first));
        await(std::move(second));
        QVERIFY(channelsGone(client));
        QCOMPARE(peer->connectionsAccepted(), 2);
        // Two openings fail, yet one timer is started, by the newer attempt. The back-off has
        // likewise moved one step, from 1 to 2; counting both failures would give 4.
        QCOMPARE(timers->started().size(), size_t(1));
        QCOMPARE(client.backoffSeconds(), 2);
        QCOMPARE(*states, names({State::connecting, State::disconnected, State::connecting, State::disconnected}));
    }

    void disconnectDuringAttempt()
    {
        signIn();
        WsClient client(fx->app().timers(), fx->app().tokens(), peer->baseUrl());
        auto states = recordStates(client);
        QCoro::Task<> attempt = client.connect();
        // Already "connecting" when connect() hands back its task, before the event loop has run.
        QCOMPARE(toString(client.state()), toString(State::connecting));
        client.disconnect();
        await(std::move(attempt));
        QCOMPARE(toString(client.state()), toString(State::disconnected));

        QCOMPARE(peer->connectionsAccepted(), 1);
        QTRY_COMPARE(peer->socketCount(), 0);
        QVERIFY(channelsGone(client));
        QCOMPARE(toString(client.state()), toString(State::disconnected));
        // The TCP connection was made, but the cancelled attempt must not send its token over it,
        // and no reconnect may follow.
        QCOMPARE(peer->frames(), QStringList{});
        QCOMPARE(*states, names({State::connecting, State::disconnected}));
        QCOMPARE(timers->activeCount(), 0);
    }

    // A server that takes the connection and never answers the handshake: disconnecting ends the
    // waiting connect() at once and lets the opening socket go.
    void disconnectEndsAnOpeningNeverAnswered()
    {
        signIn();
        // A plain TCP listener: connections to it succeed, but nothing ever reads the upgrade
        // request or replies to it.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        WsClient client(fx->app().timers(), fx->app().tokens(), QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
        auto states = recordStates(client);
        QCoro::Task<> attempt = client.connect();
        // Waits until the TCP connection exists, so that disconnect() comes during the unanswered
        // handshake and not while the socket is still connecting.
        QTRY_VERIFY(silent.hasPendingConnections());
        QCOMPARE(toString(client.state()), toString(State::connecting));
        client.disconnect();
        // No reply will ever arrive, so this can finish only because disconnect() ended the
        // attempt's wait.
        await(std::move(attempt));
        QVERIFY(channelsGone(client));
        QCOMPARE(*states, names({State::connecting, State::disconnected}));
        QCOMPARE(timers->activeCount(), 0);
    }

    // An explicit disconnect() does two things here: it cancels the timer left by the loss and
    // puts the back-off, already doubled to 2, back to 1.
    void disconnectCancelsPendingReconnect()
    {
        signIn();
        WsClient client(fx->app().timers(), fx->app().tokens(), peer->baseUrl());
        await(client.connect());
        QVERIFY(peer->waitForSockets(1));
        peer->closeSockets();
        QVERIFY(waitForTimers(1));
        QCOMPARE(client.backoffSeconds(), 2);
        client.disconnect();
        QCOMPARE(timers->activeCount(), 0);
        QCOMPARE(client.backoffSeconds(), 1);
    }

    void disabledClientStaysDown()
    {
        signIn();
        WsClient client(fx->app().timers(), fx->app().tokens(), peer->baseUrl());
        client.setDisabled(true);
        await(client.connect());
        QCOMPARE(toString(client.state()), toString(State::disconnected));
        // Enabling only lifts the block. The earlier connect() is not made up for, and the caller
        // has to connect again.
        client.setDisabled(false);
        QVERIFY(queuedEventsDelivered());
        QCOMPARE(toString(client.state()), toString(State::disconnected));
        QCOMPARE(peer->connectionsAccepted(), 0);

        await(client.connect());
        QCOMPARE(toString(client.state()), toString(State::connected));
        QVERIFY(peer->waitForSockets(1));

        // Disabling a connected client closes it, with no reconnect.
        client.setDisabled(true);
        QCOMPARE(toString(client.state()), toString(State::disconnected));
        QTRY_COMPARE(peer->socketCount(), 0);
        QVERIFY(channelsGone(client));
        QCOMPARE(timers->started().size(), size_t(0));
        // While disabled, connect() returns without an attempt; the peer's count stays at the one
        // connection made before.
        await(client.connect());
        QCOMPARE(toString(client.state()), toString(State::disconnected));
        QCOMPARE(peer->connectionsAccepted(), 1);
    }

    void unparsableUrlEndsDisconnected_data()
    {
        // Two ways for the address to be unusable: a port above 65535 and a blank inside the host
        // name.
        QTest::addColumn<QString>("url");
        QTest::newRow("port out of range") << "http://127.0.0.1:99999";
        QTest::newRow("space in host") << "https://exa mple.com";
    }
    void unparsableUrlEndsDisconnected()
    {
        QFETCH(QString, url);
        signIn();
        WsClient client(fx->app().timers(), fx->app().tokens(), url);
        auto states = recordStates(client);
        // Unlike a server that cannot be reached, a URL that cannot be parsed is reported to the
        // caller: the exception passes out of the awaited connect(), the client ends disconnected
        // and no reconnect is scheduled.
        QVERIFY_THROWS_EXCEPTION(WsUrlError, await(client.connect()));
        QCOMPARE(toString(client.state()), toString(State::disconnected));
        // Compared before the second connect() below, which would add further states to the list.
        QTRY_COMPARE(*states, names({State::connecting, State::disconnected}));
        QCOMPARE(timers->started().size(), size_t(0));
        // Not stuck: a later connect() runs (and fails) again.
        QVERIFY_THROWS_EXCEPTION(WsUrlError, await(client.connect()));
        QCOMPARE(toString(client.state()), toString(State::disconnected));
    }
};
VEBRIN_TEST(TestWsClient)

#include "ws_client_test.moc"
