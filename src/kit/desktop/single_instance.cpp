/*
 * Lets one process per user and configuration folder own a local socket, and has later starts pass
 * their arguments to it. claimOrHandOff first tries handOff on the socket path and, if nobody
 * acknowledges, listens there itself; a start thus ends as sender, as owner or running unattached.
 * On the owner's side a connection goes from onNewConnection through readFrom and decodeMessage to
 * accept, which delivers a link to the process-wide receiver and emits secondStart. A message is a
 * four-byte length followed by JSON, answered by a short acknowledgement. A repeating check
 * reopens the listener if it closes.
 */
#include "kit/desktop/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/utils/links/deep_link_handler.h"

namespace {

constexpr int kHeaderBytes = 4; // big-endian payload length
const QByteArray kAck = QByteArrayLiteral("ok\n");

struct Globals
{
    QPointer<SingleInstance> instance;
    std::shared_ptr<links::LocalAppLinkReceiver> receiver;
};

// Process-wide: one process owns the single-instance socket and the link receiver it feeds.
Globals &globals()
{
    static Globals g;
    return g;
}

void log(const QString &line)
{
    qCInfo(lcDesktop).noquote() << QStringLiteral("[desktop] ") + line;
}

// A folder that is ours alone: a real directory (not a link), owned by us, closed to others.
bool isPrivateDir(const QString &path)
{
    struct stat st = {};
    // lstat looks at a link itself, so even a link to a private folder fails. Mode 0700 masked
    // with 077 gives 0 and passes; 0750 gives 050 and fails.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

QString runtimeDir()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && isPrivateDir(xdg))
        return xdg;
    const QString fallback = QDir::tempPath() + QStringLiteral("/vebrin-") + QString::number(::getuid());
    ::mkdir(QFile::encodeName(fallback).constData(), 0700);
    // The result of mkdir is not looked at, since the folder may exist from an earlier start; this
    // check decides in both cases. An empty result makes claimOrHandOff run without a socket.
    return isPrivateDir(fallback) ? fallback : QString();
}

bool isKnownLink(const QString &argument)
{
    // Applied to this process's own arguments and to those received over the socket alike. The
    // length test goes first and bounds the scan for control characters, which comes before any
    // parsing.
    if (argument.size() > SingleInstance::kMaxLinkLength)
        return false;
    if (!argument.startsWith(QLatin1String("vebrin:"), Qt::CaseInsensitive))
        return false;
    for (const QChar c : argument)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return links::LocalAppLinkReceiver::linkFromArguments({argument}).has_value();
}

bool isPrintableToken(const QString &token)
{
    // Space and everything beyond ASCII fail, while an empty token passes. Staying within ASCII is
    // what lets accept convert with toLatin1 without loss.
    if (token.size() > SingleInstance::kMaxTokenLength)
        return false;
    for (const QChar c : token)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
    return true;
}

QString activationTokenFromEnvironment()
{
    QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (token.isEmpty())
        token = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    return isPrintableToken(token) ? token : QString();
}

// What is safe to put in a log line: the link without its query (which may hold an invite code).
QString describeLink(const QUrl &url)
{
    return logsafe::url(url);
}

// The uid of the process at the other end of a connected local socket, when the OS tells it.
std::optional<uid_t> peerUid(qintptr descriptor)
{
    struct ucred cred = {};
    socklen_t len = sizeof cred;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return std::nullopt;
    return cred.uid;
}

} // namespace

