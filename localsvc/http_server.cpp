#include "http_server.h"

#include <QPointer>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace localsvc {
namespace {
constexpr qsizetype kMaxHeaderBytes = 16 * 1024; // request line and headers
constexpr qsizetype kMaxHeaderCount = 100;
constexpr qint64 kMaxWsFrameBytes = 64 * 1024; // incoming websocket messages
constexpr qint64 kReadBufferBytes = 64 * 1024; // read ahead of what a request needs, per connection
// Connections the kernel keeps waiting to be accepted: a crowd that connects at once (and again as
// it is evicted) overflows a short queue, and a client whose connection is dropped there waits a
// second before trying again.
constexpr int kListenBacklog = 1024;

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
    case 408:
        return "Request Timeout";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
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

HeadError readRequestHead(QByteArrayView head, HttpRequest &req, qint64 &length)
{
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3 || !first[2].startsWith("HTTP/1.") || !first[1].startsWith('/') ||
        lines.size() > kMaxHeaderCount)
        return HeadError::Malformed;
    req.method = first[0];
    req.target = first[1];
    const qsizetype q = req.target.indexOf('?');
    req.path = q < 0 ? req.target : req.target.left(q);
    req.query = q < 0 ? QByteArray() : req.target.mid(q + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return HeadError::Malformed;
        req.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    if (req.headers.contains("transfer-encoding"))
        return HeadError::Chunked;
    length = 0;
    if (req.headers.contains("content-length")) {
        bool ok = false;
        length = req.headers.value("content-length").toLongLong(&ok);
        if (!ok || length < 0)
            return HeadError::Malformed;
    }
    return HeadError::None;
}

struct HttpServer::Connection
{
    enum class Phase { Head, Body, Idle };

