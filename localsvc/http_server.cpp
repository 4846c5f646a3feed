#include "http_server.h"

#include <QPointer>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace localsvc {
namespace {
constexpr qsizetype kMaxHeaderBytes = 16 * 1024; // request line and headers
constexpr qsizetype kMaxHeaderCount = 100;
constexpr qint64 kMaxWsFrameBytes = 64 * 1024; // incoming websocket messages

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}
} // namespace

HttpResponse errorResponse(int status, const QByteArray &code, const QString &message, const QString &field)
{
    nlohmann::ordered_json body{{"error", message.toStdString()}, {"code", code.toStdString()}};
    body["field"] = field.isEmpty() ? nlohmann::ordered_json() : nlohmann::ordered_json(field.toStdString());
    HttpResponse r;
    r.status = status;
    r.body = QByteArray::fromStdString(body.dump());
    return r;
}

struct HttpServer::Connection
{
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool closing = false;
    bool waiting = false; // for a deferred answer
    quint64 serial = 0;   // tells a live connection from a later one at the same address
};

HttpServer::HttpServer(Handler handler, BodyLimit bodyLimit, QObject *parent)
    : QObject(parent), m_handler(std::move(handler)), m_bodyLimit(std::move(bodyLimit))
{}

HttpServer::~HttpServer()
{
    close();
}

void HttpServer::close()
{
    const QList<Connection *> live = std::exchange(m_connections, {});
    for (Connection *c : live) {
        if (c->socket) {
            disconnect(c->socket, nullptr, this, nullptr);
            c->socket->abort();
            c->socket->deleteLater();
        }
        delete c;
    }
    qDeleteAll(std::exchange(m_ended, {}));
    if (m_server)
        m_server->close();
}

bool HttpServer::listen(const QHostAddress &address, quint16 port, std::optional<QSslConfiguration> tls)
{
    m_tls = tls.has_value();
    if (tls) {
        auto *ssl = new QSslServer(this);
        ssl->setSslConfiguration(*tls);
        m_server = ssl;
    } else {
        m_server = new QTcpServer(this);
    }
    m_wsServer = new QWebSocketServer(QStringLiteral("vebrin-localsvc"), QWebSocketServer::NonSecureMode, this);
    connect(m_wsServer, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *ws = m_wsServer->nextPendingConnection()) {
            ws->setMaxAllowedIncomingMessageSize(kMaxWsFrameBytes);
            ws->setMaxAllowedIncomingFrameSize(kMaxWsFrameBytes);
            Q_EMIT webSocketConnected(ws);
        }
    });
    // With TLS a connection is queued once its handshake is done.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &HttpServer::onNewConnection);
    return m_server->listen(address, port);
}

quint16 HttpServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

void HttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto *c = new Connection;
        c->socket = socket;
        c->serial = ++m_serial;
        m_connections.append(c);
        connect(socket, &QTcpSocket::readyRead, this, [this, c] { onReadyRead(c); });
        connect(socket, &QTcpSocket::disconnected, this, [this, c] {
            // Freed later: the signal may come from inside a call that still uses `c`.
            if (!m_connections.removeOne(c))
                return;
            if (c->socket)
                c->socket->deleteLater();
            c->closing = true;
            m_ended.append(c);
            QMetaObject::invokeMethod(
                this, [this] { qDeleteAll(std::exchange(m_ended, {})); }, Qt::QueuedConnection);
        });
        if (socket->bytesAvailable() > 0)
            onReadyRead(c);
    }
}

void HttpServer::drop(Connection *c)
{
    c->closing = true;
    if (c->socket)
        c->socket->disconnectFromHost();
}

void HttpServer::refuse(Connection *c, int status, const char *code, const char *message)
{
    HttpResponse r = errorResponse(status, code, QString::fromLatin1(message));
    r.close = true;
    answer(c, r);
}

