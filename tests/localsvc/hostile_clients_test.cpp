// The local service facing clients that mean harm: bodies and frames built to exhaust a parser,
// heads and bodies that never finish, clients that never read, too many connections, a process out
// of descriptors. Each case ends with /health answering another client.
#include <QTcpSocket>
#include <QWebSocket>

#include <sys/resource.h>
#include <unistd.h>

#include <fcntl.h>

#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;

namespace {

QByteArray deepJson(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

QByteArray deepObject(int depth)
{
    QByteArray out;
    for (int i = 0; i < depth; ++i)
        out += "{\"a\":";
    return out + '1' + QByteArray(depth, '}');
}

QByteArray wideJson(int keys)
{
    QByteArray out = "{";
    for (int i = 0; i < keys; ++i)
        out += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":0";
    return out + '}';
}

QByteArray bodyRequest(const QByteArray &method, const QByteArray &path, const QByteArray &body,
                       const QString &bearer = QString())
{
    QByteArray out = method + ' ' + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
    if (!bearer.isEmpty())
        out += "Authorization: Bearer " + bearer.toUtf8() + "\r\n";
    return out + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A raw connection that writes its parts one by one, letting the service read each before the next.
struct RawClient
{
    explicit RawClient(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { answer += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
        spinUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        spinUntil([this] { return socket.bytesToWrite() == 0; });
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    int status() const { return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0; }

    QTcpSocket socket;
    QByteArray answer;
    bool closed = false;
};

bool healthy(const ServiceFixture &fx)
{
    return request("GET", fx.base() + QStringLiteral("/health")).status == 200;
}

localsvc::Options shortLimits()
{
    localsvc::Options options;
    options.connections.headTimeoutMs = 150;
    options.connections.bodyTimeoutMs = 150;
    options.connections.idleTimeoutMs = 150;
    options.connections.acceptRetryMs = 20;
    return options;
}

} // namespace

class TestLocalSvcHostileClients : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every route that reads a JSON body refuses one nested 30,000 deep or holding 80,000 keys,
    // before building or copying it.
    void complexBodiesAreRefused()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Raw created = request("POST", fx.base() + QStringLiteral("/servers"), Json{{"name", "Den"}}, ada.access);
        const QByteArray c = "/c/" + QByteArray::fromStdString(created.body["server"]["id"].get<std::string>());
        const Raw channels =
            request("GET", fx.base() + QString::fromLatin1(c) + QStringLiteral("/channels"), std::nullopt, ada.access);
        const QByteArray ch = c + "/channels/" + QByteArray::fromStdString(channels.body["channels"][0]["id"]);
        const Raw posted = request("POST", fx.base() + QString::fromLatin1(ch) + QStringLiteral("/messages"),
                                   Json{{"content", "hi"}}, ada.access);
        const QByteArray m = c + "/messages/" + QByteArray::fromStdString(posted.body["id"]);
        const QList<QPair<QByteArray, QByteArray>> routes = {
            {"POST", "/auth/register"},
            {"POST", "/auth/login"},
            {"POST", "/auth/guest"},
            {"POST", "/auth/refresh"},
            {"POST", "/auth/google"},
            {"POST", "/auth/password-reset"},
            {"POST", "/auth/resend-confirmation"},
            {"POST", "/auth/reset-password"},
            {"PATCH", "/profiles/me"},
            {"PATCH", "/profiles/me/username"},
            {"POST", "/profiles/me/presence"},
            {"POST", "/profiles/batch"},
            {"POST", "/friends/request"},
            {"POST", "/friends/block"},
            {"PUT", "/people/me"},
            {"PUT", "/people/me/visibility"},
            {"POST", "/people/hide"},
            {"PUT", "/settings"},
            {"PUT", "/settings/voice/volumes"},
            {"POST", "/feedback"},
            {"POST", "/reports"},
            {"PUT", "/me/servers/reorder"},
            {"POST", "/servers"},
            {"POST", "/unfurl/sign"},
            {"POST", "/gifs/favorites"},
            {"PATCH", c + "/members/me"},
            {"POST", c + "/roles"},
            {"POST", c + "/bans"},
            {"PATCH", c + "/settings"},
            {"POST", c + "/invites"},
            {"POST", c + "/categories"},
            {"POST", c + "/channels"},
            {"PATCH", ch},
            {"PUT", ch + "/overrides"},
            {"POST", ch + "/messages"},
            {"POST", ch + "/polls"},
            {"PUT", ch + "/read"},
            {"PATCH", m},
            {"PUT", m + "/reactions"},
            {"PUT", m + "/tips"},
            {"POST", c + "/unfurl/sign"},
        };
        for (const auto &[method, path] : routes) {
            for (const QByteArray &body : {deepJson(30000), deepObject(30000), wideJson(80000)}) {
                const int status = rawStatus(fx.service->port(), bodyRequest(method, path, body, ada.access));
                QVERIFY2(status == 400, qPrintable(QStringLiteral("%1 %2 answered %3")
                                                       .arg(QString::fromLatin1(method), QString::fromLatin1(path))
                                                       .arg(status)));
            }
        }
        QVERIFY(healthy(fx));
    }

    // Heads and bodies that never finish, and kept-alive connections left alone, are closed after
    // their time-out; what the service answers first (0: nothing).
    void unfinishedRequestsTimeOut_data()
    {
        QTest::addColumn<QByteArrayList>("parts");
        QTest::addColumn<int>("status");
        QTest::newRow("no bytes at all") << QByteArrayList{} << 0;
        QTest::newRow("head without its end") << QByteArrayList{"GET /health HTTP/1.1\r\nHost: x\r\n"} << 408;
        QTest::newRow("head trickled") << QByteArrayList{"GET /hea", "lth HTTP/1.1\r\n", "Host: x\r\n"} << 408;
        QTest::newRow("partial body") << QByteArrayList{"POST /auth/login HTTP/1.1\r\nContent-Length: 100\r\n\r\n",
                                                        "{\"email\":"}
                                      << 408;
        QTest::newRow("kept alive, then idle") << QByteArrayList{"GET /health HTTP/1.1\r\nHost: x\r\n\r\n"} << 200;
    }
    void unfinishedRequestsTimeOut()
    {
        QFETCH(QByteArrayList, parts);
        QFETCH(int, status);
        ServiceFixture fx(shortLimits());
        RawClient client(fx.service->port());
        for (const QByteArray &part : parts)
            client.send(part);
        QVERIFY(spinUntil([&] { return client.closed; }));
        QCOMPARE(client.status(), status);
        QVERIFY(healthy(fx));
    }

    // A client that sends request after request and reads none of the answers is no longer read
    // once its answers queue up; it gets them all, in order, when it reads.
    void pipeliningWithoutReadingIsHeldBack()
    {
        localsvc::Options options;
        options.connections.maxQueuedBytes = 256 * 1024;
        ServiceFixture fx(options);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const QByteArray picture = "\x89PNG\r\n\x1a\n" + QByteArray(1024 * 1024, 'p');
        const QByteArray form = "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"p.png\"\r\n"
                                "Content-Type: image/png\r\n\r\n" +
                                picture + "\r\n--b--\r\n";
        RawClient uploader(fx.service->port());
        uploader.send("POST /uploads/image HTTP/1.1\r\nAuthorization: Bearer " + ada.access.toUtf8() +
                      "\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
                      QByteArray::number(form.size()) + "\r\n\r\n" + form);
        QVERIFY(spinUntil([&] { return uploader.answer.contains("}"); }));
        const Json uploaded = Json::parse(uploader.answer.mid(uploader.answer.indexOf("\r\n\r\n") + 4).toStdString());
        const QByteArray get = "GET /uploads/" + QByteArray::fromStdString(uploaded["key"]) + " HTTP/1.1\r\n\r\n";

        constexpr int kRequests = 40;
        QTcpSocket hog;
        hog.connectToHost(QHostAddress::LocalHost, fx.service->port());
        QVERIFY(spinUntil([&] { return hog.state() == QAbstractSocket::ConnectedState; }));
        hog.setReadBufferSize(1); // this client takes nothing
        hog.write(get.repeated(kRequests));
        QVERIFY(spinUntil([&] { return fx.service->queuedAnswerBytes() > 0; }));
        QVERIFY(healthy(fx));
        QVERIFY2(fx.service->queuedAnswerBytes() <= options.connections.maxQueuedBytes + 2 * picture.size(),
                 qPrintable(QString::number(fx.service->queuedAnswerBytes())));

        hog.setReadBufferSize(0);
        QByteArray received;
        int answers = 0;
        const auto countAnswers = [&] {
            received += hog.readAll();
            for (;;) {
                const qsizetype end = received.indexOf("\r\n\r\n");
                const qsizetype at = received.indexOf("Content-Length: ");
                if (end < 0 || at < 0 || at > end)
                    return answers == kRequests;
                const qint64 length = received.mid(at + 16, received.indexOf("\r\n", at) - at - 16).toLongLong();
                if (received.size() < end + 4 + length)
                    return false;
                if (!received.startsWith("HTTP/1.1 200") || received.mid(end + 4, length) != picture)
                    return false;
                received.remove(0, end + 4 + length);
                ++answers;
            }
        };
        QVERIFY(spinUntil(countAnswers, 20000));
        QCOMPARE(answers, kRequests);
    }

    // Past the cap on connections from one address a new one is answered 503 and closed while
    // none of them is idle (each is sending a head); once one of them ends, the next is served.
    void connectionsPerAddressAreCapped()
    {
        localsvc::Options options;
        options.connections.maxPerAddress = 4;
        ServiceFixture fx(options);
        std::vector<std::unique_ptr<RawClient>> held;
        for (int i = 0; i < 4; ++i) {
            held.push_back(std::make_unique<RawClient>(fx.service->port()));
            held.back()->send("GET /health HTTP/1.1\r\n");
        }
        QVERIFY(spinUntil([&] { return fx.service->openConnections() == 4; }));
        RawClient extra(fx.service->port());
        QVERIFY(spinUntil([&] { return extra.closed; }));
        QCOMPARE(extra.status(), 503);
        held.pop_back();
        QVERIFY(spinUntil([&] { return fx.service->openConnections() == 3; }));
        QVERIFY(healthy(fx));
    }

    // Websockets from one address stop below its cap on connections (a client with a socket to
    // each of many communities here): the next upgrade is answered 503 while that address's
    // requests are still served, and a socket that ends makes room for a new one.
    void websocketsLeaveRoomForRequests()
    {
        localsvc::Options options;
        options.connections.maxPerAddress = 4;
        options.connections.maxSocketsPerAddress = 2;
        ServiceFixture fx(options);
        const QUrl url(QStringLiteral("ws://127.0.0.1:%1/ws").arg(fx.service->port()));
        const auto connected = [](const std::unique_ptr<QWebSocket> &ws) {
            return spinUntil([&ws] { return ws->state() == QAbstractSocket::ConnectedState; });
        };
        std::vector<std::unique_ptr<QWebSocket>> sockets;
        for (int i = 0; i < 2; ++i) {
            sockets.push_back(std::make_unique<QWebSocket>());
            sockets.back()->open(url);
            QVERIFY(connected(sockets.back()));
        }
        auto extra = std::make_unique<QWebSocket>();
        bool refused = false;
        QObject::connect(extra.get(), QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error),
                         [&refused] { refused = true; });
        extra->open(url);
        QVERIFY(spinUntil([&refused] { return refused; }));
        QVERIFY(extra->state() != QAbstractSocket::ConnectedState);
        QVERIFY(healthy(fx));

        sockets.front()->close(); // the service ends the connection once it answered the close
        QVERIFY(spinUntil([&] { return sockets.front()->state() == QAbstractSocket::UnconnectedState; }));
        auto again = std::make_unique<QWebSocket>();
        again->open(url);
        QVERIFY(connected(again));
    }

    // Idle connections fill no cap: a new one past it closes the oldest idle one, of the same
    // address when the address is what is full; one guest's sockets beyond a few close its oldest.
    void idleConnectionsAndSpareSocketsMakeRoom()
    {
        localsvc::Options options;
        options.connections.maxPerAddress = 4;
        ServiceFixture fx(options);
        std::vector<std::unique_ptr<RawClient>> idle;
        for (int i = 0; i < 4; ++i)
            idle.push_back(std::make_unique<RawClient>(fx.service->port()));
        QVERIFY(spinUntil([&] { return fx.service->openConnections() == 4; }));
        QVERIFY(spinUntil([&] { return idle.front()->socket.state() == QAbstractSocket::ConnectedState; }));
        QVERIFY(healthy(fx)); // served, in place of the oldest idle one
        QVERIFY(spinUntil([&] { return idle.front()->closed; }));
        idle.clear();

        ServiceFixture wide;
        const Account guest = wide.signUp(QStringLiteral("guest"));
        std::vector<std::unique_ptr<RawCoreSocket>> sockets;
        for (int i = 0; i < 8; ++i) {
            sockets.push_back(std::make_unique<RawCoreSocket>(wide.service->port(), guest.access));
            QVERIFY(sockets.back()->ready());
        }
        QVERIFY(spinUntil([&] { return wide.service->openConnections() <= 5; }));
        QVERIFY(healthy(wide));
    }

    // Large bodies are held only for accounts and only so many at once: without a token an
    // upload is refused on its head, past the budget a second partial body waits (503), and a
    // form of a thousand parts is refused.
    void partialBodiesAreBounded()
    {
        localsvc::Options options;
        options.connections.maxBufferedBytes = 8 * 1024 * 1024;
        ServiceFixture fx(options);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const auto uploadHead = [](qint64 length, const QString &bearer) {
            QByteArray head = "POST /uploads/image HTTP/1.1\r\nHost: x\r\n"
                              "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
                              QByteArray::number(length) + "\r\n";
            if (!bearer.isEmpty())
                head += "Authorization: Bearer " + bearer.toUtf8() + "\r\n";
            return head + "\r\n";
        };
        RawClient anonymous(fx.service->port());
        anonymous.send(uploadHead(5 * 1024 * 1024, QString()) + QByteArray(1000, 'x'));
        QVERIFY(spinUntil([&] { return anonymous.status() != 0; }));
        QCOMPARE(anonymous.status(), 401);

        auto first = std::make_unique<RawClient>(fx.service->port());
        first->send(uploadHead(5 * 1024 * 1024, ada.access) + QByteArray(1000, 'x'));
        RawClient second(fx.service->port());
        second.send(uploadHead(5 * 1024 * 1024, ada.access) + QByteArray(1000, 'x'));
        QVERIFY(spinUntil([&] { return second.status() != 0; }));
        QCOMPARE(second.status(), 503);
        QCOMPARE(first->status(), 0); // still being received
        QVERIFY(healthy(fx));
        first.reset();
        RawClient third(fx.service->port());
        third.send(uploadHead(5 * 1024 * 1024, ada.access) + QByteArray(1000, 'x'));
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCOMPARE(third.status(), 0); // taken: the first one's share was given back

        QByteArray form;
        for (int i = 0; i < 1000; ++i)
            form += "--b\r\nContent-Disposition: form-data; name=\"f" + QByteArray::number(i) + "\"\r\n\r\nx\r\n";
        form += "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
                "Content-Type: image/png\r\n\r\n" +
                QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'p') + "\r\n--b--\r\n"; // a picture last
        RawClient parts(fx.service->port());
        parts.send("POST /uploads/image HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=b\r\n"
                   "Authorization: Bearer " +
                   ada.access.toUtf8() + "\r\nContent-Length: " + QByteArray::number(form.size()) + "\r\n\r\n" + form);
        QVERIFY(spinUntil([&] { return parts.status() != 0; }));
        QCOMPARE(parts.status(), 400);
    }

