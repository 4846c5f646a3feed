/*
 * Runs a small HTTP and websocket server inside the test's own event loop and answers from a table
 * of scripted routes. Bytes of a new connection collect in its buffer until a whole request is
 * there; the request is recorded, a reply is chosen, and it is written at once, after a delay, or
 * when a gate opens. A connection that asks for a websocket leaves this path and is handed to a
 * second server that never listens itself. The waiting methods spin the event loop, so peer and
 * client can share one thread. Certificates for TLS are generated with OpenSSL and turned into Qt
 * types.
 */
#include "test_peer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace testpeer {

Reply Reply::json(int status, const QByteArray &body)
{
    Reply r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return r;
}

// The body opens an array and goes on with spaces, so a reader never gets a complete JSON value.
// The announced length counts the bracket too: 1000 bytes give a Content-Length of 1001.
Reply Reply::stream(int status, qint64 bytes, bool announceLength)
{
    Reply r = json(status, "[");
    r.streamBytes = bytes;
    r.announceLength = announceLength;
    return r;
}

Reply Reply::empty(int status)
{
    Reply r;
    r.status = status;
    return r;
}

// The request is still recorded and the connection stays open, so the client waits until its own
// timeout.
Reply Reply::noAnswer()
{
    Reply r;
    r.action = Action::noAnswer;
    return r;
}

Reply Reply::drop()
{
    Reply r;
    r.action = Action::drop;
    return r;
}

// Appends without replacing: a second Content-Type on a json() reply sends both lines.
Reply &Reply::header(const QByteArray &name, const QByteArray &value)
{
    headers.append(qMakePair(name, value));
    return *this;
}

// The delay counts from the moment the request is handled. A reply that had to wait for its gate
// goes out as soon as the gate opens, without this delay.
Reply &Reply::delay(int ms)
{
    delayMs = ms;
    return *this;
}

// The gate is shared, not copied: each copy of the reply waits on the same one, so the test can
// keep its own pointer and open it later.
Reply &Reply::heldBy(std::shared_ptr<Gate> held)
{
    gate = std::move(held);
    return *this;
}

namespace {
// Builds one certificate with a fresh P-256 key. Without an issuer it is signed by its own key;
// with one, the issuer's private key is needed, not just its certificate.
Certificate makeCertificate(const QString &commonName, const Certificate *issuer, bool authority)
{
    EVP_PKEY *pkey = EVP_EC_gen("P-256");
    X509 *x509 = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, the version that allows the
    // extensions added below.
    X509_set_version(x509, 2);
    unsigned char serial[8];
    for (unsigned char &b : serial)
        b = static_cast<unsigned char>(QRandomGenerator::global()->bounded(256));
    // DER integers are signed. With the top bit cleared (0xC3 becomes 0x43) the serial stays
    // positive within its eight bytes.
    serial[0] &= 0x7f;
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x509));
    BN_free(bn);
    // Validity starts an hour in the past, so a clock running slightly behind does not find the
    // certificate not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(x509), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x509), 7 * 24 * 3600);
    X509_set_pubkey(x509, pkey);
    X509_NAME *name = X509_get_subject_name(x509);
    const QByteArray cn = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn.constData()), -1,
                               -1, 0);

    // Both stay null for a self-signed certificate; the signing and freeing below depend on that.
    X509 *issuerCert = nullptr;
    EVP_PKEY *issuerKey = nullptr;
    if (issuer) {
        // PEM is the bridge from Qt's types to OpenSSL's. The two arrays must outlive the BIOs,
        // which read from them without copying.
        const QByteArray certPem = issuer->certificate.toPem();
        const QByteArray keyPem = issuer->key.toPem();
        BIO *cb = BIO_new_mem_buf(certPem.constData(), int(certPem.size()));
        BIO *kb = BIO_new_mem_buf(keyPem.constData(), int(keyPem.size()));
        issuerCert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
        issuerKey = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
        BIO_free(cb);
        BIO_free(kb);
        X509_set_issuer_name(x509, X509_get_subject_name(issuerCert));
    } else {
        X509_set_issuer_name(x509, name);
    }
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuerCert ? issuerCert : x509, x509, nullptr, nullptr, 0);
    // X509_add_ext stores a copy, so the extension made here is still ours to free.
    auto addExt = [&](int nid, const char *value) {
        if (X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value)) {
            X509_add_ext(x509, ext, -1);
            X509_EXTENSION_free(ext);
        }
    };
    if (authority) {
        addExt(NID_basic_constraints, "critical,CA:TRUE");
        addExt(NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExt(NID_basic_constraints, "CA:FALSE");
        // The peer's URLs use the address, and clients match an address against IP entries, not
        // DNS names or the common name.
        addExt(NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExt(NID_ext_key_usage, "serverAuth");
    }
    // Signing comes last because the signature covers every field and extension set above.
    X509_sign(x509, issuerKey ? issuerKey : pkey, EVP_sha256());

    auto toPem = [](auto write) {
        BIO *bio = BIO_new(BIO_s_mem());
        write(bio);
        char *data = nullptr;
        // The data pointer belongs to the BIO, so the bytes are copied into the array before the
        // BIO is freed.
        const long len = BIO_get_mem_data(bio, &data);
        QByteArray pem(data, int(len));
        BIO_free(bio);
        return pem;
    };
    const QByteArray certPem = toPem([&](BIO *b) { PEM_write_bio_X509(b, x509); });
    const QByteArray keyPem =
        toPem([&](BIO *b) { PEM_write_bio_PrivateKey(b, pkey, nullptr, nullptr, 0, nullptr, nullptr); });
    X509_free(x509);
    EVP_PKEY_free(pkey);
    if (issuerCert)
        X509_free(issuerCert);
    if (issuerKey)
        EVP_PKEY_free(issuerKey);
    return {QSslCertificate(certPem, QSsl::Pem), QSslKey(keyPem, QSsl::Ec, QSsl::Pem)};
}
} // namespace