QString SingleInstance::socketPath()
{
    return socketPath(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

QString SingleInstance::socketPath(const QString &configFolder)
{
    // Both sides must compute the same path to meet. Making the folder absolute and clean gives
    // `/a/b` and `/a/b/../b` one digest. An empty path means that no socket can be used.
    const QString dir = runtimeDir();
    if (dir.isEmpty())
        return {};
    // The runtime folder is shared by every profile of the user; the configuration folder tells
    // them apart. A short digest keeps the path well inside the socket address limit.
    const QString folder = QDir::cleanPath(QDir(configFolder).absolutePath());
    const QByteArray digest = QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha256)
                                  .toHex()
                                  .left(kProfileDigestChars);
    return dir + QStringLiteral("/vebrin-") + QString::number(::getuid()) + QLatin1Char('-') +
           QString::fromLatin1(digest) + QStringLiteral(".sock");
}

QByteArray SingleInstance::encodeMessage(const QStringList &arguments, const QString &activationToken)
{
    // Surplus and overlong arguments are left out here, because decodeMessage refuses a whole
    // message with more than kMaxArguments entries.
    Json args = Json::array();
    for (const QString &a : arguments.mid(0, kMaxArguments))
        if (a.size() <= kMaxLinkLength)
            args.push_back(a);
    Json message = {{"args", args}};
    if (!activationToken.isEmpty())
        message["token"] = activationToken;
    const QByteArray payload = json::dump(message);
    QByteArray frame(kHeaderBytes, '\0');
    // A payload of 300 bytes gets the header 00 00 01 2C, whatever the machine's byte order.
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    return frame + payload;
}

std::optional<HandOff> SingleInstance::decodeMessage(const QByteArray &payload)
{
    if (payload.size() > kMaxMessageBytes)
        return std::nullopt;
    const std::optional<Json> parsed = json::parse(payload);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json *args = json::member(*parsed, "args");
    if (!args || !args->is_array() || args->size() > size_t(kMaxArguments))
        return std::nullopt;
    HandOff handOff;
    // The first known link wins and later ones are dropped, as is unknown text. An entry that
    // json::text cannot read rejects the whole message.
    for (const Json &value : *args) {
        const std::optional<QString> arg = json::text(value);
        if (!arg)
            return std::nullopt;
        if (*arg == QLatin1String("--autostart"))
            handOff.autostart = true;
        else if (!handOff.link && isKnownLink(*arg))
            handOff.link = links::LocalAppLinkReceiver::linkFromArguments({*arg});
        // Anything else is not a form we act on and is dropped.
    }
    if (const Json *token = json::member(*parsed, "token")) {
        const std::optional<QString> text = json::text(*token);
        if (!text || !isPrintableToken(*text))
            return std::nullopt;
        handOff.activationToken = *text;
    }
    return handOff;
}

SingleInstance::Claim SingleInstance::claimOrHandOff(TimerSource &timers, int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return claimOrHandOff(timers, arguments);
}

SingleInstance::Claim SingleInstance::claimOrHandOff(TimerSource &timers, const QStringList &arguments)
{
    Globals &g = globals();
    // Built before any socket work, so a link this process was started with is kept even when no
    // socket can be had. Later calls keep the existing receiver.
    if (!g.receiver) {
        QStringList safeLinks;
        for (const QString &a : arguments)
            if (isKnownLink(a))
                safeLinks << a;
        g.receiver =
            std::make_shared<links::LocalAppLinkReceiver>(links::LocalAppLinkReceiver::linkFromArguments(safeLinks));
    }
    // A repeated call in the owning process ends here. Going on would connect to its own socket
    // and block while waiting for an acknowledgement that the same thread has to send.
    if (g.instance)
        return {true, g.instance};

    const QString path = socketPath();
    if (path.isEmpty()) {
        log(QStringLiteral("no private runtime folder, running without the single-instance check"));
        return {};
    }
    // Two tries: a start racing with ours may take the socket between our attempt to reach it
    // and our attempt to listen.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Reaching an owner is tried before listening. If one accepts connections but does not
        // acknowledge in time, handOff fails, the probe in listen still connects, and after both
        // tries this start runs unattached without taking the socket away.
        if (handOff(path, arguments, activationTokenFromEnvironment())) {
            log(QStringLiteral("handed the start over to the running instance"));
            return {false, nullptr};
        }
        auto *self = new SingleInstance(timers);
        if (self->listen(path)) {
            self->setParent(QCoreApplication::instance());
            g.instance = self;
            return {true, self};
        }
        delete self;
    }
    log(QStringLiteral("single-instance socket unavailable, running on its own"));
    return {};
}

std::shared_ptr<links::LocalAppLinkReceiver> SingleInstance::linkReceiver()
{
    return globals().receiver;
}

bool SingleInstance::handOff(const QString &path, const QStringList &arguments, const QString &activationToken,
                             std::chrono::milliseconds timeout)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(int(timeout.count())))
        return false;
    socket.write(encodeMessage(arguments, activationToken));
    if (!socket.waitForBytesWritten(int(timeout.count())))
        return false;
    QByteArray reply;
    // The reply may arrive in pieces, `o` and then `k\n`. A timeout or a closed connection ends
    // the loop early, and the prefix test below then fails.
    while (reply.size() < kAck.size()) {
        if (!socket.waitForReadyRead(int(timeout.count())))
            break;
        reply += socket.readAll();
    }
    socket.disconnectFromServer();
    return reply.startsWith(kAck);
}

bool SingleInstance::listen(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st = {};
    if (::lstat(native.constData(), &st) == 0) {
        // Something is there and nobody answered on it. Remove it only when it is a socket of
        // ours; anything else (a file, a link, someone else's socket) is left alone.
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) {
            log(QStringLiteral("single-instance path is taken by something else, not removing it"));
            return false;
        }
        QLocalSocket probe;
        probe.connectToServer(path);
        // A server whose acknowledgement was merely late still accepts here; unlinking its path
        // would cut it off from later starts.
        if (probe.waitForConnected(200))
            return false; // alive after all
        ::unlink(native.constData());
    }
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    m_path = path;
    // When checkListener listens again the timer is already running, so an interval set by
    // setTimingForTesting is kept.
    if (!m_listenerCheck.isActive()) {
        m_listenerCheck.setInterval(kListenerCheck);
        connect(&m_listenerCheck, &QTimer::timeout, this, &SingleInstance::checkListener, Qt::UniqueConnection);
        m_listenerCheck.start();
    }
    return true;
}