    QPointer<QTcpSocket> socket;
    QPointer<QTimer> timer; // the time-out of the current phase
    // A new connection counts as idle: one that never sends a byte is closed without a word. An
    // answer written to it unasked (a 408) would be read by the client as the answer to the request
    // it sends there later.
    Phase phase = Phase::Idle;
    std::optional<HttpRequest> request; // its head is read; its body is coming
    qint64 bodyLength = 0;
    QByteArray body;
    bool held = false; // answers are queued past the bound: nothing more is read until they drain
    bool closing = false;
    bool waiting = false; // for a deferred answer
    quint64 serial = 0;   // tells a live connection from a later one at the same address
    qint64 reserved = 0;  // of the server's body budget, for the body being received
};

HttpServer::HttpServer(Handler handler, BodyLimit bodyLimit, ConnectionLimits limits, QObject *parent)
    : QObject(parent), m_handler(std::move(handler)), m_bodyLimit(std::move(bodyLimit)), m_limits(limits),
      m_counter(new QObject(this))
{}

HttpServer::~HttpServer()
{
    close();
}

void HttpServer::close()
{
    const QList<Connection *> live = std::exchange(m_connections, {});
    for (Connection *c : live) {
        if (c->timer)
            c->timer->stop();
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

qint64 HttpServer::queuedBytes() const
{
    qint64 n = 0;
    for (const Connection *c : m_connections)
        n += c->socket ? c->socket->bytesToWrite() : 0;
    return n;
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
    connect(m_server, &QTcpServer::acceptError, this, &HttpServer::onAcceptError);
    m_server->setListenBacklogSize(kListenBacklog);
    return m_server->listen(address, port);
}

quint16 HttpServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

void HttpServer::onAcceptError(QAbstractSocket::SocketError)
{
    // Out of descriptors (or another failed accept): the waiting connection stays in the backlog,
    // so accepting pauses and is tried again later rather than spinning or stopping for good.
    m_server->pauseAccepting();
    QTimer::singleShot(m_limits.acceptRetryMs, this, [this] {
        if (m_server && m_server->isListening())
            m_server->resumeAccepting();
    });
}

void HttpServer::count(QTcpSocket *socket)
{
    const QHostAddress peer = socket->peerAddress();
    ++m_open;
    ++m_perAddress[peer];
    // Counted until the socket closes or is freed, also after a websocket took it over.
    auto released = std::make_shared<bool>(false);
    const auto release = [this, peer, released] {
        if (std::exchange(*released, true))
            return;
        --m_open;
        if (--m_perAddress[peer] <= 0)
            m_perAddress.remove(peer);
    };
    connect(socket, &QAbstractSocket::disconnected, m_counter, release);
    connect(socket, &QObject::destroyed, m_counter, release);
}

void HttpServer::countWebSocket(QTcpSocket *socket)
{
    const QHostAddress peer = socket->peerAddress();
    ++m_socketsPerAddress[peer];
    auto released = std::make_shared<bool>(false);
    const auto release = [this, peer, released] {
        if (std::exchange(*released, true))
            return;
        if (--m_socketsPerAddress[peer] <= 0)
            m_socketsPerAddress.remove(peer);
    };
    connect(socket, &QAbstractSocket::disconnected, m_counter, release);
    connect(socket, &QObject::destroyed, m_counter, release);
}

void HttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // When full, an idle connection makes room first (one of the same address when that is
        // what is full); only when none is idle is the new one refused.
        bool full = false;
        if (m_perAddress.value(socket->peerAddress()) >= m_limits.maxPerAddress)
            full = !evictIdle(socket->peerAddress());
        else if (m_open >= m_limits.maxConnections)
            full = !evictIdle(std::nullopt);
        count(socket);
        socket->setReadBufferSize(kReadBufferBytes);
        auto *c = new Connection;
        c->socket = socket;
        c->serial = ++m_serial;
        c->timer = new QTimer(socket);
        c->timer->setSingleShot(true);
        m_connections.append(c);
        connect(c->timer, &QTimer::timeout, this, [this, c] { onTimeout(c); });
        connect(socket, &QTcpSocket::readyRead, this, [this, c] { onReadyRead(c); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, c] {
            if (!c->held || !c->socket)
                return;
            c->timer->start(m_limits.idleTimeoutMs); // the client is reading: it gets more time
            if (c->socket->bytesToWrite() > m_limits.maxQueuedBytes / 2)
                return;
            c->held = false;
            onReadyRead(c);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, c] {
            // Freed later: the signal may come from inside a call that still uses `c`.
            if (!m_connections.removeOne(c))
                return;
            if (c->timer)
                c->timer->stop();
            if (c->socket)
                c->socket->deleteLater();
            c->closing = true;
            c->body.clear();
            releaseBody(c);
            m_ended.append(c);
            QMetaObject::invokeMethod(
                this, [this] { qDeleteAll(std::exchange(m_ended, {})); }, Qt::QueuedConnection);
        });
        if (full) {
            refuse(c, 503, "TOO_MANY_CONNECTIONS", "Too many connections");
            continue;
        }
        c->timer->start(m_limits.headTimeoutMs);
        if (socket->bytesAvailable() > 0)
            onReadyRead(c);
    }
}

void HttpServer::releaseBody(Connection *c)
{
    m_reservedBytes -= std::exchange(c->reserved, 0);
}

bool HttpServer::evictIdle(const std::optional<QHostAddress> &address)
{
    // The oldest idle one of the address; when the cap of all is full, of the address holding the
    // most connections, so a crowd from a few addresses makes room among its own rather than
    // closing the one connection of another client before its request is read.
    Connection *chosen = nullptr;
    int chosenCount = 0;
    for (Connection *c : std::as_const(m_connections)) { // the oldest first
        if (c->phase != Connection::Phase::Idle || c->held || c->waiting || c->closing || !c->socket ||
            (address && c->socket->peerAddress() != *address))
            continue;
        if (address) {
            chosen = c;
            break;
        }
        const int count = m_perAddress.value(c->socket->peerAddress());
        if (count > chosenCount) {
            chosen = c;
            chosenCount = count;
        }
    }
    if (!chosen)
        return false;
    chosen->closing = true;
    chosen->socket->abort(); // its count is released with it
    return true;
}

void HttpServer::onTimeout(Connection *c)
{
    if (!c->socket || c->closing)
        return;
    if (c->held || c->phase == Connection::Phase::Idle) {
        // Idle, or a client that takes none of its answers: closed without a word.
        c->closing = true;
        c->socket->abort();
        return;
    }
    // A head or body that did not arrive in time; what came of the body is let go.
    c->request.reset();
    c->body.clear();
    releaseBody(c);
    refuse(c, 408, "REQUEST_TIMEOUT", "The request took too long");
}

void HttpServer::drop(Connection *c)
{
    c->closing = true;
    if (c->timer)
        c->timer->stop();
    if (c->socket)
        c->socket->disconnectFromHost();
}

void HttpServer::refuse(Connection *c, int status, const char *code, const char *message)
{
    HttpResponse r = errorResponse(status, code, QString::fromLatin1(message));
    r.close = true;
    answer(c, r);
}

bool HttpServer::readHead(Connection *c)
{
    const QByteArray head = c->socket->peek(kMaxHeaderBytes + 4);
    if (head.isEmpty())
        return false;
    if (c->phase == Connection::Phase::Idle) {
        c->phase = Connection::Phase::Head;
        c->timer->start(m_limits.headTimeoutMs);
    }
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        // Nothing is taken from the socket before the head is whole, so a websocket upgrade that
        // arrives in several writes is still handed over complete.
        if (head.size() > kMaxHeaderBytes)
            refuse(c, 431, "HEADERS_TOO_LARGE", "Request headers too large");
        return false;
    }
    const QByteArray lower = head.left(end).toLower();
    if (lower.startsWith("get ") && lower.contains("\r\nupgrade: websocket")) {
        if (m_socketsPerAddress.value(c->socket->peerAddress()) >= m_limits.maxSocketsPerAddress) {
            refuse(c, 503, "TOO_MANY_SOCKETS", "Too many websockets from this address");
            return false;
        }
        // The websocket server reads the head itself.
        QTcpSocket *socket = c->socket;
        countWebSocket(socket);
        disconnect(socket, nullptr, this, nullptr);
        delete c->timer;
        m_connections.removeOne(c);
        delete c;
        socket->setReadBufferSize(0);
        m_wsServer->handleConnection(socket);
        return false;
    }
    c->socket->read(end + 4);
    HttpRequest req;
    req.peer = c->socket->peerAddress();
    qint64 length = 0;
    switch (readRequestHead(head.left(end), req, length)) {
    case HeadError::None:
        break;
    case HeadError::Malformed:
        refuse(c, 400, "BAD_REQUEST", "Malformed request");
        return false;
    case HeadError::Chunked:
        refuse(c, 411, "LENGTH_REQUIRED", "A body needs a Content-Length");
        return false;
    }
    if (length > m_bodyLimit(req.method, req.path)) {
        refuse(c, 413, "BODY_TOO_LARGE", "Request body too large");
        return false;
    }
    if (m_headCheck)
        if (std::optional<HttpResponse> refusal = m_headCheck(req, length)) {
            refusal->close = true;
            answer(c, *refusal);
            return false;
        }
    // Bodies are held in memory until whole: past the budget, a new one waits for others to end.
    if (length > 0 && m_reservedBytes + length > m_limits.maxBufferedBytes) {
        refuse(c, 503, "SERVER_BUSY", "Too many requests are being received; try again later");
        return false;
    }
    c->reserved = length;
    m_reservedBytes += length;
    c->request = std::move(req);
    c->bodyLength = length;
    c->body.clear();
    if (length > 0) {
        c->body.reserve(length); // within the budget: grown once, not doubled on the way
        c->phase = Connection::Phase::Body;
        c->timer->start(m_limits.bodyTimeoutMs);
    }
    return true;
}

void HttpServer::onReadyRead(Connection *c)
{
    // One request at a time, reading no further than it needs: what a client sends ahead waits in
    // the socket, whose read buffer is bounded, so a client that does not read its answers stops
    // being read rather than piling up answers here.
    while (c->socket && !c->closing && !c->held && !c->waiting) {
        if (!c->request && !readHead(c))
            return;
        const qint64 missing = c->bodyLength - c->body.size();
        if (missing > 0) {
            c->body += c->socket->read(missing);
            if (c->body.size() < c->bodyLength)
                return;
        }
        HttpRequest req = std::move(*c->request);
        c->request.reset();
        req.body = std::exchange(c->body, {});
        releaseBody(c);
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
                if (!c->closing && c->socket && c->socket->bytesAvailable() > 0)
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
    if (response.drop) {
        drop(c);
        return;
    }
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
    if (response.close) {
        drop(c);
        return;
    }
    c->phase = Connection::Phase::Idle;
    c->held = c->socket->bytesToWrite() > m_limits.maxQueuedBytes;
    c->timer->start(m_limits.idleTimeoutMs);
}

} // namespace localsvc