Certificate makeSelfSigned(const QString &commonName)
{
    return makeCertificate(commonName, nullptr, false);
}
Certificate makeAuthority(const QString &commonName)
{
    return makeCertificate(commonName, nullptr, true);
}
// Returns the leaf alone. The client has to hold the authority's certificate to verify it, since
// listen() sends no chain.
Certificate makeSignedBy(const Certificate &authority, const QString &commonName)
{
    return makeCertificate(commonName, &authority, false);
}

// State of one accepted TCP connection. It is deleted only with the peer, even when its socket
// closed long before, so code holding a pointer to it must check the socket, which turns null once
// deleted.
struct TestPeer::Connection
{
    int id = 0;
    QPointer<QTcpSocket> socket;
    // Bytes read but not yet used: the start of a request whose head or body is still incomplete.
    QByteArray buffer;
    bool upgraded = false;
};

TestPeer::TestPeer(QObject *parent) : QObject(parent) {}

TestPeer::~TestPeer()
{
    for (Connection *c : std::as_const(m_connections)) {
        // Upgraded sockets were handed to the websocket server and are left to it.
        if (c->socket && !c->upgraded)
            c->socket->abort();
        delete c;
    }
    m_connections.clear();
}

// Returns false when the port cannot be taken; port 0 lets the system pick a free one, which
// port() then reports.
bool TestPeer::listen(std::optional<Certificate> tls, quint16 port)
{
    m_tls = std::move(tls);
    if (m_tls) {
        auto *ssl = new QSslServer(this);
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(m_tls->certificate);
        conf.setPrivateKey(m_tls->key);
        // Clients are not asked for a certificate of their own.
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        ssl->setSslConfiguration(conf);
        m_server = ssl;
    } else {
        m_server = new QTcpServer(this);
    }
    // Non-secure even for wss: the sockets it receives come from m_server, which has already done
    // the TLS handshake.
    m_wsServer = new QWebSocketServer(QStringLiteral("testpeer"), QWebSocketServer::NonSecureMode, this);
    connect(m_wsServer, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *ws = m_wsServer->nextPendingConnection()) {
            ws->setParent(this);
            m_sockets.append(ws);
            connect(ws, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
                m_frames.append(text);
                Q_EMIT frameReceived(text);
            });
        }
    });
    // With TLS, a connection counts once its handshake is done (QSslServer queues it then).
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &TestPeer::onNewConnection);
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 TestPeer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QString TestPeer::baseUrl() const
{
    return (m_tls ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) +
           QString::number(port());
}

QString TestPeer::wsUrl() const
{
    return (m_tls ? QStringLiteral("wss://127.0.0.1:") : QStringLiteral("ws://127.0.0.1:")) + QString::number(port()) +
           QStringLiteral("/ws");
}

// A method holds no space, so a key such as "GET /info" is unambiguous. The path must come without
// its query, as onReadyRead splits it off.
static QByteArray routeKey(const QByteArray &method, const QString &path)
{
    return method + ' ' + path.toUtf8();
}

// Sets only the standing reply. Queued replies and a handler of the same route stay and are
// preferred over it.
void TestPeer::route(const QByteArray &method, const QString &path, Reply reply)
{
    m_routes[routeKey(method, path)].standing = std::move(reply);
}

