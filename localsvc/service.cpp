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

namespace localsvc {
namespace {
constexpr int kAuthFrameTimeoutMs = 10000; // a socket must authenticate within this
// What a socket frame may hold (the socket refuses messages past 64 KiB before they get here).
constexpr JsonLimits kFrameLimits{64 * 1024, 64, 1000, 10000};
} // namespace

// ---- life ----------------------------------------------------------------------------------

LocalService::LocalService(Options options, QObject *parent) : QObject(parent), m_options(std::move(options)) {}

LocalService::~LocalService()
{
    stop();
}

qint64 LocalService::nowMs() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentMSecsSinceEpoch();
}

void LocalService::log(const QString &line) const
{
    if (!m_options.quiet) {
        std::fprintf(stderr, "[localsvc] %s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
    }
}

bool LocalService::start(QString *error)
{
    QString path;
    if (!m_options.memory) {
        QDir dir(m_options.dataDir);
        if (!dir.mkpath(QStringLiteral("."))) {
            *error = QStringLiteral("cannot create the data folder %1").arg(m_options.dataDir);
            return false;
        }
        // The folder holds the signing key and the certificate's private key.
        QFile::setPermissions(dir.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        path = dir.filePath(QStringLiteral("localsvc.sqlite"));
    }
    m_db = std::make_unique<Database>(path);
    if (!m_db->open(error))
        return false;
    if (!loadSecrets(error) || !seedCatalogue(error))
        return false;

    const auto limit = [this](const QByteArray &method, const QByteArray &p) { return bodyLimit(method, p); };
    m_http =
        new HttpServer([this](const HttpRequest &r) { return handle(r, false); }, limit, m_options.connections, this);
    connect(m_http, &HttpServer::webSocketConnected, this, [this](QWebSocket *ws) { onWebSocket(ws, false); });
    // The port of the last run when none is given and it is free, so addresses handed out
    // before (an environment file, links in messages) still reach this service.
    const quint16 rememberedHttp = m_options.port == 0 ? rememberedPort("port") : 0;
    const bool reusedHttp = rememberedHttp != 0 && m_http->listen(m_options.host, rememberedHttp);
    if (!reusedHttp && !m_http->listen(m_options.host, m_options.port)) {
        *error = QStringLiteral("cannot listen on port %1").arg(m_options.port);
        return false;
    }
    rememberPort("port", port());
    log(QStringLiteral("central service listening on %1").arg(baseUrl()));
    if (m_options.selfHosted) {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(m_tls.certificate);
        conf.setPrivateKey(m_tls.key);
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_https = new HttpServer([this](const HttpRequest &r) { return handle(r, true); }, limit, m_options.connections,
                                 this);
        connect(m_https, &HttpServer::webSocketConnected, this, [this](QWebSocket *ws) { onWebSocket(ws, true); });
        // The port of the last run when none is given and it is free, so pins of host and port hold.
        const quint16 remembered = m_options.tlsPort == 0 ? rememberedPort("tls_port") : 0;
        const bool reused = remembered != 0 && m_https->listen(m_options.host, remembered, conf);
        if (!reused && !m_https->listen(m_options.host, m_options.tlsPort, conf)) {
            *error = QStringLiteral("cannot listen on TLS port %1").arg(m_options.tlsPort);
            return false;
        }
        rememberPort("tls_port", tlsPort());
        log(QStringLiteral("self-hosted server listening on %1 (certificate SHA-256 %2)")
                .arg(tlsBaseUrl(),
                     QString::fromLatin1(m_tls.certificate.digest(QCryptographicHash::Sha256).toHex(':'))));
    }
    return true;
}

void LocalService::stop()
{
    for (Peer *p : std::as_const(m_peers)) {
        if (p->ws) {
            p->ws->disconnect(this);
            p->ws->abort();
            p->ws->deleteLater();
        }
        delete p;
    }
    m_peers.clear();
    if (m_http)
        m_http->close();
    if (m_https)
        m_https->close();
    delete m_http;
    delete m_https;
    m_http = m_https = nullptr;
    m_db.reset();
}

bool LocalService::loadSecrets(QString *error)
{
    try {
        // The token signing key, made at first start and kept.
        if (const auto row =
                m_db->one(QStringLiteral("SELECT value FROM meta WHERE key = ?"), {QStringLiteral("jwt_key")})) {
            m_jwtKey = row->value(QStringLiteral("value")).toByteArray();
        } else {
            m_jwtKey = crypto::randomBytes(32);
            m_db->exec(QStringLiteral("INSERT INTO meta (key, value) VALUES (?, ?)"),
                       {QStringLiteral("jwt_key"), m_jwtKey});
        }
        // The self-hosted server: its certificate, its community and the owner's claim token.
        if (m_options.selfHosted && !loadCertificate(error))
            return false;
        if (const auto row =
                m_db->one(QStringLiteral("SELECT value FROM meta WHERE key = ?"), {QStringLiteral("self_hosted_id")})) {
            m_selfHostedId = row->value(QStringLiteral("value")).toString();
        } else {
            m_selfHostedId = createCommunity(QStringLiteral("Local self-hosted server"), QString(), false, true);
            m_db->exec(QStringLiteral("INSERT INTO meta (key, value) VALUES (?, ?)"),
                       {QStringLiteral("self_hosted_id"), m_selfHostedId});
            m_claimToken = crypto::randomToken(18);
            m_db->exec(QStringLiteral("INSERT INTO meta (key, value) VALUES (?, ?)"),
                       {QStringLiteral("claim_hash"), crypto::sha256Hex(m_claimToken)});
            if (!m_options.memory) {
                QFile file(QDir(m_options.dataDir).filePath(QStringLiteral("claim-token.txt")));
                if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
                    file.write(m_claimToken.toUtf8() + '\n');
                }
                log(QStringLiteral("the self-hosted server's owner claim token is in %1").arg(file.fileName()));
            }
        }
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

quint16 LocalService::rememberedPort(const char *key) const
{
    const auto row = m_db->one(QStringLiteral("SELECT value FROM meta WHERE key = ?"), {QString::fromLatin1(key)});
    return row ? quint16(row->value(QStringLiteral("value")).toUInt()) : 0;
}

void LocalService::rememberPort(const char *key, quint16 port)
{
    m_db->exec(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"),
               {QString::fromLatin1(key), int(port)});
}

quint16 LocalService::port() const
{
    return m_http ? m_http->port() : 0;
}
quint16 LocalService::tlsPort() const
{
    return m_https ? m_https->port() : 0;
}
QString LocalService::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}
QString LocalService::storedMediaRef(const QString &value)
{
    const QUrl url(value.trimmed());
    const QString host = url.host().toLower();
    const bool local = host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost");
    if ((url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) && local &&
        url.path().startsWith(QLatin1String("/uploads/")) && !url.hasQuery() && !url.hasFragment())
        return url.path(QUrl::FullyEncoded);
    return value;
}

Json LocalService::mediaUrl(const QVariant &stored) const
{
    if (stored.isNull() || !stored.isValid())
        return Json();
    // Values written before paths were stored still name an old port: they are read the same way.
    const QString ref = storedMediaRef(stored.toString());
    if (ref.startsWith(QLatin1String("/uploads/")))
        return s(baseUrl() + ref);
    return s(ref);
}

QString LocalService::tlsBaseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(tlsPort());
}
QString LocalService::communityUrl(const QString &id) const
{
    if (id == m_selfHostedId)
        return tlsBaseUrl();
    return baseUrl() + QStringLiteral("/c/") + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

int LocalService::openConnections() const
{
    return m_http ? m_http->openConnections() : 0;
}

qint64 LocalService::queuedAnswerBytes() const
{
    return m_http ? m_http->queuedBytes() : 0;
}

int LocalService::connectedSockets() const
{
    int n = 0;
    for (const Peer *p : m_peers)
        n += p->authenticated ? 1 : 0;
    return n;
}

// ---- websockets ---------------------------------------------------------------------------------

void LocalService::onWebSocket(QWebSocket *ws, bool tls)
{
    ws->setParent(this);
    const QString path = ws->requestUrl().path(QUrl::FullyEncoded);
    QString scope;
    if (tls && path == QLatin1String("/ws")) {
        scope = m_selfHostedId;
    } else if (!tls && path == QLatin1String("/ws")) {
        scope = QStringLiteral("core");
    } else if (!tls && path.startsWith(QLatin1String("/c/")) && path.endsWith(QLatin1String("/ws"))) {
        const QString id = QUrl::fromPercentEncoding(path.mid(3, path.size() - 6).toLatin1());
        if (m_db->one(QStringLiteral("SELECT 1 FROM communities WHERE id = ? AND offgrid = 0"), {id}))
            scope = id;
    }
    if (scope.isEmpty()) {
        ws->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown socket path"));
        ws->deleteLater();
        return;
    }
    auto *peer = new Peer{ws, scope, scope == m_selfHostedId ? kSelfHosted : kCentral, QString(), false};
    m_peers.append(peer);
    connect(ws, &QWebSocket::textMessageReceived, this, [this, peer](const QString &text) {
        // Nothing a client sends may escape this slot: a frame the handlers refuse is answered.
        try {
            onSocketFrame(peer, text);
        } catch (const Refusal &r) {
            if (m_peers.contains(peer))
                sendFrameError(peer, r.code);
        } catch (const std::exception &e) {
            log(QStringLiteral("socket frame refused: %1").arg(QString::fromUtf8(e.what()).left(200)));
            if (m_peers.contains(peer))
                sendFrameError(peer, "INVALID_FRAME");
        }
    });
    connect(ws, &QWebSocket::disconnected, this, [this, peer] {
        m_peers.removeOne(peer);
        dropVoiceSeats(peer);
        if (peer->ws)
            peer->ws->deleteLater();
        delete peer;
    });
    QTimer::singleShot(kAuthFrameTimeoutMs, ws, [this, ws] {
        for (const Peer *p : std::as_const(m_peers))
            if (p->ws == ws && !p->authenticated)
                ws->close(QWebSocketProtocol::CloseCode(4001), QStringLiteral("authentication required"));
    });
}

void LocalService::sendFrameError(Peer *peer, const QByteArray &code)
{
    if (peer->ws)
        peer->ws->sendTextMessage(QString::fromStdString(Json{{"type", "error"}, {"code", code.toStdString()}}.dump()));
}

void LocalService::onSocketFrame(Peer *peer, const QString &text)
{
    JsonError error = JsonError::None;
    const std::optional<Json> parsed = readJson(text.toUtf8(), kFrameLimits, &error);
    const bool typed = parsed && parsed->is_object() && parsed->contains("type") && (*parsed)["type"].is_string();
    if (peer->authenticated) {
        // A frame that is no object with a text "type" is answered with an error and otherwise ignored.
        if (!typed)
            sendFrameError(peer, error == JsonError::TooDeep || error == JsonError::TooWide ? "FRAME_TOO_COMPLEX"
                                                                                            : "INVALID_FRAME");
        else if (!onMessagingFrame(peer, *parsed) && !onDmFrame(peer, *parsed) && peer->scope != QLatin1String("core"))
            readStateFrame(peer, *parsed);
        return;
    }
    const Json frame = typed ? *parsed : Json();
    QByteArray code = "INVALID_TOKEN";
    std::optional<QVariantMap> user;
    if (typed && frame["type"] == "auth" && frame.contains("token") && frame["token"].is_string())
        user = userForToken(q(frame["token"].get<std::string>()), peer->realm, &code);
    if (user && peer->scope != QLatin1String("core") &&
        !isMember(peer->scope, user->value(QStringLiteral("id")).toString())) {
        user.reset();
        code = "NOT_A_MEMBER";
    }
    if (!user) {
        peer->ws->sendTextMessage(QString::fromStdString(Json{{"type", "error"}, {"code", code.toStdString()}}.dump()));
        peer->ws->close(QWebSocketProtocol::CloseCode(code == "NOT_A_MEMBER" ? 4003 : 4001), QString::fromLatin1(code));
        return;
    }
    peer->userId = user->value(QStringLiteral("id")).toString();
    peer->authenticated = true;
    peer->ws->sendTextMessage(QString::fromStdString(Json{{"type", "ready"}, {"user_id", s(peer->userId)}}.dump()));
}

void LocalService::broadcast(const QString &scope, const Json &frame)
{
    relay(scope, frame, QString());
}

// ---- demo data ----------------------------------------------------------------------------------

QStringList LocalService::seedDemo()
{
    QStringList lines;
    if (m_db->one(QStringLiteral("SELECT 1 FROM meta WHERE key = 'demo_seeded'"))) {
        lines << QStringLiteral("demo data was seeded before");
        if (!m_options.memory)
            lines << QStringLiteral("sign-in details: %1")
                         .arg(QDir(m_options.dataDir).filePath(QStringLiteral("demo-accounts.txt")));
        return lines;
    }
    m_db->transaction();
    struct Account
    {
        QString email, username, password, id;
    };
    QList<Account> accounts = {
        {QStringLiteral("ada@demo.localhost"), QStringLiteral("ada"), crypto::randomToken(9), newId()},
        {QStringLiteral("grace@demo.localhost"), QStringLiteral("grace"), crypto::randomToken(9), newId()}};
    for (const Account &a : accounts)
        m_db->exec(
            QStringLiteral("INSERT INTO users (id, realm, email, username, password_hash, email_verified, created_at)"
                           " VALUES (?, ?, ?, ?, ?, 1, ?)"),
            {a.id, kCentral, a.email, a.username, crypto::hashPassword(a.password), iso(nowMs())});
    const QString community = createCommunity(QStringLiteral("Demo community"), accounts[0].id, true, false);
    addMember(community, accounts[1].id);
    for (const Account &a : accounts)
        addToServerList(a.id, community);
    const QString general = m_db->one(QStringLiteral("SELECT id FROM channels WHERE community_id = ?"), {community})
                                ->value(QStringLiteral("id"))
                                .toString();
    const QString random = createChannel(community, QStringLiteral("random"), QStringLiteral("text"));
    createChannel(community, QStringLiteral("Voice"), QStringLiteral("voice"));
    postMessage(general, accounts[0].id, QStringLiteral("Welcome to the demo community!"));
    postMessage(general, accounts[1].id, QStringLiteral("Hello, everyone."));
    postMessage(general, accounts[0].id, QStringLiteral("Try sending a message from the other account."));
    postMessage(random, accounts[1].id, QStringLiteral("Anything goes in here."));
    const QString invite = createInvite(community, accounts[0].id, std::nullopt, std::nullopt);
    seedDemoPeople(accounts[0].id, accounts[1].id);
    m_db->exec(QStringLiteral("INSERT INTO meta (key, value) VALUES ('demo_seeded', ?)"), {iso(nowMs())});
    m_db->commit();

    QString details;
    for (const Account &a : accounts)
        details += QStringLiteral("%1  password %2\n").arg(a.email, a.password);
    details += QStringLiteral("invite code %1\n").arg(invite);
    lines << QStringLiteral("demo accounts: %1 and %2 (members of \"Demo community\"), invite code %3")
                 .arg(accounts[0].email, accounts[1].email, invite);
    if (m_options.memory) {
        lines << details.trimmed().split(QLatin1Char('\n'));
    } else {
        QFile file(QDir(m_options.dataDir).filePath(QStringLiteral("demo-accounts.txt")));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            file.write(details.toUtf8());
        }
        lines << QStringLiteral("their passwords are in %1").arg(file.fileName());
    }
    return lines;
}

} // namespace localsvc
