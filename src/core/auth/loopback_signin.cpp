/*
 * Runs one browser sign-in: binds a local port, opens the authorization address and turns a
 * complete HTTP request into a WaitOutcome. The caller uses listen(), then redirectUri() to build
 * the address, then wait(). Socket events run from onConnection() through onReadable() to
 * readRequestHead(). The redirect, the time limit, a failed launch and a return to the foreground
 * meet in finish(), which stores m_outcome once and wakes the waiting coroutine. A process-wide
 * registry carries foreground changes to the live listeners and holds the hook that raises the
 * window.
 */
#include "core/auth/loopback_signin.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include "core/auth/auth_support.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/utils/links/open_link.h"

namespace loopback {
namespace {

const QByteArray kPage = QByteArrayLiteral(
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Access Granted</title></head>"
    "<body style=\"font-family:sans-serif;text-align:center;margin-top:20vh\">"
    "<p>This page should automatically close.</p><p>You may also close this page manually now.</p>"
    "<script>setTimeout(function(){window.close();},1);</script></body></html>");

// The characters HTTP allows in a method or header name; a space, colon or control character
// fails, which is what lets the head be split on them.
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (!isTokenChar(c))
            return false;
    return true;
}

// A request target in origin form: "/" followed by visible ASCII.
bool isOriginTarget(QByteArrayView target)
{
    if (target.isEmpty() || target.front() != '/')
        return false;
    for (const char c : target)
        if (uchar(c) <= 0x20 || uchar(c) >= 0x7f)
            return false;
    return true;
}

// Tabs and bytes from 0x80 up pass. The uchar cast matters where char is signed: 0xE9 would
// otherwise compare as negative and be refused as a control character.
bool isFieldValue(QByteArrayView value)
{
    for (const char c : value)
        if ((uchar(c) < 0x20 && c != '\t') || uchar(c) == 0x7f)
            return false;
    return true;
}

void loopbackLog(const QString &line)
{
    qCInfo(lcAuth).noquote() << QStringLiteral("[auth] ") + line;
}

// Holds QPointers, so an entry of a destroyed listener reads as null instead of dangling.
struct Registry
{
    QList<QPointer<Listener>> live;
    std::function<void()> bringToFront;
};

Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

// The status is set to invalid before parsing starts, so each early return below refuses the head;
// it becomes complete after the last header has passed.
HeadRead readRequestHead(const QByteArray &bytes)
{
    HeadRead out;
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0) {
        out.status = bytes.size() > kMaxHead ? HeadStatus::invalid : HeadStatus::incomplete;
        return out;
    }
    // The blank line counts towards the limit: a terminator found at 8188 ends at 8192 and passes,
    // one at 8189 does not.
    if (end + 4 > kMaxHead) {
        out.status = HeadStatus::invalid;
        return out;
    }
    out.status = HeadStatus::invalid;
    // The cut at `end` removes the last line's own CR, so that line is exempt from the check; the
    // others must still end in CR after the split at LF.
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    for (const QByteArray &line : lines)
        if (!line.endsWith('\r') && &line != &lines.back())
            return out; // a bare line feed
    const auto chopped = [](const QByteArray &line) { return line.endsWith('\r') ? line.chopped(1) : line; };

    // Splitting at each single space makes a doubled space yield an empty fourth part, so "GET  /
    // HTTP/1.1" is refused by the count.
    const QList<QByteArray> first = chopped(lines.front()).split(' ');
    if (first.size() != 3 || first[0].size() > 16 || !isToken(first[0]) || !isOriginTarget(first[1]) ||
        (first[2] != "HTTP/1.1" && first[2] != "HTTP/1.0"))
        return out;
    RequestHead head{first[0], first[1], {}};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = chopped(lines[i]);
        // One CR was already chopped off, so another one inside the line is a stray control
        // character.
        if (line.contains('\r'))
            return out;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon)))
            return out; // also a folded line, which starts with white space
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (!isFieldValue(value))
            return out;
        head.headers.append({line.left(colon).toLower(), value});
    }
    out.status = HeadStatus::complete;
    out.head = std::move(head);
    return out;
}

