#pragma once
// The scripted test peer: a real HTTP/1.1 and websocket server on 127.0.0.1 (optionally TLS with a
// certificate made at start), whose replies a test scripts per method and path and which records
// every request and frame it receives.
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWebSocket;
class QWebSocketServer;
class QTcpSocket;

namespace testpeer {

// Holds the replies given it until the test opens it, so that a late answer comes exactly when
// the test wants it (instead of after a guessed delay).
class Gate
{
public:
    void open()
    {
        m_open = true;
        auto waiting = std::move(m_waiting);
        m_waiting.clear();
        for (auto &fn : waiting)
            fn();
    }
    bool isOpen() const { return m_open; }
    // Replies held now.
    int held() const { return int(m_waiting.size()); }
    void whenOpen(std::function<void()> fn)
    {
        if (m_open)
            fn();
        else
            m_waiting.push_back(std::move(fn));
    }

private:
    bool m_open = false;
    std::vector<std::function<void()>> m_waiting;
};

struct Reply
{
    enum class Action { answer, noAnswer, drop };

    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;
    Action action = Action::answer;
    // A streamed body: this many bytes of JSON whitespace after `body`, written as the client
    // takes them (never held whole), with or without a Content-Length (then the connection closes
    // at the end).
    qint64 streamBytes = 0;
    bool announceLength = true;

    static Reply json(int status, const QByteArray &body);
    static Reply stream(int status, qint64 bytes, bool announceLength);
    static Reply empty(int status);
    static Reply noAnswer();
    static Reply drop();
    Reply &header(const QByteArray &name, const QByteArray &value);
    Reply &delay(int ms);
    // Answers only once `gate` is open.
    Reply &heldBy(std::shared_ptr<Gate> gate);

    std::shared_ptr<Gate> gate;
};

struct Request
{
    QByteArray method;
    QString path;                          // without the query
    QString query;                         // without the "?"
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    int connection = 0; // a number per TCP connection

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

struct Certificate
{
    QSslCertificate certificate;
    QSslKey key;
};

// A self-signed certificate for 127.0.0.1 and localhost, made now.
Certificate makeSelfSigned(const QString &commonName = QStringLiteral("vebrin test peer"));
// A certificate authority, and a certificate for 127.0.0.1 and localhost that it signed.
Certificate makeAuthority(const QString &commonName = QStringLiteral("vebrin test authority"));
Certificate makeSignedBy(const Certificate &authority, const QString &commonName = QStringLiteral("vebrin test peer"));

class TestPeer : public QObject
{
    Q_OBJECT
public:
    explicit TestPeer(QObject *parent = nullptr);
    ~TestPeer() override;

    // Listens on a free port of 127.0.0.1. With a certificate it speaks TLS (https/wss).
    bool listen(std::optional<Certificate> tls = std::nullopt, quint16 port = 0);
    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>" or "https://..."
    QString wsUrl() const;   // base URL with the ws scheme and "/ws"
    const std::optional<Certificate> &tls() const { return m_tls; }

    // The standing reply of a route (method and path without query).
    void route(const QByteArray &method, const QString &path, Reply reply);
    // Replies used once each, in order, before the standing reply.
    void routeOnce(const QByteArray &method, const QString &path, Reply reply);
    void routeHandler(const QByteArray &method, const QString &path, std::function<Reply(const Request &)> handler);

    QList<Request> requests() const { return m_requests; }
    QList<Request> requests(const QByteArray &method, const QString &path) const;
    int count(const QByteArray &method, const QString &path) const;
    void clearRequests() { m_requests.clear(); }
    // Waits (spinning the event loop) until `n` requests of the route arrived.
    bool waitForRequests(const QByteArray &method, const QString &path, int n, int timeoutMs = 5000);

    // Closes every HTTP connection from the server side.
    void closeHttpConnections();

    // Websockets are accepted on the path "/ws" unless refused.
    void refuseWebSockets(bool refuse) { m_refuseWs = refuse; }
    int socketCount() const;
    bool waitForSockets(int n, int timeoutMs = 5000);
    void sendFrame(const QString &text, int socketIndex = -1); // -1: the newest socket
    void closeSockets();
    QStringList frames() const { return m_frames; }
    bool waitForFrames(int n, int timeoutMs = 5000);
    int connectionsAccepted() const { return m_connectionCount; }

Q_SIGNALS:
    void requestReceived(const testpeer::Request &request);
    void frameReceived(const QString &text);

private:
    struct Route
    {
        QList<Reply> once;
        std::optional<Reply> standing;
        std::function<Reply(const Request &)> handler;
    };
    struct Connection;

    void onNewConnection();
    void onReadyRead(Connection *c);
    void handle(Connection *c, Request request);
    void answer(Connection *c, const Reply &reply);
    void stream(QTcpSocket *socket, qint64 bytes, bool closeAtEnd);
    void upgrade(Connection *c);

    QTcpServer *m_server = nullptr;
    QWebSocketServer *m_wsServer = nullptr;
    std::optional<Certificate> m_tls;
    QHash<QByteArray, Route> m_routes;
    QList<Request> m_requests;
    QList<QPointer<QWebSocket>> m_sockets;
    QList<Connection *> m_connections;
    QStringList m_frames;
    bool m_refuseWs = false;
    int m_connectionCount = 0;
};

} // namespace testpeer

// Replies are table columns of many tests: declared here once, so that tests compiled together
// do not declare it twice.
Q_DECLARE_METATYPE(testpeer::Reply)
