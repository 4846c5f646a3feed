// A server that ends a connection as a request arrives (answering 408 and closing, or closing):
// a GET answered 408 goes out once more, other requests report what happened.
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "await.h"
#include "core/api/http.h"
#include "test_registry.h"

using namespace std::chrono_literals;
using testsupport::await;

namespace {
// Answers every request with 200, except the first `refusals`, which it ends as `how` says.
class EndingServer : public QObject
{
public:
    enum class How { close, timeout408 };

    EndingServer(How how, int refusals) : m_how(how), m_refusals(refusals)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    int requests = 0;

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            qsizetype length = 0;
            for (const QByteArray &line : buffer.left(end).split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            if (buffer.size() < end + 4 + length)
                return;
            buffer.remove(0, end + 4 + length);
            if (++requests <= m_refusals) {
                if (m_how == How::timeout408)
                    socket->write("HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
        }
    }

    QTcpServer m_server;
    How m_how;
    int m_refusals;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
} // namespace

Q_DECLARE_METATYPE(EndingServer::How)

class TestHttpResend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endedConnectionIsRetriedWhenSafe_data()
    {
        QTest::addColumn<EndingServer::How>("how");
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<int>("refusals");
        QTest::addColumn<int>("status");   // what the caller sees; 0: a transport failure
        QTest::addColumn<int>("requests"); // what reached the server
        QTest::newRow("GET, 408 once") << EndingServer::How::timeout408 << QByteArray("GET") << 1 << 200 << 2;
        QTest::newRow("GET, 408 twice") << EndingServer::How::timeout408 << QByteArray("GET") << 2 << 408 << 2;
        QTest::newRow("GET, answered") << EndingServer::How::timeout408 << QByteArray("GET") << 0 << 200 << 1;
        QTest::newRow("POST, 408 once") << EndingServer::How::timeout408 << QByteArray("POST") << 1 << 408 << 1;
        // Qt sends a request again by itself, once, when the connection closes before any answer.
        QTest::newRow("GET, closed twice") << EndingServer::How::close << QByteArray("GET") << 2 << 0 << 2;
    }
    void endedConnectionIsRetriedWhenSafe()
    {
        QFETCH(EndingServer::How, how);
        QFETCH(QByteArray, verb);
        QFETCH(int, refusals);
        QFETCH(int, status);
        QFETCH(int, requests);
        EndingServer server(how, refusals);
        QVERIFY(server.listen());
        QNetworkAccessManager nam;
        QNetworkRequest request(server.url(QStringLiteral("/things")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QByteArray body = verb == "GET" ? QByteArray() : QByteArray("{}");
        const http::Result result = await(http::send(&nam, request, verb, body, 5s));
        QCOMPARE(result.status, status);
        if (status == 0)
            QCOMPARE(result.failure, http::Result::Failure::transport);
        QCOMPARE(server.requests, requests);
    }
};

VEBRIN_TEST(TestHttpResend)
#include "http_resend_test.moc"