void TestPeer::routeOnce(const QByteArray &method, const QString &path, Reply reply)
{
    m_routes[routeKey(method, path)].once.append(std::move(reply));
}

void TestPeer::routeHandler(const QByteArray &method, const QString &path,
                            std::function<Reply(const Request &)> handler)
{
    m_routes[routeKey(method, path)].handler = std::move(handler);
}

QList<Request> TestPeer::requests(const QByteArray &method, const QString &path) const
{
    QList<Request> out;
    for (const Request &r : m_requests)
        if (r.method == method && r.path == path)
            out.append(r);
    return out;
}

int TestPeer::count(const QByteArray &method, const QString &path) const
{
    return int(requests(method, path).size());
}

// The condition is tested before the deadline, so one that already holds succeeds even with a
// timeout of 0. It is called again on each round and should stay cheap and free of side effects.
static bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() leaves deleteLater() requests pending, so they are carried out here;
        // otherwise objects released during a wait would live on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Counts from the start or the last clearRequests(), so requests that came before the call count
// as well.
bool TestPeer::waitForRequests(const QByteArray &method, const QString &path, int n, int timeoutMs)
{
    return spinUntil([&] { return count(method, path) >= n; }, timeoutMs);
}

void TestPeer::closeHttpConnections()
{
    for (Connection *c : std::as_const(m_connections))
        if (c->socket && !c->upgraded)
            c->socket->abort();
}

int TestPeer::socketCount() const
{
    int n = 0;
    for (const auto &s : m_sockets)
        n += (s && s->state() == QAbstractSocket::ConnectedState) ? 1 : 0;
    return n;
}

bool TestPeer::waitForSockets(int n, int timeoutMs)
{
    return spinUntil([&] { return socketCount() >= n; }, timeoutMs);
}

bool TestPeer::waitForFrames(int n, int timeoutMs)
{
    return spinUntil([&] { return m_frames.size() >= n; }, timeoutMs);
}

// The index runs over the connected sockets only, oldest first: when the first of three has
// closed, 0 means the second. An index out of range, or no live socket, sends nothing.
void TestPeer::sendFrame(const QString &text, int socketIndex)
{
    QList<QWebSocket *> live;
    for (const auto &s : m_sockets)
        if (s && s->state() == QAbstractSocket::ConnectedState)
            live.append(s);
    if (live.isEmpty())
        return;
    QWebSocket *ws = socketIndex < 0 ? live.last() : live.value(socketIndex);
    if (ws)
        ws->sendTextMessage(text);
}

void TestPeer::closeSockets()
{
    for (const auto &s : m_sockets)
        if (s)
            s->close();
}

void TestPeer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto *c = new Connection;
        c->id = ++m_connectionCount;
        c->socket = socket;
        m_connections.append(c);
        connect(socket, &QTcpSocket::readyRead, this, [this, c] { onReadyRead(c); });
        // Data that arrived before readyRead was connected raises no new signal, so it is read
        // here; otherwise the request would wait for further bytes.
        if (socket->bytesAvailable() > 0)
            onReadyRead(c);
    }
}

void TestPeer::onReadyRead(Connection *c)
{
    if (!c->socket || c->upgraded)
        return;
    // A websocket upgrade is handed to the websocket server with the bytes still unread.
    if (c->buffer.isEmpty()) {
        // Peeking matters because the websocket server parses the handshake itself from the
        // socket.
        const QByteArray head = c->socket->peek(4096);
        if (head.contains("\r\n\r\n") && head.toLower().contains("upgrade: websocket")) {
            upgrade(c);
            return;
        }
    }
    c->buffer += c->socket->readAll();
    // One read may bring part of a request or several at once, so the loop goes on until the
    // buffer holds no complete one.
    for (;;) {
        const int end = c->buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = c->buffer.left(end).split('\n');
        Request req;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        req.method = first.value(0);
        const QByteArray target = first.value(1);
        const int q = target.indexOf('?');
        req.path = QString::fromUtf8(q < 0 ? target : target.left(q));
        req.query = q < 0 ? QString() : QString::fromUtf8(target.mid(q + 1));
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            // Names are stored in lower case, which Request::header() relies on. A repeated header
            // keeps its last value.
            if (colon > 0)
                req.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        const int length = req.headers.value("content-length", "0").toInt();
        // With the head ending at 60 and a length of 12, 76 bytes are needed (60 + 4 + 12). Until
        // then nothing is removed, and the head is parsed afresh on the next read.
        if (c->buffer.size() < end + 4 + length)
            return;
        req.body = c->buffer.mid(end + 4, length);
        req.connection = c->id;
        // Removed before handling: a slot or handler may spin the event loop and re-enter for this
        // connection, which would otherwise handle the same request twice.
        c->buffer.remove(0, end + 4 + length);
        handle(c, std::move(req));
    }
}