// The state is judged before the code, so a redirect from another attempt yields stateMismatch
// even if it carries a code. An empty expected state matches nothing. With "abc" expected,
// "?state=abc&code=4%2Fx" gives the code "4/x", while "?state=abc&error=denied" gives noCode.
RedirectResult checkRedirect(const QUrl &url, const QString &expectedState)
{
    const QUrlQuery query(url);
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    if (!query.hasQueryItem(QStringLiteral("state")) || expectedState.isEmpty() || state != expectedState)
        return {RedirectVerdict::stateMismatch, QString()};
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty())
        return {RedirectVerdict::noCode, QString()};
    return {RedirectVerdict::ok, code};
}

QUrl requestUrl(quint16 port, const QByteArray &target)
{
    return QUrl::fromEncoded("http://127.0.0.1:" + QByteArray::number(port) + target);
}

// One accepted connection whose head is not complete yet. The listener owns this record, and the
// timer drops a client that sends too slowly.
struct Listener::Pending
{
    QTcpSocket *socket;
    QByteArray buffer;
    std::shared_ptr<TimerHandle> timeout;
};

Listener::Listener(TimerSource &timers, QObject *parent) : QObject(parent), m_timers(timers)
{
    auto &live = registry().live;
    live.removeAll(nullptr);
    live.append(this);
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { onApplicationState(state == Qt::ApplicationActive); });
}

Listener::~Listener()
{
    registry().live.removeAll(this);
    for (Pending *p : std::as_const(m_pending)) {
        if (p->timeout)
            p->timeout->cancel();
        p->socket->abort();
        delete p;
    }
    m_pending.clear();
    if (m_limit)
        m_limit->cancel();
}

// m_server stays set after the wait has closed it, so a listener cannot be bound a second time;
// after a failed bind it is reset and listen() may be tried again.
bool Listener::listen(QString *error)
{
    if (m_server) {
        *error = QStringLiteral("already listening");
        return false;
    }
    m_server = new QTcpServer(this);
    m_server->setMaxPendingConnections(8);
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        *error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, &Listener::onConnection);
    return true;
}

// Gives 0 before listen() and again once finish() has closed the server, so the redirect address
// has to be read in between.
quint16 Listener::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QString Listener::redirectUri() const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(port());
}

// Starts the launcher, then suspends until finish() has stored an outcome. The redirect may arrive
// while the launcher is still running, which is why m_outcome is tested before each later step.
QCoro::Task<WaitOutcome> Listener::wait(QUrl url, std::chrono::milliseconds limit)
{
    // m_waiting is not reset afterwards, so a second wait on the same listener fails here too.
    if (!m_server || m_waiting)
        co_return WaitOutcome{WaitOutcome::Kind::failed, {}, QStringLiteral("NOT_LISTENING")};
    m_waiting = true;
    QPointer<Listener> self(this);
    auto launching = auth::caught(links::launchExternal(url));
    const auth::Caught<bool> launched = co_await std::move(launching);
    const bool opened = launched.value.value_or(false);
    const std::exception_ptr error = launched.error;
    // The listener can be destroyed while the launcher runs; its members must not be touched after
    // that.
    if (!self)
        co_return WaitOutcome{WaitOutcome::Kind::canceled, {}, {}};
    if (error)
        loopbackLog(QStringLiteral("the browser could not be started: ") + async::describe(error));
    if (!m_outcome && !opened) {
        if (m_launchFailed) {
            // Set before the handler runs: the user now has to switch between the programs to copy
            // the address, so coming back must not cancel.
            m_openedByHand = true;
            m_launchFailed(url);
        } else {
            // Nobody awaits finished() yet at this point; the stored outcome makes the two tests
            // below skip the timer and the suspension.
            finish({WaitOutcome::Kind::failed, {}, QStringLiteral("LAUNCH_FAILED")});
        }
    }
    // The limit starts after the launcher has answered, so a slow browser start does not use it
    // up.
    if (!m_outcome)
        m_limit = m_timers.start(this, limit, [this] {
            loopbackLog(QStringLiteral("browser sign-in: no answer within the time limit"));
            finish({WaitOutcome::Kind::canceled, {}, {}});
        });
    if (!m_outcome)
        co_await qCoro(this, &Listener::finished);
    co_return WaitOutcome(*m_outcome);
}

