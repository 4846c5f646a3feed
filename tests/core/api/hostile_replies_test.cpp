// What a hostile or broken server can send, through the real clients against the scripted peer:
// replies, sign-in answers and socket frames nested too deep or too wide, bodies and messages past
// their size, and redirects to another host. Each is a failed reply; none crashes, is held whole
// or carries the session's token away.
#include <QFile>
#include <QWebSocket>
#include <QtTest>

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/api/http.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/auth/auth_flows.h"
#include "core/context/app_context.h"
#include "peer_session.h"
#include "test_context.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

// Feeds extreme input to the API client, the password sign-in and the websocket client, and checks
// the exact way in which each one refuses it. Test bodies are built by the small generators,
// served by the peer, and the resulting exception is reduced by failureOf and refusalOf to a text
// that can be compared. The socket tests go through connectSocket, which needs signIn first. The
// last tests follow a redirect from one peer to itself or to a second one and look at the headers
// and the body that arrive.
Q_DECLARE_METATYPE(json::Refusal)

namespace {
// The way by which a test body reaches the client: an ordinary API reply, the answer to a login,
// or a websocket frame.
enum class ReplyChannel { reply, signIn, frame };

// A depth of 2 gives [[]].
QByteArray nestedArrays(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// A depth of 2 gives {"a":{"a":1}}. The innermost value is a number, so the text is well-formed
// and only its depth can be the reason for refusal.
QByteArray nestedObjects(int depth)
{
    QByteArray out;
    for (int i = 0; i < depth; ++i)
        out += "{\"a\":";
    return out + "1" + QByteArray(depth, '}');
}

// Two keys give {"k0":0,"k1":1}. The keys are all different, so a parser cannot merge them into
// fewer members.
QByteArray wideObject(int keys)
{
    QByteArray out = "{";
    for (int i = 0; i < keys; ++i)
        out += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    return out + "}";
}

// Resident memory of this process in KiB: now, or the peak since resetPeakMemory().
qint64 memoryKiB(const char *field)
{
    // This file exists on Linux only. Elsewhere, or when the field is missing, the result is -1.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS:   1234 kB" loses its field name and padding, and the first word left,
    // 1234, is the number.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

bool resetPeakMemory()
{
    // Writing 5 here makes the kernel set the peak, VmHWM, back to the current resident size.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// The server side of the newest live websocket of the peer.
QWebSocket *serverSocket(testpeer::TestPeer &peer)
{
    QWebSocket *newest = nullptr;
    // The children are listed in the order in which they were added, so the last connected one
    // found is the newest. The result is null when no socket is connected.
    for (QWebSocket *ws : peer.findChildren<QWebSocket *>(Qt::FindDirectChildrenOnly))
        if (ws->state() == QAbstractSocket::ConnectedState)
            newest = ws;
    return newest;
}

// Runs the task to its end and hands back what it threw. A task that succeeds gives null, which
// refusalOf turns into "none", so an unexpected success fails the comparison in the caller.
template <typename T> std::exception_ptr failureOf(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Why a request failed: the refusal of a ReplyRefusedException, none for anything else (as text).
QString refusalOf(std::exception_ptr error)
{
    // Rethrowing is the way to find out the type behind an exception_ptr. A null pointer must not
    // be rethrown, hence the check inside.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ReplyRefusedException &e) {
        return json::toString(e.reason);
    } catch (...) {
    }
    return json::toString(json::Refusal::none);
}
} // namespace

// Needed for the QFETCH of this enum. The macro has to stand at global scope, so it comes after
// the unnamed namespace is closed.
Q_DECLARE_METATYPE(ReplyChannel)

class TestHostileReplies : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    const QString token = testsupport::jwtExpiringIn(3600);

    // Puts the token straight into the token manager without any login request, so the redirect
    // test knows the exact text to look for in the headers.
    void signIn()
    {
        testsupport::app().tokens().init(peer->baseUrl());
        await(testsupport::app().tokens().setTokens(token, QStringLiteral("r1")));
    }

    // A connected socket client, and the frames it published.
    struct Socket
    {
        std::unique_ptr<WsClient> client;
        // Shared with the listener's lambda, so the list stays valid for both when the Socket is
        // moved out of connectSocket.
        std::shared_ptr<QList<Json>> frames = std::make_shared<QList<Json>>();
    };
    Socket connectSocket()
    {
        Socket s;
        s.client = std::make_unique<WsClient>(testsupport::app().timers(), testsupport::app().tokens(), peer->baseUrl());
        // Listening starts before connect, so that no early frame is missed.
        s.client->onMessage().listen(this, [frames = s.frames](const Json &frame) { frames->append(frame); });
        await(s.client->connect());
        return s;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        fx->timers = std::make_unique<testsupport::ManualTimers>(); // reconnects wait for the test
        WsClient::setJitterForTesting([] { return 0.5; });
    }
    void cleanup()
    {
        // The jitter source is static and would outlast this test, so the fixed one is taken out
        // again.
        WsClient::setJitterForTesting({});
        stopPeerSession();
    }

    void hostileJsonIsAFailedReply_data()
    {
        QTest::addColumn<ReplyChannel>("channel");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<json::Refusal>("refusal");
        // Each of the three bodies is sent through each of the three channels, which makes nine
        // rows. The refusal depends on the body alone, not on the channel.
        const struct
        {
            const char *name;
            QByteArray body;
            json::Refusal refusal;
        } bodies[] = {
            {"arrays nested 30,000 deep", nestedArrays(30'000), json::Refusal::tooDeep},
            {"objects nested 30,000 deep", nestedObjects(30'000), json::Refusal::tooDeep},
            {"object of 80,000 keys", wideObject(80'000), json::Refusal::tooManyMembers},
        };
        for (const auto &b : bodies) {
            QTest::addRow("profile reply: %s", b.name) << ReplyChannel::reply << b.body << b.refusal;
            QTest::addRow("sign-in answer: %s", b.name) << ReplyChannel::signIn << b.body << b.refusal;
            QTest::addRow("frame: %s", b.name) << ReplyChannel::frame << b.body << b.refusal;
        }
    }
    void hostileJsonIsAFailedReply()
    {
        QFETCH(ReplyChannel, channel);
        QFETCH(QByteArray, body);
        QFETCH(json::Refusal, refusal);
        switch (channel) {
        case ReplyChannel::reply: {
            signIn();
            peer->route("GET", QStringLiteral("/profiles/me"), Reply::json(200, body));
            const auto client = std::make_shared<ApiClient>(testsupport::app().tokens(), peer->baseUrl());
            QCOMPARE(refusalOf(failureOf(client->get(QStringLiteral("/profiles/me")))), json::toString(refusal));
            break;
        }
        // There is no signIn here: the session starts without a token, so the last check shows
        // that the refused answer did not leave one behind.
        case ReplyChannel::signIn: {
            peer->route("POST", QStringLiteral("/auth/login"), Reply::json(200, body));
            const auth::SignInOutcome outcome = await(
                auth::signInWithPassword(fx->app(), QStringLiteral("a@example.com"), QStringLiteral("pw"), false));
            // Sign-in reports through its outcome and does not throw, and this outcome carries no
            // refusal reason, only the general transport failure.
            QCOMPARE(int(outcome.failure), int(auth::FailureKind::transport));
            QVERIFY(!outcome.signedIn);
            QVERIFY(!testsupport::app().tokens().isAuthenticated());
            break;
        }
        case ReplyChannel::frame: {
            signIn();
            Socket s = connectSocket();
            QVERIFY(peer->waitForSockets(1));
            peer->sendFrame(QString::fromUtf8(body));
            peer->sendFrame(QStringLiteral(R"({"type":"after"})"));
            // The frame after it arrives alone, on the same socket.
            QTRY_COMPARE(s.frames->size(), 1);
            QCOMPARE(s.frames->first(), (Json{{"type", "after"}}));
            // A frame refused for its structure is dropped and the connection stays up, unlike a
            // message past the size limit, which ends it.
            QCOMPARE(toString(s.client->state()), toString(WsConnectionState::connected));
            break;
        }
        }
    }

    void oversizedMessageClosesTheSocket_data()
    {
        QTest::addColumn<qint64>("frameBytes"); // the peer's outgoing frame size; 0: one frame
        QTest::newRow("one frame") << qint64(0);
        QTest::newRow("in frames of 1 MiB") << qint64(1024 * 1024);
    }
    void oversizedMessageClosesTheSocket()
    {
        QFETCH(qint64, frameBytes);
        signIn();
        Socket s = connectSocket();
        QVERIFY(peer->waitForSockets(1));
        // Fetched while the connection is live, because serverSocket skips closed ones. The
        // pointer is needed later for the close code.
        QWebSocket *server = serverSocket(*peer);
        QVERIFY(server);
        if (frameBytes > 0)
            server->setOutgoingFrameSize(quint64(frameBytes));
        QString message = QStringLiteral("{\"type\":\"big\",\"pad\":\"");
        // The opening part is 21 characters long, so the padding is the limit minus 22. With the
        // two closing characters the total is 21 + limit - 22 + 2, or limit + 1. All of it is
        // ASCII, so characters and bytes count the same.
        message += QString(qsizetype(WsClient::kMaxMessageBytes) - message.size() - 1, QLatin1Char('x'));
        message += QStringLiteral("\"}"); // one byte past the limit
        server->sendTextMessage(message);
        // The client stays disconnected, since the manual timers do not start a reconnect by
        // themselves.
        QTRY_COMPARE(toString(s.client->state()), toString(WsConnectionState::disconnected));
        QTRY_COMPARE(server->state(), QAbstractSocket::UnconnectedState);
        // The client has to give the reason, close code 1009, and not just drop the connection.
        QCOMPARE(server->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
        QVERIFY(s.frames->isEmpty());
    }

    // The body streams from the peer without end in sight; the client stops reading at its limit,
    // so the peak memory of this process stays far below the body's size.
    void oversizedReplyIsAbortedAsItStreams_data()
    {
        // With a length announced the client could refuse from the header alone; without one it
        // has to count the bytes as they arrive. Both must end in the same refusal.
        QTest::addColumn<bool>("announceLength");
        QTest::newRow("length announced") << true;
        QTest::newRow("length not announced") << false;
    }
    void oversizedReplyIsAbortedAsItStreams()
    {
        QFETCH(bool, announceLength);
        // 512 MiB, or 524,288 KiB, large enough to stand out clearly in the peak if the body were
        // held whole.
        constexpr qint64 kBodyBytes = 512LL * 1024 * 1024;
        signIn();
        peer->route("GET", QStringLiteral("/profiles/me"), Reply::stream(200, kBodyBytes, announceLength));
        const auto client = std::make_shared<ApiClient>(testsupport::app().tokens(), peer->baseUrl());
        // The baseline is the current size, and the peak is then reset, so that memory used by
        // earlier tests does not count as growth.
        const qint64 before = memoryKiB("VmRSS:");
        if (!resetPeakMemory())
            QSKIP("the peak memory of this process cannot be reset here");
        QCOMPARE(refusalOf(failureOf(client->get(QStringLiteral("/profiles/me")))),
                 json::toString(json::Refusal::tooLarge));
        const qint64 grownKiB = memoryKiB("VmHWM:") - before;
        qInfo("peak memory grew by %lld KiB for a body of %lld KiB (limit %lld KiB)", grownKiB, kBodyBytes / 1024,
              http::kMaxReplyBytes / 1024);
        // The bound is four times the reply limit, converted to KiB, which leaves room for buffers
        // and copies on top of the bytes that may be read.
        QVERIFY2(grownKiB < 4 * http::kMaxReplyBytes / 1024, qPrintable(QString::number(grownKiB)));
    }

    // The arrivingVerb and bodyKept columns describe the second request, the one that reaches the
    // redirect's target.
    void redirectToAnotherOriginDropsTheToken_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sameOrigin");
        QTest::addColumn<QByteArray>("arrivingVerb");
        QTest::addColumn<bool>("bodyKept");

        QTest::newRow("302, same origin") << QByteArray("GET") << 302 << true << QByteArray("GET") << false;
        QTest::newRow("302, other origin") << QByteArray("GET") << 302 << false << QByteArray("GET") << false;
        QTest::newRow("301, other origin") << QByteArray("GET") << 301 << false << QByteArray("GET") << false;
        // A 303 turns the POST into a GET, so the body is dropped along with the verb.
        QTest::newRow("303 after POST, other origin")
            << QByteArray("POST") << 303 << false << QByteArray("GET") << false;
        QTest::newRow("307 POST, same origin") << QByteArray("POST") << 307 << true << QByteArray("POST") << true;
        // 307 and 308 repeat the request as it was. The body therefore reaches the other origin
        // too, and only the token is held back.
        QTest::newRow("307 POST, other origin") << QByteArray("POST") << 307 << false << QByteArray("POST") << true;
        QTest::newRow("308 POST, other origin") << QByteArray("POST") << 308 << false << QByteArray("POST") << true;
    }
    void redirectToAnotherOriginDropsTheToken()
    {
        QFETCH(QByteArray, verb);
        QFETCH(int, status);
        QFETCH(bool, sameOrigin);
        QFETCH(QByteArray, arrivingVerb);
        QFETCH(bool, bodyKept);
        signIn();
        // Both peers run on this machine; the different port alone makes the second one another
        // origin.
        testpeer::TestPeer other;
        QVERIFY(other.listen());
        testpeer::TestPeer &target = sameOrigin ? *peer : other;
        const QString path = QStringLiteral("/moved");
        // Only the expected verb is routed, so a redirect followed with the wrong one does not get
        // this answer.
        target.route(arrivingVerb, path, Reply::json(200, R"({"landed":true})"));
        peer->route(verb, QStringLiteral("/start"),
                    Reply::empty(status).header("Location", (target.baseUrl() + path).toUtf8()));

        const auto client = std::make_shared<ApiClient>(testsupport::app().tokens(), peer->baseUrl());
        const Json answer = verb == "GET" ? await(client->get(QStringLiteral("/start")))
                                          : await(client->post(QStringLiteral("/start"), Json{{"n", 1}}));
        QCOMPARE(answer, (Json{{"landed", true}}));
        // The first request must carry the token in every row. Otherwise its absence at the target
        // would prove nothing about the redirect.
        QCOMPARE(peer->requests(verb, QStringLiteral("/start")).value(0).header("Authorization"),
                 "Bearer " + token.toUtf8());
        const QList<testpeer::Request> landed = target.requests(arrivingVerb, path);
        QCOMPARE(landed.size(), 1);
        // A header that was not sent reads as an empty QByteArray, which is the expected value for
        // the other origin.
        QCOMPARE(landed[0].header("Authorization"), sameOrigin ? "Bearer " + token.toUtf8() : QByteArray());
        QCOMPARE(landed[0].body, bodyKept ? QByteArray(R"({"n":1})") : QByteArray());
    }
};

VEBRIN_TEST(TestHostileReplies)
#include "hostile_replies_test.moc"