// Runs before any request is parsed, so websocket handshakes do not appear in requests().
void TestPeer::upgrade(Connection *c)
{
    c->upgraded = true;
    QTcpSocket *socket = c->socket;
    if (m_refuseWs) {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    // From here the websocket server reads the socket; our own reader must not compete for its
    // bytes.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    m_wsServer->handleConnection(socket);
}

void TestPeer::handle(Connection *c, Request request)
{
    // Recorded before the reply is chosen, so requests that are dropped or never answered are
    // counted too.
    m_requests.append(request);
    Q_EMIT requestReceived(request);
    // An unknown route gets an empty entry here, and with nothing scripted in it falls through to
    // the 404.
    Route &route = m_routes[routeKey(request.method, request.path)];
    Reply reply;
    if (!route.once.isEmpty())
        reply = route.once.takeFirst();
    else if (route.handler)
        reply = route.handler(request);
    else if (route.standing)
        reply = *route.standing;
    else
        reply = Reply::json(404, R"({"error":"not found"})");

    switch (reply.action) {
    case Reply::Action::noAnswer:
        return;
    case Reply::Action::drop:
        if (c->socket)
            c->socket->abort();
        return;
    case Reply::Action::answer:
        break;
    }
    if (reply.gate && !reply.gate->isOpen()) {
        QPointer<TestPeer> self(this);
        QPointer<QTcpSocket> socket = c->socket;
        Reply now = reply;
        // The held copy lets go of the gate. Otherwise the gate would store a callback that owns
        // the gate, and one never opened would never be freed.
        now.gate.reset();
        reply.gate->whenOpen([self, c, socket, now] {
            // By the time the gate opens, the peer or the client's socket may be gone; the reply
            // is then discarded.
            if (self && socket && self->m_connections.contains(c))
                self->answer(c, now);
        });
        return;
    }
    if (reply.delayMs > 0) {
        QPointer<QTcpSocket> socket = c->socket;
        QTimer::singleShot(reply.delayMs, this, [this, c, socket, reply] {
            if (socket && m_connections.contains(c))
                answer(c, reply);
        });
    } else {
        answer(c, reply);
    }
}

void TestPeer::answer(Connection *c, const Reply &reply)
{
    if (!c->socket)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
    for (const auto &[name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    if (reply.streamBytes > 0) {
        // Without a length the client can tell the end of the body only by the connection closing,
        // which stream() then does.
        out += reply.announceLength
                   ? "Content-Length: " + QByteArray::number(reply.body.size() + reply.streamBytes) + "\r\n"
                   : QByteArray("Connection: close\r\n");
        c->socket->write(out + "\r\n" + reply.body);
        stream(c->socket, reply.streamBytes, !reply.announceLength);
        return;
    }
    // 204 and 304 carry no body by the HTTP rules, so both length and body are left out even if
    // the reply has one.
    if (reply.status != 204 && reply.status != 304)
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "\r\n";
    if (reply.status != 204 && reply.status != 304)
        out += reply.body;
    c->socket->write(out);
}

// Sends spaces as fast as the client takes them. Of 300 KiB, four chunks of 64 KiB are queued
// first, and the last 44 KiB follow when the queue falls below 256 KiB.
void TestPeer::stream(QTcpSocket *socket, qint64 bytes, bool closeAtEnd)
{
    static constexpr qint64 kChunkBytes = 64 * 1024;
    static const QByteArray chunk(kChunkBytes, ' ');
    // Shared because the pump is copied into the signal connection, and both copies must count
    // down the same number.
    auto left = std::make_shared<qint64>(bytes);
    QPointer<QTcpSocket> guard(socket);
    // Tops the socket's queue up to a few chunks whenever it drains.
    const auto pump = [guard, left, closeAtEnd] {
        while (guard && guard->state() == QAbstractSocket::ConnectedState && *left > 0 &&
               guard->bytesToWrite() < 4 * kChunkBytes) {
            const qint64 n = std::min(*left, kChunkBytes);
            guard->write(chunk.constData(), n);
            *left -= n;
        }
        // Setting -1 makes the close happen once, though bytesWritten still fires while the queue
        // empties. disconnectFromHost() lets queued bytes go out first.
        if (guard && *left == 0 && closeAtEnd) {
            *left = -1;
            guard->disconnectFromHost();
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    pump();
}

} // namespace testpeer