void Listener::applicationStateChanged(bool active)
{
    // Works on a copy, since ending a wait can lead to listeners being destroyed and the registry
    // changing during the loop.
    const auto live = registry().live;
    for (const QPointer<Listener> &l : live)
        if (l)
            l->onApplicationState(active);
}

void Listener::setBringToFront(std::function<void()> bring)
{
    registry().bringToFront = std::move(bring);
}

// Cancels on the sequence inactive, then active. An active state without an earlier inactive one
// is ignored, as the browser has not taken the foreground yet.
void Listener::onApplicationState(bool active)
{
    if (!m_waiting || m_outcome || m_openedByHand)
        return;
    if (!active) {
        m_leftApp = true;
    } else if (m_leftApp) {
        loopbackLog(QStringLiteral("browser sign-in: the program came back to the foreground first"));
        finish({WaitOutcome::Kind::canceled, {}, {}});
    }
}

// One newConnection signal can stand for several queued connections, so the queue is drained.
// Connections are accepted from listen() on, before wait() runs.
void Listener::onConnection()
{
    while (QTcpSocket *socket = m_server ? m_server->nextPendingConnection() : nullptr) {
        if (m_outcome) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *p = new Pending{socket, {}, nullptr};
        m_pending.append(p);
        p->timeout = m_timers.start(socket, kHeadTimeout, [this, socket] { dropSocket(socket); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { dropSocket(socket); });
    }
}

void Listener::dropSocket(QTcpSocket *socket)
{
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        Pending *p = m_pending[i];
        if (p->socket != socket)
            continue;
        m_pending.removeAt(i);
        if (p->timeout)
            p->timeout->cancel();
        // abort() emits disconnected, which is wired to this method; cutting the connections first
        // keeps it from being entered again for the same socket.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        delete p;
        return;
    }
}

void Listener::onReadable(QTcpSocket *socket)
{
    Pending *pending = nullptr;
    for (Pending *p : std::as_const(m_pending))
        if (p->socket == socket)
            pending = p;
    if (!pending)
        return;
    // Reads at most one byte beyond the limit. That byte is enough for readRequestHead() to tell a
    // head of exactly 8192 bytes from one that is too long, and it bounds the memory a client can
    // take.
    pending->buffer += socket->read(kMaxHead + 1 - pending->buffer.size());
    const HeadRead read = readRequestHead(pending->buffer);
    if (read.status == HeadStatus::incomplete)
        return;
    // A request that comes before wait() has begun is dropped without an answer and does not end
    // the later wait.
    if (read.status == HeadStatus::invalid || m_outcome || !m_waiting) {
        dropSocket(socket);
        return;
    }
    // The answer goes out on its own: the socket leaves the listener's care and deletes itself
    // once closed (or after a few seconds).
    m_pending.removeAll(pending);
    if (pending->timeout)
        pending->timeout->cancel();
    delete pending;
    socket->disconnect(this);
    // The server is the socket's parent; without this, destroying the listener right after the
    // wait would cut off the page being sent.
    socket->setParent(nullptr);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(5000, socket, &QObject::deleteLater);
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\nConnection: close\r\n"
                  "Content-Length: " +
                  QByteArray::number(kPage.size()) + "\r\n\r\n" + kPage);
    // Closes after the written bytes have gone out, unlike abort(), which would discard them.
    socket->disconnectFromHost();
    // port() is evaluated before finish() closes the server; afterwards it would be 0. The
    // answered socket has already left m_pending, so finish() does not abort it.
    finish({WaitOutcome::Kind::redirected, requestUrl(port(), read.head.target), {}});
    if (const auto &bring = registry().bringToFront)
        bring();
}

// The first outcome wins; later calls return at once. This settles races such as a redirect
// arriving together with the time limit.
void Listener::finish(WaitOutcome outcome)
{
    if (m_outcome)
        return;
    m_outcome = std::move(outcome);
    if (m_limit)
        m_limit->cancel();
    // dropSocket() removes entries from m_pending, so the loop runs over a copy.
    const auto pending = m_pending;
    for (Pending *p : pending)
        dropSocket(p->socket);
    if (m_server)
        m_server->close();
    // Comes last: the resumed waiter may destroy the listener, so no member is used after it.
    Q_EMIT finished();
}

} // namespace loopback
