/*
 * Runs the local service: it opens the database, listens for plain HTTP and, when self-hosted, for
 * TLS as well, and carries the websockets of both. A socket becomes a Peer in the core's list with
 * a scope, either "core" or a community id, and its first frame must sign it in; later frames pass
 * the rate limits and then go to the messaging, direct-message and community areas in turn.
 * start() has to succeed before the database or the listeners are used, and stop() takes
 * everything down again. The short methods at the end hand calls to the area that holds the state,
 * or read and write a table directly.
 */
#include "service.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <cstdio>

#include "database.h"
#include "handler_support.h"
#include "json_reader.h"
#include "media_authority.h"
#include "pet_area.h"

namespace localsvc {
namespace {
constexpr int kAuthFrameTimeoutMs = 10000; // a socket must authenticate within this
constexpr int kSocketsPerAccount = 5;      // sockets of one account on one scope (core or a community)
// What a socket frame may hold (the socket refuses messages past 64 KiB before they get here).
constexpr JsonLimits kFrameLimits{64 * 1024, 64, 1000, 10000};
} // namespace

// ---- life ----------------------------------------------------------------------------------

LocalService::LocalService(Options options, QObject *parent)
    : QObject(parent), m_core(std::make_unique<Core>(std::move(options)))
{}

// stop() may have run already; it leaves an empty peer list and null pointers, so a second run
// finds nothing to do.
LocalService::~LocalService()
{
    stop();
}

// Order matters: the folder comes before the database in it, the database before the secrets and
// remembered ports, and those before the listeners. On failure it returns false with the reason in
// *error and leaves what was already set up for stop() to take down.
bool LocalService::start(QString *error)
{
    QString path;
    if (!m_core->options.memory) {
        QDir dir(m_core->options.dataDir);
        if (!dir.mkpath(QStringLiteral("."))) {
            *error = QStringLiteral("cannot create the data folder %1").arg(m_core->options.dataDir);
            return false;
        }
        // The folder holds the signing key and the certificate's private key.
        QFile::setPermissions(dir.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        path = dir.filePath(QStringLiteral("localsvc.sqlite"));
    }
    // With options.memory the path is still empty here, and no folder has been made.
    m_core->db = std::make_unique<Database>(path);
    if (!m_core->db->open(error))
        return false;
    // The catalogue is seeded only if the secrets could be loaded; the first failure supplies the
    // error text.
    if (!m_core->accounts->loadSecrets(error) || !m_core->people->seedCatalogue(error))
        return false;
    m_core->mediaAuthority->start();

    const auto limit = [this](const QByteArray &method, const QByteArray &p) { return bodyLimit(method, p); };
    // The false marks requests of the plain listener; the TLS listener below passes true.
    // checkHead() uses the same flag to choose the realm a token must belong to.
    m_core->http = new HttpServer([this](const HttpRequest &r) { return handle(r, false); }, limit,
                                  m_core->options.connections, this);
    // Has the head judged together with the body's length, so a large upload can be turned away on
    // its token alone.
    m_core->http->setHeadCheck(
        [this](const HttpRequest &head, qint64 length) { return checkHead(head, length, false); });
    connect(m_core->http, &HttpServer::webSocketConnected, this, [this](QWebSocket *ws) { onWebSocket(ws, false); });
    // The port of the last run when none is given and it is free, so addresses handed out
    // before (an environment file, links in messages) still reach this service.
    const quint16 rememberedHttp = m_core->options.port == 0 ? rememberedPort("port") : 0;
    // Three cases: a port given in the options leaves rememberedHttp at 0 and only that port is
    // tried; port 0 with a remembered one tries that first; if it is taken, the next line listens
    // on port 0 and the system picks a free one.
    const bool reusedHttp = rememberedHttp != 0 && m_core->http->listen(m_core->options.host, rememberedHttp);
    if (!reusedHttp && !m_core->http->listen(m_core->options.host, m_core->options.port)) {
        *error = QStringLiteral("cannot listen on port %1").arg(m_core->options.port);
        return false;
    }
    // Stored only once listening has worked, and taken from the core, because options.port may be
    // 0 and would say nothing to the next run.
    rememberPort("port", m_core->port());
    m_core->log(QStringLiteral("central service listening on %1").arg(m_core->baseUrl()));
    if (m_core->options.selfHosted) {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(m_core->accounts->tls().certificate);
        conf.setPrivateKey(m_core->accounts->tls().key);
        // Clients are not asked for a certificate of their own; they identify themselves by token.
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_core->https = new HttpServer([this](const HttpRequest &r) { return handle(r, true); }, limit,
                                       m_core->options.connections, this);
        m_core->https->setHeadCheck(
            [this](const HttpRequest &head, qint64 length) { return checkHead(head, length, true); });
        connect(m_core->https, &HttpServer::webSocketConnected, this,
                [this](QWebSocket *ws) { onWebSocket(ws, true); });
        // The port of the last run when none is given and it is free, so pins of host and port hold.
        const quint16 remembered = m_core->options.tlsPort == 0 ? rememberedPort("tls_port") : 0;
        // The same steps as for the plain port, under a key of its own. If this listener fails,
        // start() fails too, although the plain one is already listening.
        const bool reused = remembered != 0 && m_core->https->listen(m_core->options.host, remembered, conf);
        if (!reused && !m_core->https->listen(m_core->options.host, m_core->options.tlsPort, conf)) {
            *error = QStringLiteral("cannot listen on TLS port %1").arg(m_core->options.tlsPort);
            return false;
        }
        rememberPort("tls_port", m_core->tlsPort());
        m_core->log(QStringLiteral("self-hosted server listening on %1 (certificate SHA-256 %2)")
                        .arg(m_core->tlsBaseUrl(),
                             QString::fromLatin1(
                                 m_core->accounts->tls().certificate.digest(QCryptographicHash::Sha256).toHex(':'))));
    }
    return true;
}

// The reference points into the core and must not be kept longer than this service.
MediaAuthority &LocalService::mediaAuthority()
{
    return *m_core->mediaAuthority;
}

// Peers go first, then the listeners, then the database that the handlers of both read. It also
// has to work after a start() that failed halfway, hence the null checks.
void LocalService::stop()
{
    for (Peer *p : std::as_const(m_core->peers)) {
        if (p->ws) {
            // Must come before abort(): otherwise the disconnected slot from onWebSocket() could
            // run in the middle of this loop, change the list being walked and delete the same
            // peer a second time.
            p->ws->disconnect(this);
            p->ws->abort();
            p->ws->deleteLater();
        }
        delete p;
    }
    m_core->peers.clear();
    if (m_core->http)
        m_core->http->close();
    if (m_core->https)
        m_core->https->close();
    // Deleting a null pointer does nothing, so a listener that was not made needs no test here.
    // Both pointers are cleared next, so that openConnections() and a second stop() don't touch
    // freed memory.
    delete m_core->http;
    delete m_core->https;
    m_core->http = m_core->https = nullptr;
    m_core->db.reset();
}

// 0 stands for "none remembered", which start() treats the same as having no earlier port to try.
quint16 LocalService::rememberedPort(const char *key) const
{
    const auto row =
        m_core->db->one(QStringLiteral("SELECT value FROM meta WHERE key = ?"), {QString::fromLatin1(key)});
    return row ? quint16(row->value(QStringLiteral("value")).toUInt()) : 0;
}

void LocalService::rememberPort(const char *key, quint16 port)
{
    m_core->db->exec(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"),
                     {QString::fromLatin1(key), int(port)});
}

// Counts the plain listener alone, not the TLS one, and gives 0 before start() and after stop().
int LocalService::openConnections() const
{
    return m_core->http ? m_core->http->openConnections() : 0;
}

// Like openConnections(), this asks the plain listener only.
qint64 LocalService::queuedAnswerBytes() const
{
    return m_core->http ? m_core->http->queuedBytes() : 0;
}

// Sockets that have connected but not yet signed in are in the list too and are left out of the
// count.
int LocalService::connectedSockets() const
{
    int n = 0;
    for (const Peer *p : m_core->peers)
        n += p->authenticated ? 1 : 0;
    return n;
}

// ---- websockets ---------------------------------------------------------------------------------

void LocalService::onWebSocket(QWebSocket *ws, bool tls)
{
    // Makes the service the owner, so a socket that is still open goes with it at the latest.
    ws->setParent(this);
    // Kept encoded while the path is taken apart, so an escaped slash inside a community id is not
    // mistaken for a separator; the id alone is decoded below.
    const QString path = ws->requestUrl().path(QUrl::FullyEncoded);
    QString scope;
    if (tls && path == QLatin1String("/ws")) {
        // The TLS listener serves this one scope. Without a self-hosted id the scope stays empty
        // and the socket is closed below.
        scope = m_core->selfHostedId;
    } else if (!tls && path == QLatin1String("/ws")) {
        scope = QStringLiteral("core");
    } else if (!tls && path.startsWith(QLatin1String("/c/")) && path.endsWith(QLatin1String("/ws"))) {
        // Six characters are the "/c/" in front and the "/ws" behind: "/c/abc/ws" has nine, so
        // three are taken from position 3, giving "abc".
        const QString id = QUrl::fromPercentEncoding(path.mid(3, path.size() - 6).toLatin1());
        // An unknown or off-grid community leaves the scope empty, so the client gets the same
        // answer as for a wrong path.
        if (m_core->db->one(QStringLiteral("SELECT 1 FROM communities WHERE id = ? AND offgrid = 0"), {id}))
            scope = id;
    }
    if (scope.isEmpty()) {
        ws->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown socket path"));
        ws->deleteLater();
        return;
    }
    // The realm follows from the scope and decides which tokens onSocketFrame() accepts. The peer
    // starts without a user and not authenticated.
    auto *peer = new Peer{ws, scope, scope == m_core->selfHostedId ? kSelfHosted : kCentral, QString(), false};
    m_core->peers.append(peer);
    connect(ws, &QWebSocket::textMessageReceived, this, [this, peer](const QString &text) {
        // Nothing a client sends may escape this slot: a frame the handlers refuse is answered.
        try {
            onSocketFrame(peer, text);
        } catch (const Refusal &r) {
            // Handling the frame may have ended the connection and deleted the peer. contains()
            // compares the pointer without following it, so it has to come before any use of the
            // peer.
            if (m_core->peers.contains(peer))
                sendFrameError(peer, r.code);
        } catch (const std::exception &e) {
            // Only the first 200 characters are logged, as the text of a parsing error can be
            // long.
            m_core->log(QStringLiteral("socket frame refused: %1").arg(QString::fromUtf8(e.what()).left(200)));
            if (m_core->peers.contains(peer))
                sendFrameError(peer, "INVALID_FRAME");
        }
    });
    connect(ws, &QWebSocket::disconnected, this, [this, peer] {
        // Taken off the list first, so that whatever walks the peers from here on no longer meets
        // one that is about to be deleted.
        m_core->peers.removeOne(peer);
        // The central socket is the account's presence: its end tells the account's communities.
        if (peer->authenticated && peer->scope == QLatin1String("core"))
            m_core->presenceChanged(peer->userId);
        // Needs the peer as it was, so it has to run before the delete below.
        m_core->community->dropVoiceSeats(peer);
        if (peer->ws)
            peer->ws->deleteLater();
        delete peer;
    });
    // The socket is the timer's context: if it is destroyed earlier, the call is dropped and ws is
    // not left dangling. The peer is looked up in the list instead of being captured, since it may
    // be gone by then.
    QTimer::singleShot(kAuthFrameTimeoutMs, ws, [this, ws] {
        for (const Peer *p : std::as_const(m_core->peers))
            if (p->ws == ws && !p->authenticated)
                ws->close(QWebSocketProtocol::CloseCode(4001), QStringLiteral("authentication required"));
    });
}

// Reports the error and leaves the connection open; closing is up to the caller.
void LocalService::sendFrameError(Peer *peer, const QByteArray &code)
{
    if (peer->ws)
        peer->ws->sendTextMessage(QString::fromStdString(Json{{"type", "error"}, {"code", code.toStdString()}}.dump()));
}

// std::nullopt lets the request go on, a response ends it before the body is taken in. A length of
// exactly 1 MiB still passes without a token; its handler has to do its own checks.
std::optional<HttpResponse> LocalService::checkHead(const HttpRequest &head, qint64 length, bool tls)
{
    // A body larger than any JSON one is an upload, and every upload needs an account: its token
    // is checked on the head, so nobody without one makes the service hold a large body.
    constexpr qint64 kSignedInAbove = 1024 * 1024;
    if (length <= kSignedInAbove)
        return std::nullopt;
    const QByteArray authorization = head.header("authorization");
    // The answer when the header is missing or is no Bearer one; userForToken() gets the address
    // and can put a more exact reason in its place.
    QByteArray code = "UNAUTHORIZED";
    try {
        // "Bearer " has seven characters, so "Bearer abc" yields "abc". The realm keeps a central
        // token from being taken on the TLS listener and the other way round.
        if (authorization.startsWith("Bearer ") &&
            m_core->accounts->userForToken(QString::fromLatin1(authorization.mid(7).trimmed()),
                                           tls ? kSelfHosted : kCentral, &code))
            return std::nullopt;
    } catch (const std::exception &) {
        // A look-up that throws counts as a refusal and doesn't let the upload through. The code
        // is set again because it may have been changed before the throw.
        code = "UNAUTHORIZED";
    }
    // The token's own refusal (an expired one is refreshed by the client and sent again).
    if (code == "ACCOUNT_BANNED")
        return errorResponse(403, code, QStringLiteral("This account is banned"));
    return errorResponse(
        401, code, code == "TOKEN_EXPIRED" ? QStringLiteral("Token expired") : QStringLiteral("Sign-in required"));
}

// True means the frame may be handled. False means it was dropped, which counts against the socket
// and may close it.
bool LocalService::admitTyping(Peer *peer, const Json &frame)
{
    // One typing frame of an account per channel or conversation every two seconds, a few a second
    // in all, whatever sockets they come through; the rest is dropped here, before any look-up,
    // and a socket that keeps sending them is closed.
    constexpr qint64 kEachMs = 2000;
    constexpr int kAllPerWindow = 5;
    constexpr qint64 kAllWindowMs = 1000;
    // Read once, so both limits judge the frame by the same moment.
    const qint64 now = m_core->nowMs();
    // The account, not the socket, starts the key, so a second socket of the same scope gains
    // nothing. A frame of u1 about channel c9 on the central socket gives "u1|core|c9|", one about
    // conversation d4 gives "u1|core||d4".
    const QString about = peer->userId + QLatin1Char('|') + peer->scope + QLatin1Char('|') +
                          textOf(memberOf(frame, "channel_id")) + QLatin1Char('|') +
                          textOf(memberOf(frame, "conversation_id"));
    // take() returns 0 when the frame is within the limit. The limit per channel is asked first,
    // so repeats for one channel stop there and don't use up the account's five per second for the
    // others.
    if (m_typingEach.take(about, 1, kEachMs, now) == 0 &&
        m_typingAll.take(peer->userId, kAllPerWindow, kAllWindowMs, now) == 0)
        return true;
    countDropped(peer);
    return false;
}

bool LocalService::admitVoice(Peer *peer)
{
    // The program sends a join, a ping every few seconds and a state update per switch (push to
    // talk two a press): ten a second is more than a hand manages.
    constexpr int kVoicePerWindow = 10;
    constexpr qint64 kVoiceWindowMs = 1000;
    // The scope is part of the key, so all sockets of an account on one community share ten frames
    // a second, while another community has its own ten.
    if (m_voiceFrames.take(peer->userId + QLatin1Char('|') + peer->scope, kVoicePerWindow, kVoiceWindowMs,
                           m_core->nowMs()) == 0)
        return true;
    countDropped(peer);
    return false;
}

// Called for each frame that a rate limit drops. The limits belong to the account, but this count
// belongs to the peer, so only the socket that keeps sending is closed and not the account's
// others.
void LocalService::countDropped(Peer *peer)
{
    constexpr int kDropsBeforeClose = 100;
    constexpr qint64 kDropWindowMs = 10 * 1000;
    // The key is empty because each peer has its own counter and there is nothing to tell apart
    // within it.
    if (peer->dropped.take(QString(), kDropsBeforeClose, kDropWindowMs, m_core->nowMs()) != 0 && peer->ws)
        peer->ws->close(QWebSocketProtocol::CloseCode(4008), QStringLiteral("too many frames"));
}

// A socket has two states. Until it has signed in, its first frame decides: a valid "auth" admits
// it, anything else closes it. After that, frames are limited and passed to the areas.
void LocalService::onSocketFrame(Peer *peer, const QString &text)
{
    JsonError error = JsonError::None;
    const std::optional<Json> parsed = readJson(text.toUtf8(), kFrameLimits, &error);
    // The code below reads "type" only where this is true: get_ref() throws if the value is no
    // string, and a key can't be looked up in a frame that is no object.
    const bool typed = parsed && parsed->is_object() && parsed->contains("type") && (*parsed)["type"].is_string();
    // A frame within the limits is offered to the messaging area, then to the direct messages, and
    // last, on a community's socket only, to the community area. The first that returns true ends
    // the chain.
    if (peer->authenticated) {
        if (peer->ws && peer->ws->state() != QAbstractSocket::ConnectedState)
            return; // closed for flooding: what it sent meanwhile is not heard
        if (typed && (*parsed)["type"] == "typing" && !admitTyping(peer, *parsed))
            return;
        // rfind() with position 0 can match only at the very start, so this is a test for the
        // prefix "voice_".
        if (typed && (*parsed)["type"].get_ref<const std::string &>().rfind("voice_", 0) == 0 && !admitVoice(peer))
            return;
        // A frame that is no object with a text "type" is answered with an error and otherwise ignored.
        if (!typed)
            sendFrameError(peer, error == JsonError::TooDeep || error == JsonError::TooWide ? "FRAME_TOO_COMPLEX"
                                                                                            : "INVALID_FRAME");
        else if (!m_core->messages->onMessagingFrame(peer, *parsed) && !m_core->dm->onDmFrame(peer, *parsed) &&
                 peer->scope != QLatin1String("core"))
            m_core->community->readStateFrame(peer, *parsed);
        return;
    }
    // An unreadable or untyped first frame becomes an empty one, fails the test for "auth" and
    // ends as INVALID_TOKEN below, without a case of its own.
    const Json frame = typed ? *parsed : Json();
    QByteArray code = "INVALID_TOKEN";
    std::optional<QVariantMap> user;
    if (typed && frame["type"] == "auth" && frame.contains("token") && frame["token"].is_string())
        user = m_core->accounts->userForToken(q(frame["token"].get<std::string>()), peer->realm, &code);
    // A good token is not enough for a community's socket, including the self-hosted one: the
    // account must be a member as well. Otherwise the user is cleared, so the one refusal below
    // covers both cases.
    if (user && peer->scope != QLatin1String("core") &&
        !m_core->community->isMember(peer->scope, user->value(QStringLiteral("id")).toString())) {
        user.reset();
        code = "NOT_A_MEMBER";
    }
    // There is no second try on the same socket. The close code lets the client tell the cases
    // apart: 4003 for an account that is no member, 4001 for a token that was not accepted.
    if (!user) {
        peer->ws->sendTextMessage(QString::fromStdString(Json{{"type", "error"}, {"code", code.toStdString()}}.dump()));
        peer->ws->close(QWebSocketProtocol::CloseCode(code == "NOT_A_MEMBER" ? 4003 : 4001), QString::fromLatin1(code));
        return;
    }
    // Set before anything below runs, as the count of sockets, the "ready" frame and the presence
    // call all use this id.
    peer->userId = user->value(QStringLiteral("id")).toString();
    peer->authenticated = true;
    // An account keeps a few sockets of one scope; a new one closes its oldest.
    QList<Peer *> same;
    // The list is in order of connection, so the oldest comes first. The peers are gathered before
    // any is closed, because the disconnected slot changes m_core->peers.
    for (Peer *p : std::as_const(m_core->peers))
        if (p != peer && p->authenticated && p->userId == peer->userId && p->scope == peer->scope && p->ws)
            same.append(p);
    // With five others, i = 0 meets 0 + 5 <= 5 and the oldest is closed, then 1 + 5 <= 5 fails:
    // four stay and the new one makes five. With four others nothing is closed.
    for (qsizetype i = 0; i + kSocketsPerAccount <= same.size(); ++i)
        same[i]->ws->close(QWebSocketProtocol::CloseCode(4008), QStringLiteral("too many sockets"));
    peer->ws->sendTextMessage(QString::fromStdString(Json{{"type", "ready"}, {"user_id", s(peer->userId)}}.dump()));
    // The counterpart of the call in the disconnected slot: only central sockets count as
    // presence, so a community's socket changes nothing here.
    if (peer->scope == QLatin1String("core"))
        m_core->presenceChanged(peer->userId);
}

// ---- demo data ----------------------------------------------------------------------------------

QStringList LocalService::seedDemo()
{
    // The lines are meant for whoever started the service. They are returned, not logged, because
    // they can contain passwords.
    QStringList lines;
    // The marker row makes the seeding happen once per database. A later call can only point to
    // the file, as the table holds hashes from which the passwords can't be had back.
    if (m_core->db->one(QStringLiteral("SELECT 1 FROM meta WHERE key = 'demo_seeded'"))) {
        lines << QStringLiteral("demo data was seeded before");
        if (!m_core->options.memory)
            lines << QStringLiteral("sign-in details: %1")
                         .arg(QDir(m_core->options.dataDir).filePath(QStringLiteral("demo-accounts.txt")));
        return lines;
    }
    // Accounts, community, messages and the marker written at the end are committed together, so
    // the marker does not stand without the data it speaks of.
    m_core->db->transaction();
    struct Account
    {
        QString email, username, password, id;
    };
    // The passwords are random for each seeding. In plain text they exist only in this list and in
    // the details built from it; the table gets the hash.
    QList<Account> accounts = {
        {QStringLiteral("ada@demo.localhost"), QStringLiteral("ada"), crypto::randomToken(9), newId()},
        {QStringLiteral("grace@demo.localhost"), QStringLiteral("grace"), crypto::randomToken(9), newId()}};
    for (const Account &a : accounts)
        m_core->db->exec(
            QStringLiteral("INSERT INTO users (id, realm, email, username, password_hash, email_verified, created_at)"
                           " VALUES (?, ?, ?, ?, ?, 1, ?)"),
            {a.id, kCentral, a.email, a.username, crypto::hashPassword(a.password), iso(m_core->nowMs())});
    // The first account is passed in as the new community is made; only the second has to be added
    // as a member.
    const QString community =
        m_core->community->createCommunity(QStringLiteral("Demo community"), accounts[0].id, true, false);
    m_core->community->addMember(community, accounts[1].id);
    for (const Account &a : accounts)
        m_core->community->addToServerList(a.id, community);
    // Has to run before the other channels are made: the query names only the community, so with
    // several channels it might return a different one. It relies on createCommunity() having made
    // a channel, as the row is used without a test.
    const QString general =
        m_core->db->one(QStringLiteral("SELECT id FROM channels WHERE community_id = ?"), {community})
            ->value(QStringLiteral("id"))
            .toString();
    const QString random =
        m_core->community->createChannel(community, QStringLiteral("random"), QStringLiteral("text"));
    m_core->community->createChannel(community, QStringLiteral("Voice"), QStringLiteral("voice"));
    m_core->community->createChannel(community, QStringLiteral("Lounge"), QStringLiteral("voice"));
    m_core->community->postMessage(general, accounts[0].id, QStringLiteral("Welcome to the demo community!"));
    m_core->community->postMessage(general, accounts[1].id, QStringLiteral("Hello, everyone."));
    m_core->community->postMessage(general, accounts[0].id,
                                   QStringLiteral("Try sending a message from the other account."));
    m_core->community->postMessage(random, accounts[1].id, QStringLiteral("Anything goes in here."));
    const QString invite = m_core->community->createInvite(community, accounts[0].id, std::nullopt, std::nullopt);
    m_core->people->seedDemoPeople(accounts[0].id, accounts[1].id);
    m_core->db->exec(QStringLiteral("INSERT INTO meta (key, value) VALUES ('demo_seeded', ?)"), {iso(m_core->nowMs())});
    m_core->db->commit();

    QString details;
    for (const Account &a : accounts)
        details += QStringLiteral("%1  password %2\n").arg(a.email, a.password);
    details += QStringLiteral("invite code %1\n").arg(invite);
    lines << QStringLiteral("demo accounts: %1 and %2 (members of \"Demo community\"), invite code %3")
                 .arg(accounts[0].email, accounts[1].email, invite);
    if (m_core->options.memory) {
        // No file is written in this mode, so the passwords have to go into the returned lines or
        // nobody could sign in.
        lines << details.trimmed().split(QLatin1Char('\n'));
    } else {
        QFile file(QDir(m_core->options.dataDir).filePath(QStringLiteral("demo-accounts.txt")));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            // The access is narrowed to the owner while the file is still empty, before the
            // passwords are written into it.
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            file.write(details.toUtf8());
        }
        lines << QStringLiteral("their passwords are in %1").arg(file.fileName());
    }
    return lines;
}

// ---- what the areas answer --------------------------------------------------------------------

quint16 LocalService::port() const
{
    return m_core->port();
}
quint16 LocalService::tlsPort() const
{
    return m_core->tlsPort();
}
QString LocalService::baseUrl() const
{
    return m_core->baseUrl();
}
QString LocalService::tlsBaseUrl() const
{
    return m_core->tlsBaseUrl();
}
QString LocalService::communityUrl(const QString &communityId) const
{
    return m_core->communityUrl(communityId);
}
// Calls a static function of Core and reads nothing of this service's state.
QString LocalService::storedMediaRef(const QString &value)
{
    return Core::storedMediaRef(value);
}
Json LocalService::mediaUrl(const QVariant &stored) const
{
    return m_core->mediaUrl(stored);
}
QString LocalService::certificatePath() const
{
    return m_core->accounts->certificatePath();
}
QString LocalService::keyPath() const
{
    return m_core->accounts->keyPath();
}
QStringList LocalService::selfHostedStartLines()
{
    return m_core->accounts->selfHostedStartLines();
}
std::optional<QString> LocalService::resetSelfHostedPassword(const QString &username)
{
    return m_core->accounts->resetSelfHostedPassword(username);
}
bool LocalService::banAccount(const QString &email, const QString &reason, const QString &contactEmail)
{
    return m_core->accounts->banAccount(email, reason, contactEmail);
}
bool LocalService::unbanAccount(const QString &email)
{
    return m_core->accounts->unbanAccount(email);
}
bool LocalService::banNetwork(const QString &network)
{
    return m_core->accounts->banNetwork(network);
}
bool LocalService::unbanNetwork(const QString &network)
{
    return m_core->accounts->unbanNetwork(network);
}
void LocalService::setGuestLimit(int perHour)
{
    m_core->accounts->setGuestLimit(perHour);
}
int LocalService::guestLimit()
{
    return m_core->accounts->guestLimit();
}
QStringList LocalService::identityProviderEnv()
{
    return m_core->accounts->identityProviderEnv();
}
void LocalService::suspendHostedServer(const QString &communityId, std::optional<qint64> deleteAfterMs)
{
    m_core->central->suspendHostedServer(communityId, deleteAfterMs);
}
void LocalService::setHostedStatus(const QString &communityId, const Json &status)
{
    m_core->central->setHostedStatus(communityId, status);
}

int LocalService::sparksCheckouts() const
{
    return m_core->central->sparksCheckouts();
}

void LocalService::makeServerUnreachable(const QString &communityId)
{
    m_core->central->makeServerUnreachable(communityId);
}
QString LocalService::startJoinableActivity(const QString &userId, const QString &activityName, const QString &platform,
                                            const Json &params)
{
    return m_core->central->startJoinableActivity(userId, activityName, platform, params);
}
QString LocalService::addModerationNotice(const QString &userId, const Json &notice)
{
    return m_core->central->addModerationNotice(userId, notice);
}
// Reads the table directly, oldest report first; the rowid settles the order of reports with the
// same time. The list is empty if nothing matches.
QList<Json> LocalService::storedReports(const QString &targetType, const QString &targetId) const
{
    QList<Json> out;
    const QList<QVariantMap> rows =
        m_core->db->all(QStringLiteral("SELECT reporter_id, target_type, target_id, reason FROM reports"
                                       " WHERE target_type = ? AND target_id = ? ORDER BY created_at, rowid"),
                        {targetType, targetId});
    for (const QVariantMap &row : rows)
        out.append(Json{{"reporter_id", row.value(QStringLiteral("reporter_id")).toString().toStdString()},
                        {"target_type", row.value(QStringLiteral("target_type")).toString().toStdString()},
                        {"target_id", row.value(QStringLiteral("target_id")).toString().toStdString()},
                        {"reason", row.value(QStringLiteral("reason")).toString().toStdString()}});
    return out;
}
void LocalService::setBotLimit(int limit)
{
    m_core->central->setBotLimit(limit);
}

void LocalService::setMemberLimit(int limit)
{
    m_core->central->setMemberLimit(limit);
}
void LocalService::banFromPublicListing(const QString &communityId, const QString &reason)
{
    m_core->central->banFromPublicListing(communityId, reason);
}
bool LocalService::makeStaff(const QString &email)
{
    return m_core->central->makeStaff(email);
}
void LocalService::setListingPerks(const QString &communityId, bool official, bool brazled,
                                   std::optional<qint64> memberCap)
{
    m_core->central->setListingPerks(communityId, official, brazled, memberCap);
}
bool LocalService::completeCheckout(const QString &url)
{
    return m_core->central->completeSparksCheckout(url);
}

void LocalService::grantSparks(const QString &userId, qint64 amount, const QString &note)
{
    m_core->central->grantSparks(userId, amount, note);
}

qint64 LocalService::sparksBalance(const QString &userId) const
{
    return m_core->central->sparksBalance(userId);
}

void LocalService::resendToUser(const QString &userId, const Json &frame)
{
    m_core->sendToUser(userId, frame);
}

bool LocalService::grantReward(const QString &userId, const QString &itemId, const QString &source)
{
    return m_core->central->grantReward(userId, itemId, source);
}

void LocalService::blockShop(const QString &userId, bool blocked)
{
    m_core->central->blockShop(userId, blocked);
}

void LocalService::endQuorinWorldRound()
{
    m_core->central->endQuorinWorldRound();
}

void LocalService::setClanTreasury(const QString &communityId, qint64 walletBalance, const QStringList &unlockedStyles)
{
    m_core->central->setClanTreasury(communityId, walletBalance, unlockedStyles);
}
void LocalService::timeOutMember(const QString &communityId, const QString &userId, qint64 untilMs,
                                 const QString &reason)
{
    m_core->messages->timeOutMember(communityId, userId, untilMs, reason);
}
int LocalService::seedMessages(const QString &channelId, const QStringList &authorIds, int count)
{
    return m_core->messages->seedMessages(channelId, authorIds, count);
}
QString LocalService::addScriptedBot(const QString &communityId, const QString &username)
{
    return m_core->community->addScriptedBot(communityId, username);
}
void LocalService::setEmojiStorageAvailable(bool available)
{
    m_core->media->setEmojiStorageAvailable(available);
}
void LocalService::setEmojiLimit(int limit)
{
    m_core->media->setEmojiLimit(limit);
}
void LocalService::setStickerStorageAvailable(bool available)
{
    m_core->media->setStickerStorageAvailable(available);
}
void LocalService::givePetEgg(const QString &communityId)
{
    m_core->pets->givePetEgg(communityId);
}
void LocalService::setEggDays(const QString &communityId, qint64 days)
{
    m_core->pets->setEggDays(communityId, days);
}
bool LocalService::hatchPet(const QString &communityId, const QString &coat)
{
    return m_core->pets->hatchPet(communityId, coat);
}
void LocalService::setPetFood(const QString &communityId, qint64 food)
{
    m_core->pets->setPetFood(communityId, food);
}
void LocalService::setPetPlace(const QString &communityId, const QString &kind, const QString &channelId)
{
    m_core->pets->setPetPlace(communityId, kind, channelId);
}
// Replaces the balance instead of adding to it. A negative value is stored as 0, so -5 gives 0; an
// unknown user matches no row and nothing is reported.
void LocalService::setSparks(const QString &userId, qint64 balance)
{
    m_core->db->exec(QStringLiteral("UPDATE users SET sparks_balance = ? WHERE id = ?"),
                     {std::max<qint64>(0, balance), userId});
}
// Works like setSparks(), on the community's clan_wallet: the value is replaced and kept from
// going below 0.
void LocalService::setServerWallet(const QString &communityId, qint64 balance)
{
    m_core->db->exec(QStringLiteral("UPDATE communities SET clan_wallet = ? WHERE id = ?"),
                     {std::max<qint64>(0, balance), communityId});
}
void LocalService::setPetVisitsOpen(const QString &communityId, bool open)
{
    m_core->pets->setPetVisitsOpen(communityId, open);
}
void LocalService::endPetVisits(const QString &communityId)
{
    m_core->pets->endPetVisits(communityId);
}
bool LocalService::closeNameVote(const QString &communityId)
{
    return m_core->pets->closeNameVote(communityId);
}
void LocalService::closePetRather(const QString &messageId)
{
    m_core->pets->closeRather(messageId);
}
std::optional<qint64> LocalService::petGuessAnswer(const QString &channelId) const
{
    return m_core->pets->guessAnswer(channelId);
}
void LocalService::setUploadQuota(qint64 perAccountBytes, qint64 perGuestNetworkBytes)
{
    m_core->media->setUploadQuota(perAccountBytes, perGuestNetworkBytes);
}
void LocalService::setEncryptionAvailable(bool available)
{
    m_core->keys->setEncryptionAvailable(available);
}
int LocalService::seedAuditEntries(const QString &communityId, const QString &actorId, int count)
{
    return m_core->community->seedAuditEntries(communityId, actorId, count);
}
// Returns how many conversations were made: 0 if the user is unknown or the count is not positive.
int LocalService::seedConversations(const QString &userId, int count)
{
    return m_core->dm->seedConversations(userId, count);
}
QSslCertificate LocalService::certificate() const
{
    return m_core->accounts->certificate();
}
// The same id is the scope of the sockets that come in over the TLS listener.
QString LocalService::selfHostedId() const
{
    return m_core->selfHostedId;
}
QString LocalService::claimToken() const
{
    return m_core->accounts->claimToken();
}
QStringList LocalService::outbox() const
{
    return m_core->accounts->outbox();
}
// Empty in memory mode even if a folder was named in the options, so a caller doesn't look for
// files that were not written.
QString LocalService::dataDir() const
{
    return m_core->options.memory ? QString() : m_core->options.dataDir;
}

} // namespace localsvc