void SingleInstance::checkListener()
{
    if (!m_server || m_server->isListening())
        return;
    // Qt closes the server (and removes its socket file) when accepting fails, for example when
    // the process is out of file descriptors. Listen again on the same private path, unless
    // another instance has taken it meanwhile.
    if (listen(m_path)) {
        log(QStringLiteral("single-instance listener had closed, listening again"));
    } else {
        log(QStringLiteral("single-instance listener had closed and could not listen again"));
        m_listenerCheck.stop();
    }
}

void SingleInstance::setTimingForTesting(std::chrono::milliseconds clientTimeout,
                                         std::chrono::milliseconds listenerCheck)
{
    m_clientTimeout = clientTimeout;
    m_listenerCheck.setInterval(listenerCheck);
}

void SingleInstance::dropPeer(QLocalSocket *socket)
{
    // Several events can drop the same peer, such as a timeout and the disconnected signal that
    // its abort causes. Taking an absent key yields a null handle, so repeats do nothing. The
    // pointer serves only as a key, which also allows calls from the destroyed signal.
    if (const auto timer = m_peers.take(socket))
        timer->cancel();
    m_peerOrder.removeOne(socket);
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const std::optional<uid_t> uid = peerUid(socket->socketDescriptor());
        // The check comes before registration, so a refused connection neither counts towards
        // kMaxPeers nor pushes out another peer.
        if (!uid || *uid != ::getuid()) {
            log(QStringLiteral("refused a connection from another user"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // At most kMaxPeers are read at once: the oldest makes room for the newest.
        if (m_peerOrder.size() >= kMaxPeers) {
            QLocalSocket *oldest = m_peerOrder.first();
            dropPeer(oldest);
            oldest->abort();
        }
        // A peer that sends nothing (or too little) is dropped after a while. The timer lives
        // as long as its handle is kept.
        QPointer<QLocalSocket> guarded(socket);
        m_peers.insert(socket, m_timers.start(socket, m_clientTimeout, [this, guarded] {
            if (!guarded)
                return;
            dropPeer(guarded);
            guarded->abort();
        }));
        m_peerOrder.append(socket);
        connect(socket, &QObject::destroyed, this, [this, socket] { dropPeer(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { dropPeer(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Bytes that came in before readyRead was connected may raise no further signal, so they
        // are read here.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    // A partial message is kept as a property of its socket and goes away with it. The done mark
    // makes later calls ignore anything that follows a complete message.
    if (socket->property("vebrinDone").toBool())
        return;
    QByteArray buffer = socket->property("vebrinBuffer").toByteArray();
    // Reads at most one byte beyond the largest valid message: enough to notice an excess below,
    // while the buffer stays bounded.
    buffer += socket->read(kHeaderBytes + kMaxMessageBytes + 1 - buffer.size());
    if (buffer.size() < kHeaderBytes) {
        socket->setProperty("vebrinBuffer", buffer);
        return;
    }
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    // With a declared length of 20, 23 bytes are stored to wait for more, 24 are decoded and 25
    // abort the connection. The length is compared unsigned before the cast to int, so a huge
    // value cannot turn negative and slip through.
    if (length > quint32(kMaxMessageBytes) || buffer.size() > kHeaderBytes + int(length)) {
        log(QStringLiteral("second start sent an oversized message, ignored"));
        socket->abort();
        return;
    }
    if (buffer.size() < kHeaderBytes + int(length)) {
        socket->setProperty("vebrinBuffer", buffer);
        return;
    }
    socket->setProperty("vebrinDone", true);
    socket->setProperty("vebrinBuffer", QVariant());
    dropPeer(socket);
    const std::optional<HandOff> handOff = decodeMessage(buffer.mid(kHeaderBytes));
    if (!handOff) {
        log(QStringLiteral("second start sent a malformed message, ignored"));
        socket->abort();
        return;
    }
    // The acknowledgement goes out before accept runs, so the second start need not wait while
    // this process handles the link.
    socket->write(kAck);
    socket->flush();
    socket->disconnectFromServer();
    accept(*handOff);
}

void SingleInstance::accept(const HandOff &handOff)
{
    if (handOff.link)
        log(QStringLiteral("second start: link ") + describeLink(*handOff.link));
    else
        log(QStringLiteral("second start: no link"));
    // Set before the delivery and the signal, so code reacting to either finds the token in the
    // environment. An empty token leaves an earlier value in place.
    if (!handOff.activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", handOff.activationToken.toLatin1());
    if (handOff.link)
        if (const auto receiver = globals().receiver)
            receiver->deliver(*handOff.link);
    Q_EMIT secondStart(handOff);
}

SingleInstance::~SingleInstance()
{
    // The timer callbacks use this object, so they are cancelled before it goes.
    for (const auto &timer : std::as_const(m_peers))
        timer->cancel();
    if (m_server)
        m_server->close(); // removes the socket file
}

void SingleInstance::resetForTesting()
{
    Globals &g = globals();
    // Deleting the instance closes its socket, and dropping the receiver lets the next claim build
    // one from its own arguments.
    delete g.instance.data();
    g.instance = nullptr;
    g.receiver.reset();
}