    // With every descriptor of the process taken, a waiting connection stays in the backlog; the
    // service goes on accepting once descriptors are free again.
    void descriptorExhaustionIsSurvived()
    {
        ServiceFixture fx(shortLimits());
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
        int highest = 0;
        for (const QString &name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
            highest = std::max(highest, name.toInt());
        rlimit lowered = saved;
        lowered.rlim_cur = rlim_t(highest + 64);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &lowered), 0);
        std::vector<int> fillers;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;)
            fillers.push_back(fd);
        ::close(fillers.back()); // one left: for the client's own socket
        fillers.pop_back();

        QTcpSocket waiting;
        QByteArray answer;
        QObject::connect(&waiting, &QTcpSocket::readyRead, [&] { answer += waiting.readAll(); });
        waiting.connectToHost(QHostAddress::LocalHost, fx.service->port());
        QVERIFY(spinUntil([&] { return waiting.state() == QAbstractSocket::ConnectedState; }));
        waiting.write("GET /health HTTP/1.1\r\n\r\n");
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(); // the service fails to accept it
        QVERIFY(answer.isEmpty());

        for (const int fd : fillers)
            ::close(fd);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &saved), 0);
        QVERIFY(spinUntil([&] { return answer.startsWith("HTTP/1.1 200"); }));
        QVERIFY(healthy(fx));
    }

    // A websocket upgrade whose head comes in several writes is recognised.
    void splitUpgradeHeadIsRecognised()
    {
        ServiceFixture fx;
        RawClient client(fx.service->port());
        client.send("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        client.send("Upgrade: websocket\r\nConnection: Upgrade\r\n");
        client.send("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QVERIFY(spinUntil([&] { return client.answer.contains("\r\n\r\n"); }));
        QCOMPARE(client.status(), 101);
        QVERIFY(healthy(fx));
    }

    // Frames that are no object with a text "type", or are nested or wide past the bounds: a socket
    // not yet signed in is closed (4001), a signed-in one is answered with an error frame and stays.
    void hostileFrames_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("closeCode");     // 0: stays open
        QTest::addColumn<QString>("errorCode"); // of the error frame, when one is expected
        QTest::newRow("typed, before sign-in") << QByteArray(R"({"type":1})") << false << 4001 << "INVALID_TOKEN";
        QTest::newRow("deep, before sign-in") << deepJson(30000) << false << 4001 << "INVALID_TOKEN";
        QTest::newRow("typed") << QByteArray(R"({"type":1})") << true << 0 << "INVALID_FRAME";
        QTest::newRow("type a list") << QByteArray(R"({"type":["auth"]})") << true << 0 << "INVALID_FRAME";
        QTest::newRow("not JSON") << QByteArray("{\"type\":") << true << 0 << "INVALID_FRAME";
        QTest::newRow("deep") << deepJson(30000) << true << 0 << "FRAME_TOO_COMPLEX";
        QTest::newRow("wide") << wideJson(5000) << true << 0 << "FRAME_TOO_COMPLEX";
        QTest::newRow("mistyped member") << QByteArray(R"({"type":"typing","channel_id":5})") << true << 0 << "";
        QTest::newRow("past 64 KiB") << QByteArray(70000, ' ') << true << 1009 << "";
    }
    void hostileFrames()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, signedIn);
        QFETCH(int, closeCode);
        QFETCH(QString, errorCode);
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        QWebSocket ws;
        QList<Json> frames;
        bool closed = false;
        QObject::connect(&ws, &QWebSocket::textMessageReceived,
                         [&](const QString &text) { frames.append(Json::parse(text.toStdString())); });
        QObject::connect(&ws, &QWebSocket::disconnected, [&] { closed = true; });
        ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(fx.service->port())));
        QVERIFY(spinUntil([&] { return ws.state() == QAbstractSocket::ConnectedState; }));
        if (signedIn) {
            ws.sendTextMessage(
                QString::fromStdString(Json{{"type", "auth"}, {"token", ada.access.toStdString()}}.dump()));
            QVERIFY(spinUntil([&] { return !frames.isEmpty(); }));
            QCOMPARE(frames.takeFirst()["type"], Json("ready"));
        }
        ws.sendTextMessage(QString::fromUtf8(frame));
        if (closeCode != 0) {
            QVERIFY(spinUntil([&] { return closed; }));
            QCOMPARE(int(ws.closeCode()), closeCode);
        }
        if (!errorCode.isEmpty()) {
            QVERIFY(spinUntil([&] { return !frames.isEmpty(); }));
            QCOMPARE(frames.first()["type"], Json("error"));
            QCOMPARE(frames.first()["code"], Json(errorCode.toStdString()));
        }
        QVERIFY(healthy(fx));
        QCOMPARE(closed, closeCode != 0);
    }
};
VEBRIN_TEST(TestLocalSvcHostileClients)

#include "hostile_clients_test.moc"