void HttpServer::onReadyRead(Connection *c)
{
    if (!c->socket || c->closing || c->waiting)
        return;
    // A websocket upgrade goes to the websocket server with its bytes still unread.
    if (c->buffer.isEmpty()) {
        const QByteArray head = c->socket->peek(kMaxHeaderBytes);
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end > 0) {
            const QByteArray lower = head.left(end).toLower();
            if (lower.startsWith("get ") && lower.contains("\r\nupgrade: websocket")) {
                QTcpSocket *socket = c->socket;
                disconnect(socket, nullptr, this, nullptr);
                m_connections.removeOne(c);
                delete c;
                m_wsServer->handleConnection(socket);
                return;
            }
        }
    }
    c->buffer += c->socket->readAll();
    while (!c->closing) {
        const qsizetype end = c->buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (c->buffer.size() > kMaxHeaderBytes)
                refuse(c, 431, "HEADERS_TOO_LARGE", "Request headers too large");
            return;
        }
        if (end > kMaxHeaderBytes) {
            refuse(c, 431, "HEADERS_TOO_LARGE", "Request headers too large");
            return;
        }
        const QList<QByteArray> lines = c->buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        if (first.size() != 3 || !first[2].startsWith("HTTP/1.") || !first[1].startsWith('/') ||
            lines.size() > kMaxHeaderCount) {
            refuse(c, 400, "BAD_REQUEST", "Malformed request");
            return;
        }
        HttpRequest req;
        req.peer = c->socket->peerAddress();
        req.method = first[0];
        req.target = first[1];
        const qsizetype q = req.target.indexOf('?');
        req.path = q < 0 ? req.target : req.target.left(q);
        req.query = q < 0 ? QByteArray() : req.target.mid(q + 1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                refuse(c, 400, "BAD_REQUEST", "Malformed header");
                return;
            }
            req.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        if (req.headers.contains("transfer-encoding")) {
            refuse(c, 411, "LENGTH_REQUIRED", "A body needs a Content-Length");
            return;
        }
        qint64 length = 0;
        if (req.headers.contains("content-length")) {
            bool ok = false;
            length = req.headers.value("content-length").toLongLong(&ok);
            if (!ok || length < 0) {
                refuse(c, 400, "BAD_REQUEST", "Invalid Content-Length");
                return;
            }
        }
        if (length > m_bodyLimit(req.method, req.path)) {
            refuse(c, 413, "BODY_TOO_LARGE", "Request body too large");
            return;
        }
        if (c->buffer.size() < end + 4 + length)
            return;
        req.body = c->buffer.mid(end + 4, length);
        c->buffer.remove(0, end + 4 + length);
        HttpResponse response = m_handler(req);
        const bool closeAfter = req.header("connection").toLower() == "close";
        if (response.deferred) {
            c->waiting = true;
            const auto start = std::move(response.deferred);
            start([this, self = QPointer<HttpServer>(this), c, serial = c->serial, closeAfter](HttpResponse later) {
                if (!self || !std::any_of(m_connections.cbegin(), m_connections.cend(),
                                          [&](const Connection *x) { return x == c && x->serial == serial; }))
                    return;
                c->waiting = false;
                later.close = later.close || closeAfter;
                answer(c, later);
                // Requests that came meanwhile.
                if (!c->closing && c->socket && (!c->buffer.isEmpty() || c->socket->bytesAvailable() > 0))
                    onReadyRead(c);
            });
            return;
        }
        response.close = response.close || closeAfter;
        answer(c, response);
    }
}

void HttpServer::answer(Connection *c, const HttpResponse &response)
{
    if (!c->socket)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    if (response.status != 204) {
        out += "Content-Type: " + response.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    if (response.close)
        out += "Connection: close\r\n";
    out += "\r\n";
    if (response.status != 204)
        out += response.body;
    c->socket->write(out);
    if (response.close)
        drop(c);
}

} // namespace localsvc
