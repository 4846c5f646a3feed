#pragma once
// A small HTTP/1.1 server for the local service: keep-alive, bounded header and body sizes
// (a request over a bound is answered and the connection closed before the body is read),
// websocket upgrades handed to a QWebSocketServer, and optional TLS through QSslServer.
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;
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
    // Set when the answer comes later: the server calls it once with the function that delivers the
    // answer (on the server's thread). Later requests of the same connection wait for it.
    std::function<void(std::function<void(HttpResponse)>)> deferred;
};

class HttpServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;
    // Answers the most a request with this method and path may carry in its body.
    using BodyLimit = std::function<qint64(const QByteArray &method, const QByteArray &path)>;

    HttpServer(Handler handler, BodyLimit bodyLimit, QObject *parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress &address, quint16 port, std::optional<QSslConfiguration> tls = std::nullopt);
    quint16 port() const;
    bool isTls() const { return m_tls; }
    void close();

Q_SIGNALS:
    // A websocket whose handshake finished; its requestUrl() holds the path it asked for.
    void webSocketConnected(QWebSocket *socket);

private:
    struct Connection;
    void onNewConnection();
    void onReadyRead(Connection *c);
    void answer(Connection *c, const HttpResponse &response);
    void refuse(Connection *c, int status, const char *code, const char *message);
    void drop(Connection *c);

    Handler m_handler;
    BodyLimit m_bodyLimit;
    QTcpServer *m_server = nullptr;
    QWebSocketServer *m_wsServer = nullptr;
    QList<Connection *> m_connections;
    QList<Connection *> m_ended; // disconnected, freed on the next turn of the event loop
    bool m_tls = false;
    quint64 m_serial = 0;
};

// A JSON error answer: {"error": message, "code": code, "field": field}.
HttpResponse errorResponse(int status, const QByteArray &code, const QString &message,
                           const QString &field = QString());

} // namespace localsvc
