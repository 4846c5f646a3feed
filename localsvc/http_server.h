#pragma once
// A small HTTP/1.1 server for the local service: keep-alive, bounded header and body sizes
// (a request over a bound is answered and the connection closed before the body is read),
// time-outs for the head, the body and idle connections, caps on connections in all and per
// address, answers held back from a client that does not read them, websocket upgrades handed to
// a QWebSocketServer, and optional TLS through QSslServer.
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QTcpSocket>

#include <functional>
#include <optional>

class QTcpServer;
class QWebSocket;
class QWebSocketServer;

namespace localsvc {

struct HttpRequest
{
    QByteArray method;
    QByteArray target;                     // as sent, percent-encoded, query included
    QByteArray path;                       // target without the query, still percent-encoded
    QByteArray query;                      // without the "?"
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QHostAddress peer; // the address the request came from

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

struct HttpResponse
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    bool close = false; // close the connection after this answer
    bool drop = false;  // close the connection without answering (an answer lost on the way)
    // Set when the answer comes later: the server calls it once with the function that delivers the
    // answer (on the server's thread). Later requests of the same connection wait for it.
    std::function<void(std::function<void(HttpResponse)>)> deferred;
};

// Bounds on connections. Defaults suit a real run; tests make the time-outs short.
struct ConnectionLimits
{
    int headTimeoutMs = 30000;           // from the first byte of a request (or the connection) to its blank line
    int bodyTimeoutMs = 30000;           // from the end of the head to the end of the body
    int idleTimeoutMs = 60000;           // a kept-alive connection with nothing to do; a reader that stalls
    int maxConnections = 512;            // in all, websockets included
    int maxPerAddress = 64;              // from one address, well below the cap in all
    // Websockets from one address, below its cap: a client holding a socket to each of many
    // communities on this server keeps room for its requests (an HTTP stack opens up to six
    // connections to one server).
    int maxSocketsPerAddress = 56;
    qint64 maxQueuedBytes = 1024 * 1024; // answers written but not yet taken by the client
    // Request bodies being received, over all connections: one attachment of the largest size and
    // a few smaller bodies beside it; the rest wait (503) rather than grow the process.
    qint64 maxBufferedBytes = 64 * 1024 * 1024;
    int acceptRetryMs = 500; // pause after the process ran out of descriptors
};

class HttpServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;
    // Answers the most a request with this method and path may carry in its body.
    using BodyLimit = std::function<qint64(const QByteArray &method, const QByteArray &path)>;

    HttpServer(Handler handler, BodyLimit bodyLimit, ConnectionLimits limits = {}, QObject *parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress &address, quint16 port, std::optional<QSslConfiguration> tls = std::nullopt);
    // Looks at a request's head before its body of `length` bytes is read: an answer refuses it
    // (and closes the connection) without reading the body.
    using HeadCheck = std::function<std::optional<HttpResponse>(const HttpRequest &head, qint64 length)>;
    void setHeadCheck(HeadCheck check) { m_headCheck = std::move(check); }
    quint16 port() const;
    bool isTls() const { return m_tls; }
    void close();
    // Open connections (websockets included) and the bytes of answers not yet taken by clients.
    int openConnections() const { return m_open; }
    qint64 queuedBytes() const;

Q_SIGNALS:
    // A websocket whose handshake finished; its requestUrl() holds the path it asked for.
    void webSocketConnected(QWebSocket *socket);

private:
    struct Connection;
    void onNewConnection();
    void onAcceptError(QAbstractSocket::SocketError error);
    void count(QTcpSocket *socket);
    void countWebSocket(QTcpSocket *socket);
    void onReadyRead(Connection *c);
    bool readHead(Connection *c);
    void onTimeout(Connection *c);
    void answer(Connection *c, const HttpResponse &response);
    void refuse(Connection *c, int status, const char *code, const char *message);
    void drop(Connection *c);
    // Closes the oldest idle kept-alive connection (of `address` when given) to make room; whether
    // there was one.
    bool evictIdle(const std::optional<QHostAddress> &address);
    void releaseBody(Connection *c);

    Handler m_handler;
    BodyLimit m_bodyLimit;
    ConnectionLimits m_limits;
    QHash<QHostAddress, int> m_perAddress;
    QHash<QHostAddress, int> m_socketsPerAddress; // websockets handed to the websocket server
    HeadCheck m_headCheck;
    qint64 m_reservedBytes = 0; // announced bodies of the requests being received
    int m_open = 0;
    QObject *m_counter = nullptr; // context of the counting connections, apart from the rest
    QTcpServer *m_server = nullptr;
    QWebSocketServer *m_wsServer = nullptr;
    QList<Connection *> m_connections;
    QList<Connection *> m_ended; // disconnected, freed on the next turn of the event loop
    bool m_tls = false;
    quint64 m_serial = 0;
};

// Reads a request head (up to, not including, its blank line) into `req` and the length of the
// body it announces.
enum class HeadError { None, Malformed, Chunked };
HeadError readRequestHead(QByteArrayView head, HttpRequest &req, qint64 &length);

// A JSON error answer: {"error": message, "code": code, "field": field}.
HttpResponse errorResponse(int status, const QByteArray &code, const QString &message,
                           const QString &field = QString());

} // namespace localsvc
