#include "service.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>

#include <cstdio>
#include <stdexcept>

#include "access.h"
#include "database.h"
#include "handler_support.h"

namespace localsvc {
namespace {
constexpr qint64 kJsonBodyLimit = 1024 * 1024;        // bytes of a JSON request body
constexpr qint64 kUploadBodyLimit = 10 * 1024 * 1024; // bytes of a multipart image upload
constexpr qint64 kImageLimit = 8 * 1024 * 1024;       // bytes of the image inside it
constexpr qint64 kMailTokenTtlSecs = 24 * 3600;
constexpr qint64 kResendIntervalSecs = 60; // one confirmation mail per account per minute
constexpr int kAuthFrameTimeoutMs = 10000; // a socket must authenticate within this
constexpr int kMaxNameLength = 100;
constexpr int kMinPassword = 8;
constexpr int kMaxPassword = 256;
constexpr int kMaxBatch = 100;
constexpr size_t kMaxSettingBytes = 64 * 1024; // of one setting's value as JSON

HttpResponse htmlResponse(int status, const QString &title, const QString &text)
{
    HttpResponse r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    r.body = ("<!doctype html><meta charset=utf-8><title>" + title.toHtmlEscaped() + "</title><p>" +
              text.toHtmlEscaped() + "</p>")
                 .toUtf8();
    return r;
}

// A path split into decoded segments; refused when a segment is empty, "." or "..", or decodes
// to text holding "/", a control character or invalid UTF-8.
QStringList segmentsOf(const QByteArray &path)
{
    QStringList out;
    const QList<QByteArray> raw = path.mid(1).split('/');
    if (raw.size() == 1 && raw[0].isEmpty())
        return out;
    for (const QByteArray &part : raw) {
        const QByteArray bytes = QByteArray::fromPercentEncoding(part);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        bool bad = decoder.hasError() || text.isEmpty() || text == QLatin1String(".") || text == QLatin1String("..");
        for (const QChar c : text)
            bad = bad || c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f;
        if (bad)
            refuse(400, "INVALID_PATH", QStringLiteral("Invalid path"));
        out.append(text);
    }
    return out;
}

QString maskedEmail(const QString &email)
{
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    return at <= 0 ? QStringLiteral("***") : email.left(1) + QStringLiteral("***") + email.mid(at);
}

bool validEmail(const QString &email)
{
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    return email.size() <= 254 && at > 0 && at < email.size() - 1 && email.mid(at + 1).contains(QLatin1Char('.')) &&
           !email.contains(QLatin1Char(' '));
}

void checkPassword(const QString &password, const QString &field = QStringLiteral("password"))
{
    if (password.isEmpty())
        refuse(400, "PASSWORD_REQUIRED", QStringLiteral("Password is required"), field);
    if (password.size() < kMinPassword)
        refuse(400, "PASSWORD_TOO_SHORT", QStringLiteral("Password must be at least 8 characters"), field);
    if (password.size() > kMaxPassword)
        refuse(400, "PASSWORD_TOO_LONG", QStringLiteral("Password is too long"), field);
}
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
    m_http = new HttpServer([this](const HttpRequest &r) { return handle(r, false); }, limit, this);
    connect(m_http, &HttpServer::webSocketConnected, this, [this](QWebSocket *ws) { onWebSocket(ws, false); });
    if (!m_http->listen(m_options.host, m_options.port)) {
        *error = QStringLiteral("cannot listen on port %1").arg(m_options.port);
        return false;
    }
    log(QStringLiteral("central service listening on %1").arg(baseUrl()));
    if (m_options.selfHosted) {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(m_tls.certificate);
        conf.setPrivateKey(m_tls.key);
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_https = new HttpServer([this](const HttpRequest &r) { return handle(r, true); }, limit, this);
        connect(m_https, &HttpServer::webSocketConnected, this, [this](QWebSocket *ws) { onWebSocket(ws, true); });
        // The port of the last run when none is given and it is free, so pins of host and port hold.
        const quint16 remembered = m_options.tlsPort == 0 ? rememberedTlsPort() : 0;
        const bool reused = remembered != 0 && m_https->listen(m_options.host, remembered, conf);
        if (!reused && !m_https->listen(m_options.host, m_options.tlsPort, conf)) {
            *error = QStringLiteral("cannot listen on TLS port %1").arg(m_options.tlsPort);
            return false;
        }
        rememberTlsPort();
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

int LocalService::connectedSockets() const
{
    int n = 0;
    for (const Peer *p : m_peers)
        n += p->authenticated ? 1 : 0;
    return n;
}

qint64 LocalService::bodyLimit(const QByteArray &method, const QByteArray &path) const
{
    if (method == "POST" && path == "/uploads/image")
        return kUploadBodyLimit;
    if (method == "POST" && (path == "/emojis" || path.endsWith("/emojis")))
        return kUploadBodyLimit; // a custom emoji's multipart upload
    if (const qint64 media = mediaBodyLimit(method, path); media > 0)
        return media;
    return kJsonBodyLimit;
}

// ---- dispatch --------------------------------------------------------------------------------

HttpResponse LocalService::handle(const HttpRequest &req, bool tls)
{
    QElapsedTimer busy;
    busy.start();
    const auto countBusy = qScopeGuard([this, &busy] { m_handlingNs += busy.nsecsElapsed(); });
    Ctx ctx{req, tls, {}, QUrlQuery(QString::fromLatin1(req.query)), std::nullopt};
    return guarded(req.method != "GET", [&] {
        ctx.seg = segmentsOf(req.path);
        return route(ctx);
    });
}

HttpResponse LocalService::guarded(bool transaction, const std::function<HttpResponse()> &body)
{
    HttpResponse response;
    try {
        if (transaction)
            m_db->transaction();
        try {
            response = body();
        } catch (...) {
            if (transaction)
                m_db->rollback();
            throw;
        }
        if (transaction)
            m_db->commit();
    } catch (const Refusal &r) {
        response = errorResponse(r.status, r.code, r.message, r.field);
        if (r.retryAfterSecs > 0 || !r.extra.empty()) {
            Json body = Json::parse(response.body.toStdString());
            body.update(r.extra);
            if (r.retryAfterSecs > 0)
                body["retry_after_seconds"] = r.retryAfterSecs;
            response = jsonResponse(r.status, body);
            if (r.retryAfterSecs > 0)
                response.headers.append({"Retry-After", QByteArray::number(r.retryAfterSecs)});
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("internal error: %1").arg(QString::fromUtf8(e.what())));
        response = errorResponse(500, "INTERNAL", QStringLiteral("Internal error"));
    }
    return response;
}

HttpResponse LocalService::route(Ctx &ctx)
{
    const QStringList &seg = ctx.seg;
    if (seg.size() == 1 && seg[0] == QLatin1String("health")) {
        if (!ctx.is("GET"))
            refuse(405, "METHOD_NOT_ALLOWED", QStringLiteral("Method not allowed"));
        return jsonResponse(200, Json{{"status", "ok"}, {"time", s(iso(nowMs()))}});
    }
    return ctx.tls ? routeSelfHosted(ctx) : routeCentral(ctx);
}

HttpResponse LocalService::routeCentral(Ctx &ctx)
{
    const QStringList &seg = ctx.seg;
    const QString head = seg.value(0);
    const auto post = [&](const char *name) {
        return ctx.is("POST") && seg.size() == 2 && seg[1] == QLatin1String(name);
    };
    if (auto media = mediaRoutes(ctx, seg))
        return *media;
    if (head == QLatin1String("auth")) {
        if (post("register"))
            return registerAccount(ctx);
        if (post("login"))
            return login(ctx);
        if (post("guest"))
            return guest(ctx);
        if (post("refresh"))
            return refresh(ctx, kCentral);
        if (post("upgrade"))
            return upgrade(ctx);
        if (post("google"))
            return googleSignIn(ctx);
        if (ctx.is("POST") && seg.size() == 3 && seg[1] == QLatin1String("upgrade") && seg[2] == QLatin1String("google"))
            return googleUpgrade(ctx);
        if (post("password-reset"))
            return passwordReset(ctx);
        if (post("resend-confirmation"))
            return resendConfirmation(ctx);
        if (post("reset-password"))
            return resetPassword(ctx);
        if (ctx.is("GET") && seg.size() == 2 && seg[1] == QLatin1String("verify"))
            return verifyEmail(ctx);
        if (ctx.is("GET") && seg.size() == 2 && seg[1] == QLatin1String("reset-password"))
            return resetPasswordPage(ctx);
    } else if (head == QLatin1String("idp")) {
        return identityProvider(ctx, seg.mid(1));
    } else if (head == QLatin1String("profiles") && seg.value(1) == QLatin1String("me")) {
        return myProfile(ctx, seg.mid(2));
    } else if (head == QLatin1String("profiles")) {
        return profiles(ctx, seg.mid(1));
    } else if (head == QLatin1String("friends")) {
        return friends(ctx, seg.mid(1));
    } else if (head == QLatin1String("people")) {
        return people(ctx, seg.mid(1));
    } else if (head == QLatin1String("activities")) {
        return activities(ctx, seg.mid(1));
    } else if (head == QLatin1String("feedback") && seg.size() == 1) {
        return feedback(ctx);
    } else if (head == QLatin1String("reports") && seg.size() == 1 && ctx.is("POST")) {
        return reports(ctx);
    } else if (head == QLatin1String("settings")) {
        return settings(ctx, seg.mid(1));
    } else if (head == QLatin1String("uploads")) {
        return uploads(ctx, seg.mid(1));
    } else if (head == QLatin1String("emojis")) {
        return personalEmojis(ctx, seg.mid(1));
    } else if (auto extra = centralCommunityRoutes(ctx, seg); extra) {
        return *extra;
    } else if (head == QLatin1String("me") && seg.value(1) == QLatin1String("servers")) {
        return myServers(ctx, seg.mid(2));
    } else if (head == QLatin1String("servers")) {
        return servers(ctx, seg.mid(1));
    } else if (head == QLatin1String("invites") && seg.size() == 2 && ctx.is("GET")) {
        return invitePreview(ctx, seg[1]);
    } else if (head == QLatin1String("c") && seg.size() >= 3) {
        const auto community =
            m_db->one(QStringLiteral("SELECT id FROM communities WHERE id = ? AND offgrid = 0"), {seg[1]});
        if (!community)
            refuse(404, "SERVER_NOT_FOUND", QStringLiteral("Server not found"));
        return routeCommunity(ctx, seg[1], seg.mid(2));
    }
    refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
}

HttpResponse LocalService::routeSelfHosted(Ctx &ctx)
{
    const QStringList &seg = ctx.seg;
    if (seg.value(0) == QLatin1String("auth") && seg.size() == 2 && ctx.is("POST")) {
        if (seg[1] == QLatin1String("login"))
            return selfHostedLogin(ctx);
        if (seg[1] == QLatin1String("register"))
            return selfHostedRegister(ctx);
        if (seg[1] == QLatin1String("refresh"))
            return refresh(ctx, kSelfHosted);
        if (seg[1] == QLatin1String("change-password"))
            return changePassword(ctx);
        refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
    }
    if (seg.size() == 2 && seg[0] == QLatin1String("profiles") && seg[1] == QLatin1String("me"))
        return selfHostedProfile(ctx);
    if (seg.isEmpty())
        refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
    return routeCommunity(ctx, m_selfHostedId, seg);
}

// ---- accounts and sessions ---------------------------------------------------------------------

Json LocalService::issueTokens(const QString &userId)
{
    const auto user = m_db->one(QStringLiteral("SELECT * FROM users WHERE id = ?"), {userId});
    if (!user)
        throw std::runtime_error("issuing tokens for a missing account");
    const qint64 now = nowMs() / 1000;
    Json claims{{"sub", s(userId)},
                {"iat", now},
                {"exp", now + m_options.accessTtlSecs},
                {"realm", s(user->value(QStringLiteral("realm")).toString())},
                {"username", s(user->value(QStringLiteral("username")).toString())},
                {"guest", user->value(QStringLiteral("is_guest")).toBool()}};
    if (const QString email = user->value(QStringLiteral("email")).toString(); !email.isEmpty())
        claims["email"] = s(email);
    const QString refreshToken = crypto::randomToken(32);
    m_db->exec(QStringLiteral("INSERT INTO refresh_tokens (hash, user_id, expires_at) VALUES (?, ?, ?)"),
               {crypto::sha256Hex(refreshToken), userId, now + m_options.refreshTtlSecs});
    return Json{{"access_token", s(crypto::signJwt(claims, m_jwtKey))},
                {"refresh_token", s(refreshToken)},
                {"token_type", "Bearer"},
                {"expires_in", m_options.accessTtlSecs},
                {"user", userJson(*user, true)}};
}

std::optional<QVariantMap> LocalService::userForToken(const QString &token, const QString &realm, QByteArray *code)
{
    const auto claims = crypto::verifyJwt(token, m_jwtKey);
    if (!claims || claims->value("realm", std::string()) != s(realm)) {
        *code = "INVALID_TOKEN";
        return std::nullopt;
    }
    if ((*claims)["exp"].get<qint64>() <= nowMs() / 1000) {
        *code = "TOKEN_EXPIRED";
        return std::nullopt;
    }
    const auto user = m_db->one(QStringLiteral("SELECT * FROM users WHERE id = ? AND realm = ?"),
                                {q((*claims)["sub"].get<std::string>()), realm});
    if (!user) {
        *code = "INVALID_TOKEN";
        return std::nullopt;
    }
    // An operator's ban ends the account's tokens at once, not when they expire.
    if (user->value(QStringLiteral("banned")).toBool()) {
        *code = "ACCOUNT_BANNED";
        return std::nullopt;
    }
    return user;
}

QVariantMap LocalService::authenticate(Ctx &ctx, const QString &realm)
{
    const QByteArray header = ctx.req.header("authorization");
    if (!header.startsWith("Bearer ") || header.size() <= 7)
        refuse(401, "UNAUTHORIZED", QStringLiteral("Sign-in required"));
    QByteArray code;
    const auto user = userForToken(QString::fromLatin1(header.mid(7).trimmed()), realm, &code);
    if (!user && code == "ACCOUNT_BANNED")
        refuse(403, "ACCOUNT_BANNED", QStringLiteral("This account is banned"));
    if (!user)
        refuse(401, code.constData(),
               code == "TOKEN_EXPIRED" ? QStringLiteral("Token expired") : QStringLiteral("Invalid token"));
    return *user;
}

void LocalService::sendMail(const QString &userId, const QString &email, const QString &purpose)
{
    const QString token = crypto::randomToken(24);
    m_db->exec(QStringLiteral("INSERT INTO mail_tokens (hash, user_id, purpose, expires_at) VALUES (?, ?, ?, ?)"),
               {crypto::sha256Hex(token), userId, purpose, nowMs() / 1000 + kMailTokenTtlSecs});
    const bool verify = purpose == QLatin1String("verify");
    const QString link =
        baseUrl() + (verify ? QStringLiteral("/auth/verify?token=") : QStringLiteral("/auth/reset-password?token=")) +
        token;
    m_outbox.append(link);
    const QString subject = verify ? QStringLiteral("Confirm your address") : QStringLiteral("Reset your password");
    if (m_options.memory) {
        log(QStringLiteral("[mail] \"%1\" for %2 kept in the in-memory outbox").arg(subject, maskedEmail(email)));
        return;
    }
    QFile file(QDir(m_options.dataDir).filePath(QStringLiteral("outbox.txt")));
    if (file.open(QIODevice::Append)) {
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        file.write(
            QStringLiteral("Date: %1\nTo: %2\nSubject: %3\n\n%4\n\n").arg(iso(nowMs()), email, subject, link).toUtf8());
    }
    // The link is a credential: the log names the outbox, not the link.
    log(QStringLiteral("[mail] \"%1\" for %2 written to %3").arg(subject, maskedEmail(email), file.fileName()));
}

LocalService::NewAccount LocalService::readNewAccount(Ctx &ctx, const QString &exceptUserId)
{
    NewAccount account{ctx.text("email")->trimmed(), ctx.text("username")->trimmed(),
                       ctx.text("password", false).value_or(QString())};
    if (ctx.flag("terms_accepted") != true)
        refuse(400, "TERMS_REQUIRED", QStringLiteral("The terms must be accepted"), QStringLiteral("terms_accepted"));
    if (!validUsername(account.username))
        refuse(400, "USERNAME_INVALID", QStringLiteral("Username must be 3-32 characters"), QStringLiteral("username"));
    if (!validEmail(account.email))
        refuse(400, "EMAIL_INVALID", QStringLiteral("Enter a valid email address"), QStringLiteral("email"));
    checkPassword(account.password);
    if (m_db->one(QStringLiteral("SELECT id FROM users WHERE realm = ? AND lower(email) = lower(?)"),
                  {kCentral, account.email}))
        refuse(409, "EMAIL_TAKEN", QStringLiteral("Email already registered"), QStringLiteral("email"));
    if (m_db->one(QStringLiteral("SELECT id FROM users WHERE realm = ? AND lower(username) = lower(?) AND id <> ?"),
                  {kCentral, account.username, exceptUserId}))
        refuse(409, "USERNAME_TAKEN", QStringLiteral("Username already taken"), QStringLiteral("username"));
    return account;
}

HttpResponse LocalService::registerAccount(Ctx &ctx)
{
    const NewAccount account = readNewAccount(ctx, QStringLiteral(""));
    const QString &email = account.email;
    const QString &username = account.username;
    const QString &password = account.password;
    const QString id = newId();
    m_db->exec(
        QStringLiteral(
            "INSERT INTO users (id, realm, email, username, password_hash, created_at) VALUES (?, ?, ?, ?, ?, ?)"),
        {id, kCentral, email, username, crypto::hashPassword(password), iso(nowMs())});
    sendMail(id, email, QStringLiteral("verify"));
    m_lastMailMs.insert(id, nowMs());
    const auto user = m_db->one(QStringLiteral("SELECT * FROM users WHERE id = ?"), {id});
    return jsonResponse(201, Json{{"user", userJson(*user, true)}, {"email_verification_required", true}});
}

HttpResponse LocalService::login(Ctx &ctx)
{
    const QString email = ctx.text("email")->trimmed();
    const QString password = *ctx.text("password");
    refuseBannedNetwork(ctx);
    const QString network = networkOf(ctx.req.peer);
    refuseGuessing(email, network);
    const auto user =
        m_db->one(QStringLiteral("SELECT * FROM users WHERE realm = ? AND lower(email) = lower(?)"), {kCentral, email});
    const auto wrong = [this, email, network] {
        signInFailed(email, network);
        refuse(401, "INVALID_CREDENTIALS", QStringLiteral("Invalid email or password"));
    };
    if (!user)
        wrong();
    const QString id = user->value(QStringLiteral("id")).toString();
    return afterPasswordCheck(password, user->value(QStringLiteral("password_hash")).toString(),
                              [this, id, email, wrong](bool right) {
                                  if (!right)
                                      wrong();
                                  signInSucceeded(email);
                                  // Read again: the account may have changed during the check.
                                  const auto now = m_db->one(QStringLiteral("SELECT * FROM users WHERE id = ?"), {id});
                                  if (!now)
                                      refuse(401, "INVALID_CREDENTIALS", QStringLiteral("Invalid email or password"));
                                  refuseBannedAccount(*now);
                                  if (!now->value(QStringLiteral("email_verified")).toBool())
                                      refuse(403, "EMAIL_NOT_VERIFIED",
                                             QStringLiteral("Please confirm your email before signing in"),
                                             QStringLiteral("email"));
                                  return jsonResponse(200, issueTokens(id));
                              });
}

HttpResponse LocalService::guest(Ctx &ctx)
{
    if (ctx.flag("terms_accepted") != true)
        refuse(400, "TERMS_REQUIRED", QStringLiteral("The terms must be accepted"), QStringLiteral("terms_accepted"));
    guardGuestStart(ctx);
    const QString id = newId();
    const QString username = QStringLiteral("guest") + QString::fromLatin1(crypto::randomBytes(5).toHex());
    m_db->exec(QStringLiteral("INSERT INTO users (id, realm, username, is_guest, created_at) VALUES (?, ?, ?, 1, ?)"),
               {id, kCentral, username, iso(nowMs())});
    return jsonResponse(201, issueTokens(id));
}

HttpResponse LocalService::refresh(Ctx &ctx, const QString &realm)
{
    const QString token = *ctx.text("refresh_token");
    const auto row = m_db->one(
        QStringLiteral("SELECT r.user_id, r.expires_at, r.used FROM refresh_tokens r JOIN users u ON u.id = r.user_id"
                       " WHERE r.hash = ? AND u.realm = ?"),
        {crypto::sha256Hex(token), realm});
    if (!row || row->value(QStringLiteral("used")).toBool() ||
        row->value(QStringLiteral("expires_at")).toLongLong() <= nowMs() / 1000)
        refuse(401, "INVALID_REFRESH_TOKEN", QStringLiteral("Session expired, please sign in again"));
    if (const auto owner =
            m_db->one(QStringLiteral("SELECT * FROM users WHERE id = ?"), {row->value(QStringLiteral("user_id"))}))
        refuseBannedAccount(*owner);
    m_db->exec(QStringLiteral("UPDATE refresh_tokens SET used = 1 WHERE hash = ?"), {crypto::sha256Hex(token)});
    return jsonResponse(200, issueTokens(row->value(QStringLiteral("user_id")).toString()));
}

HttpResponse LocalService::upgrade(Ctx &ctx)
{
    const QVariantMap me = authenticate(ctx, kCentral);
    if (!me.value(QStringLiteral("is_guest")).toBool())
        refuse(409, "NOT_GUEST", QStringLiteral("This account is not a guest account"));
    const QString id = me.value(QStringLiteral("id")).toString();
    const NewAccount account = readNewAccount(ctx, id);
    const QString &email = account.email;
    const QString &username = account.username;
    const QString &password = account.password;
    m_db->exec(QStringLiteral("UPDATE users SET email = ?, username = ?, password_hash = ?, is_guest = 0, "
                              "email_verified = 0 WHERE id = ?"),
               {email, username, crypto::hashPassword(password), id});
    sendMail(id, email, QStringLiteral("verify"));
    m_lastMailMs.insert(id, nowMs());
    Json answer = issueTokens(id);
    answer["email_verification_required"] = true;
    return jsonResponse(200, answer);
}

HttpResponse LocalService::passwordReset(Ctx &ctx)
{
    const QString email = ctx.text("email")->trimmed();
    throttlePasswordReset(email);
    // The same answer whether or not the address has an account.
    if (const auto user =
            m_db->one(QStringLiteral("SELECT id, email FROM users WHERE realm = ? AND lower(email) = lower(?)"),
                      {kCentral, email}))
        sendMail(user->value(QStringLiteral("id")).toString(), user->value(QStringLiteral("email")).toString(),
                 QStringLiteral("reset"));
    return jsonResponse(200, Json{{"ok", true}});
}

HttpResponse LocalService::resendConfirmation(Ctx &ctx)
{
    const QString email = ctx.text("email")->trimmed();
    const auto user = m_db->one(
        QStringLiteral("SELECT id, email, email_verified FROM users WHERE realm = ? AND lower(email) = lower(?)"),
        {kCentral, email});
    if (user && !user->value(QStringLiteral("email_verified")).toBool()) {
        const QString id = user->value(QStringLiteral("id")).toString();
        const qint64 since = nowMs() - m_lastMailMs.value(id, 0);
        if (since < kResendIntervalSecs * 1000) {
            Refusal r{429, "RATE_LIMITED", QStringLiteral("Please wait before asking again"), QString()};
            r.retryAfterSecs = std::max<qint64>(1, (kResendIntervalSecs * 1000 - since + 999) / 1000);
            throw r;
        }
        sendMail(id, user->value(QStringLiteral("email")).toString(), QStringLiteral("verify"));
        m_lastMailMs.insert(id, nowMs());
    }
    return jsonResponse(200, Json{{"ok", true}});
}

HttpResponse LocalService::verifyEmail(Ctx &ctx)
{
    const QString hash = crypto::sha256Hex(ctx.param("token"));
    const auto row = m_db->one(
        QStringLiteral("SELECT user_id, expires_at, used FROM mail_tokens WHERE hash = ? AND purpose = 'verify'"),
        {hash});
    if (!row || row->value(QStringLiteral("used")).toBool() ||
        row->value(QStringLiteral("expires_at")).toLongLong() <= nowMs() / 1000)
        return htmlResponse(400, QStringLiteral("Link expired"),
                            QStringLiteral("This confirmation link is not valid any more."));
    m_db->transaction();
    m_db->exec(QStringLiteral("UPDATE mail_tokens SET used = 1 WHERE hash = ?"), {hash});
    m_db->exec(QStringLiteral("UPDATE users SET email_verified = 1 WHERE id = ?"),
               {row->value(QStringLiteral("user_id"))});
    m_db->commit();
    return htmlResponse(200, QStringLiteral("Address confirmed"),
                        QStringLiteral("Your address is confirmed. You can sign in now."));
}

HttpResponse LocalService::resetPasswordPage(Ctx &ctx)
{
    const QString token = ctx.param("token");
    HttpResponse r;
    r.contentType = "text/html; charset=utf-8";
    r.body = ("<!doctype html><meta charset=utf-8><title>New password</title>"
              "<form method=post action=\"/auth/reset-password\"><input type=hidden name=token value=\"" +
              token.toHtmlEscaped() +
              "\"><label>New password <input type=password name=password minlength=8></label>"
              "<button>Save</button></form>")
                 .toUtf8();
    return r;
}

HttpResponse LocalService::resetPassword(Ctx &ctx)
{
    QString token;
    QString password;
    const bool form = ctx.req.header("content-type").startsWith("application/x-www-form-urlencoded");
    if (form) {
        QUrlQuery fields(QString::fromUtf8(QByteArray(ctx.req.body).replace('+', ' ')));
        token = fields.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        password = fields.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
    } else {
        token = *ctx.text("token");
        password = *ctx.text("password");
    }
    checkPassword(password);
    const QString hash = crypto::sha256Hex(token);
    const auto row = m_db->one(
        QStringLiteral("SELECT user_id, expires_at, used FROM mail_tokens WHERE hash = ? AND purpose = 'reset'"),
        {hash});
    if (!row || row->value(QStringLiteral("used")).toBool() ||
        row->value(QStringLiteral("expires_at")).toLongLong() <= nowMs() / 1000)
        refuse(400, "INVALID_RESET_TOKEN", QStringLiteral("This reset link is not valid any more"));
    const QVariant userId = row->value(QStringLiteral("user_id"));
    m_db->exec(QStringLiteral("UPDATE mail_tokens SET used = 1 WHERE hash = ?"), {hash});
    // Following the link proves the address as well.
    m_db->exec(QStringLiteral("UPDATE users SET password_hash = ?, email_verified = 1 WHERE id = ?"),
               {crypto::hashPassword(password), userId});
    m_db->exec(QStringLiteral("UPDATE refresh_tokens SET used = 1 WHERE user_id = ?"), {userId});
    if (form)
        return htmlResponse(200, QStringLiteral("Password changed"),
                            QStringLiteral("Your password is changed. You can sign in now."));
    return jsonResponse(200, Json{{"ok", true}});
}

HttpResponse LocalService::selfHostedRegister(Ctx &ctx)
{
    const QString username = ctx.text("username")->trimmed();
    const QString password = ctx.text("password", false).value_or(QString());
    const QString inviteCode = ctx.text("invite_code", false).value_or(QString()).trimmed();
    const QString claim = ctx.text("claim_token", false).value_or(QString()).trimmed();
    if (!validUsername(username))
        refuse(400, "USERNAME_INVALID", QStringLiteral("Username must be 3-32 characters"), QStringLiteral("username"));
    checkPassword(password);
    bool owner = false;
    std::optional<QVariantMap> invite;
    if (!claim.isEmpty()) {
        const auto stored = m_db->one(QStringLiteral("SELECT value FROM meta WHERE key = 'claim_hash'"));
        if (!stored || stored->value(QStringLiteral("value")).toString() != crypto::sha256Hex(claim))
            refuse(403, "INVALID_CLAIM_TOKEN", QStringLiteral("The claim token is not valid"),
                   QStringLiteral("claim_token"));
        owner = true;
    } else {
        invite = validInvite(inviteCode);
        if (!invite || invite->value(QStringLiteral("community_id")).toString() != m_selfHostedId)
            refuse(403, "INVITE_REQUIRED", QStringLiteral("A valid invite code is required"),
                   QStringLiteral("invite_code"));
    }
    if (m_db->one(QStringLiteral("SELECT id FROM users WHERE realm = ? AND lower(username) = lower(?)"),
                  {kSelfHosted, username}))
        refuse(409, "USERNAME_TAKEN", QStringLiteral("Username already taken"), QStringLiteral("username"));
    const QString id = newId();
    m_db->exec(QStringLiteral("INSERT INTO users (id, realm, username, password_hash, email_verified, created_at) "
                              "VALUES (?, ?, ?, ?, 1, ?)"),
               {id, kSelfHosted, username, crypto::hashPassword(password), iso(nowMs())});
    if (owner) {
        m_db->exec(QStringLiteral("DELETE FROM meta WHERE key = 'claim_hash'"));
        m_db->exec(QStringLiteral("UPDATE communities SET owner_id = ? WHERE id = ?"), {id, m_selfHostedId});
        m_claimToken.clear();
    } else {
        m_db->exec(QStringLiteral("UPDATE invites SET uses = uses + 1 WHERE code = ?"),
                   {invite->value(QStringLiteral("code"))});
    }
    addMember(m_selfHostedId, id);
    return jsonResponse(201, issueTokens(id));
}

HttpResponse LocalService::changePassword(Ctx &ctx)
{
    const QVariantMap me = authenticate(ctx, kSelfHosted);
    const QString current = *ctx.text("current_password");
    const QString next = ctx.text("new_password", false).value_or(QString());
    if (!crypto::verifyPassword(current, me.value(QStringLiteral("password_hash")).toString()))
        refuse(400, "INVALID_CREDENTIALS", QStringLiteral("Current password is incorrect"),
               QStringLiteral("current_password"));
    checkPassword(next, QStringLiteral("new_password"));
    m_db->exec(QStringLiteral("UPDATE users SET password_hash = ?, must_change_password = 0 WHERE id = ?"),
               {crypto::hashPassword(next), me.value(QStringLiteral("id"))});
    return jsonResponse(200, Json{{"ok", true}});
}

// ---- central records ---------------------------------------------------------------------------

Json LocalService::userJson(const QVariantMap &u, bool self)
{
    Json j{{"id", s(u.value(QStringLiteral("id")).toString())},
           {"username", s(u.value(QStringLiteral("username")).toString())},
           {"display_name", nullable(u.value(QStringLiteral("display_name")))},
           {"avatar_url", nullable(u.value(QStringLiteral("avatar_url")))},
           {"bio", nullable(u.value(QStringLiteral("bio")))},
           {"status", s(u.value(QStringLiteral("status")).toString())},
           {"status_message", nullable(u.value(QStringLiteral("status_message")))},
           {"is_guest", u.value(QStringLiteral("is_guest")).toBool()},
           {"created_at", s(u.value(QStringLiteral("created_at")).toString())}};
    // Others see an invisible account as offline.
    if (!self && j["status"] == "invisible")
        j["status"] = "offline";
    if (self) {
        j["email"] = nullable(u.value(QStringLiteral("email")));
        j["email_verified"] = u.value(QStringLiteral("email_verified")).toBool();
        j["must_change_password"] = u.value(QStringLiteral("must_change_password")).toBool();
    }
    addAccountFields(j, u, self);
    return j;
}

HttpResponse LocalService::profiles(Ctx &ctx, const QStringList &seg)
{
    authenticate(ctx, kCentral);
    if (seg.isEmpty() && ctx.is("GET")) {
        const QString prefix = ctx.param("username").trimmed();
        if (prefix.isEmpty())
            refuse(400, "FIELD_REQUIRED", QStringLiteral("username is required"), QStringLiteral("username"));
        QString pattern = prefix.toLower();
        pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('%'), QStringLiteral("\\%"))
            .replace(QLatin1Char('_'), QStringLiteral("\\_"));
        Json data = Json::array();
        for (const QVariantMap &u :
             m_db->all(QStringLiteral(
                           "SELECT * FROM users WHERE realm = ? AND is_guest = 0 AND lower(username) LIKE ? ESCAPE '\\'"
                           " ORDER BY username LIMIT 20"),
                       {kCentral, pattern + QLatin1Char('%')}))
            data.push_back(userJson(u, false));
        return jsonResponse(200, Json{{"data", data}});
    }
    if (seg.size() == 1 && seg[0] == QLatin1String("batch") && ctx.is("POST")) {
        const Json &b = ctx.body();
        const auto ids = b.find("user_ids");
        if (ids == b.end() || !ids->is_array() || ids->size() > kMaxBatch)
            refuse(400, "INVALID_FIELD", QStringLiteral("user_ids must be a list of at most 100 ids"),
                   QStringLiteral("user_ids"));
        Json list = Json::array();
        for (const Json &id : *ids) {
            if (!id.is_string())
                refuse(400, "INVALID_FIELD", QStringLiteral("user_ids must hold texts"), QStringLiteral("user_ids"));
            if (const auto u = m_db->one(QStringLiteral("SELECT * FROM users WHERE id = ? AND realm = ?"),
                                         {q(id.get<std::string>()), kCentral}))
                list.push_back(userJson(*u, false));
        }
        return jsonResponse(200, Json{{"profiles", list}});
    }
    if (seg.size() == 1 && ctx.is("GET")) {
        const auto u = m_db->one(QStringLiteral("SELECT * FROM users WHERE id = ? AND realm = ?"), {seg[0], kCentral});
        if (!u)
            refuse(404, "USER_NOT_FOUND", QStringLiteral("User not found"));
        return jsonResponse(200, userJson(*u, false));
    }
    refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
}

HttpResponse LocalService::settings(Ctx &ctx, const QStringList &seg)
{
    const QString myId = authenticate(ctx, kCentral).value(QStringLiteral("id")).toString();
    if (seg.size() == 2 && seg[0] == QLatin1String("voice") && seg[1] == QLatin1String("volumes"))
        return voiceVolumes(ctx, myId);
    if (seg.isEmpty() && ctx.is("GET")) {
        Json data = Json::array();
        for (const QVariantMap &row :
             m_db->all(QStringLiteral("SELECT key, value FROM settings WHERE user_id = ? ORDER BY key"), {myId}))
            data.push_back(Json{
                {"key", s(row.value(QStringLiteral("key")).toString())},
                {"value", Json::parse(row.value(QStringLiteral("value")).toString().toStdString(), nullptr, false)}});
        return jsonResponse(200, Json{{"data", data}});
    }
    if (seg.isEmpty() && ctx.is("PUT")) {
        const QString key = *ctx.text("key");
        if (key.isEmpty() || key.size() > 128)
            refuse(400, "INVALID_FIELD", QStringLiteral("key must be 1-128 characters"), QStringLiteral("key"));
        if (!ctx.body().contains("value"))
            refuse(400, "FIELD_REQUIRED", QStringLiteral("value is required"), QStringLiteral("value"));
        const Json value = ctx.body()["value"];
        if (value.dump().size() > kMaxSettingBytes)
            refuse(400, "FIELD_TOO_LONG", QStringLiteral("value is too long"), QStringLiteral("value"));
        m_db->exec(QStringLiteral("INSERT INTO settings (user_id, key, value) VALUES (?, ?, ?)"
                                  " ON CONFLICT (user_id, key) DO UPDATE SET value = excluded.value"),
                   {myId, key, QString::fromStdString(value.dump())});
        return jsonResponse(200, Json{{"key", s(key)}, {"value", value}});
    }
    if (seg.size() == 1 && ctx.is("DELETE")) {
        m_db->exec(QStringLiteral("DELETE FROM settings WHERE user_id = ? AND key = ?"), {myId, seg[0]});
        return jsonResponse(200, Json{{"ok", true}});
    }
    refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
}

HttpResponse LocalService::uploads(Ctx &ctx, const QStringList &seg)
{
    if (seg.size() == 1 && ctx.is("GET")) {
        // Pictures are public, as the image cache fetches them without a session.
        const auto row = m_db->one(QStringLiteral("SELECT content_type, data FROM uploads WHERE id = ?"), {seg[0]});
        if (!row)
            refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
        HttpResponse r;
        r.contentType = row->value(QStringLiteral("content_type")).toByteArray();
        r.body = row->value(QStringLiteral("data")).toByteArray();
        return r;
    }
    if (!(seg.size() == 1 && seg[0] == QLatin1String("image") && ctx.is("POST")))
        refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
    const QString myId = authenticate(ctx, kCentral).value(QStringLiteral("id")).toString();
    QByteArray file;
    for (const FormPart &part : formParts(ctx.req))
        if (part.name == "file")
            file = part.data;
    if (file.isEmpty())
        refuse(400, "INVALID_UPLOAD", QStringLiteral("The form holds no file"), QStringLiteral("file"));
    if (file.size() > kImageLimit)
        refuse(413, "FILE_TOO_LARGE", QStringLiteral("The image is too large"), QStringLiteral("file"));
    const QByteArray contentType = pictureType(file);
    if (contentType.isEmpty())
        refuse(415, "UNSUPPORTED_MEDIA_TYPE", QStringLiteral("Only PNG, JPEG, GIF and WebP pictures"),
               QStringLiteral("file"));
    chargeUpload(ctx, myId, file.size());
    const QString id = newId();
    m_db->exec(
        QStringLiteral("INSERT INTO uploads (id, user_id, content_type, data, created_at) VALUES (?, ?, ?, ?, ?)"),
        {id, myId, QString::fromLatin1(contentType), file, iso(nowMs())});
    return jsonResponse(201, Json{{"url", s(baseUrl() + QStringLiteral("/uploads/") + id)}, {"key", s(id)}});
}

Json LocalService::serverJson(const QVariantMap &c)
{
    const QString id = c.value(QStringLiteral("id")).toString();
    const auto count = m_db->one(QStringLiteral("SELECT COUNT(*) AS n FROM members WHERE community_id = ?"), {id});
    return Json{{"id", s(id)},
                {"name", s(c.value(QStringLiteral("name")).toString())},
                {"owner_id", s(c.value(QStringLiteral("owner_id")).toString())},
                {"api_url", s(communityUrl(id))},
                {"icon_url", Json()},
                {"is_public", c.value(QStringLiteral("is_public")).toBool()},
                {"member_count", count ? count->value(QStringLiteral("n")).toLongLong() : 0},
                {"created_at", s(c.value(QStringLiteral("created_at")).toString())}};
}

HttpResponse LocalService::myServers(Ctx &ctx, const QStringList &seg)
{
    const QString myId = authenticate(ctx, kCentral).value(QStringLiteral("id")).toString();
    if (seg.isEmpty() && ctx.is("GET")) {
        Json list = Json::array();
        for (const QVariantMap &row :
             m_db->all(QStringLiteral(
                           "SELECT c.*, l.position AS list_position, l.last_channel_id, l.joined_at AS list_joined_at"
                           " FROM server_list l JOIN communities c ON c.id = l.community_id"
                           " WHERE l.user_id = ? ORDER BY l.position"),
                       {myId}))
            list.push_back(Json{{"server", serverJson(row)},
                                {"position", row.value(QStringLiteral("list_position")).toLongLong()},
                                {"last_channel_id", nullable(row.value(QStringLiteral("last_channel_id")))},
                                {"joined_at", s(row.value(QStringLiteral("list_joined_at")).toString())}});
        return jsonResponse(200, Json{{"servers", list}});
    }
    if (seg.size() == 1 && ctx.is("POST")) {
        if (!m_db->one(QStringLiteral("SELECT id FROM communities WHERE id = ? AND offgrid = 0"), {seg[0]}))
            refuse(404, "SERVER_NOT_FOUND", QStringLiteral("Server not found"));
        if (!isMember(seg[0], myId))
            refuse(403, "NOT_A_MEMBER", QStringLiteral("Join the server first"));
        if (m_db->one(QStringLiteral("SELECT 1 FROM server_list WHERE user_id = ? AND community_id = ?"),
                      {myId, seg[0]}))
            refuse(409, "ALREADY_IN_LIST", QStringLiteral("The server is already in your list"));
        addToServerList(myId, seg[0]);
        return jsonResponse(201, Json{{"ok", true}});
    }
    if (seg.size() == 1 && ctx.is("DELETE")) {
        m_db->exec(QStringLiteral("DELETE FROM server_list WHERE user_id = ? AND community_id = ?"), {myId, seg[0]});
        if (m_db->changed() == 0)
            refuse(404, "SERVER_NOT_FOUND", QStringLiteral("The server is not in your list"));
        return jsonResponse(200, Json{{"ok", true}});
    }
    refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
}

HttpResponse LocalService::servers(Ctx &ctx, const QStringList &seg)
{
    const QVariantMap me = authenticate(ctx, kCentral);
    const QString myId = me.value(QStringLiteral("id")).toString();
    if (seg.isEmpty() && ctx.is("POST")) {
        const QString name = ctx.text("name")->trimmed();
        if (name.isEmpty() || name.size() > kMaxNameLength)
            refuse(400, "NAME_INVALID", QStringLiteral("The name must be 1-100 characters"), QStringLiteral("name"));
        const bool isPublic = ctx.flag("is_public").value_or(false);
        ctx.text("api_url", false); // accepted for the program's request shape; every server is hosted here
        ctx.text("tier", false);
        if (me.value(QStringLiteral("is_guest")).toBool())
            refuse(403, "GUEST_NOT_ALLOWED", QStringLiteral("Create an account to make a server"));
        const QString id = createCommunity(name, myId, isPublic, false);
        addToServerList(myId, id);
        const QString token = crypto::randomToken(32);
        m_db->exec(QStringLiteral("UPDATE communities SET server_token_hash = ? WHERE id = ?"),
                   {crypto::sha256Hex(token), id});
        return jsonResponse(
            201,
            Json{{"server", serverJson(*m_db->one(QStringLiteral("SELECT * FROM communities WHERE id = ?"), {id}))},
                 {"token", s(token)}});
    }
    if (seg.size() == 1 && ctx.is("GET")) {
        const auto c = m_db->one(QStringLiteral("SELECT * FROM communities WHERE id = ? AND offgrid = 0"), {seg[0]});
        if (!c || (!c->value(QStringLiteral("is_public")).toBool() && !isMember(seg[0], myId)))
            refuse(404, "SERVER_NOT_FOUND", QStringLiteral("Server not found"));
        return jsonResponse(200, serverJson(*c));
    }
    refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
}

std::optional<QVariantMap> LocalService::validInvite(const QString &code)
{
    if (code.isEmpty())
        return std::nullopt;
    const auto invite = m_db->one(QStringLiteral("SELECT * FROM invites WHERE code = ?"), {code});
    if (!invite)
        return std::nullopt;
    const QVariant expires = invite->value(QStringLiteral("expires_ms"));
    const QVariant maxUses = invite->value(QStringLiteral("max_uses"));
    if ((!expires.isNull() && expires.toLongLong() <= nowMs()) ||
        (!maxUses.isNull() && invite->value(QStringLiteral("uses")).toLongLong() >= maxUses.toLongLong()))
        return std::nullopt;
    return invite;
}

HttpResponse LocalService::invitePreview(Ctx &, const QString &code)
{
    const auto invite = validInvite(code);
    const auto c = invite ? m_db->one(QStringLiteral("SELECT * FROM communities WHERE id = ? AND offgrid = 0"),
                                      {invite->value(QStringLiteral("community_id"))})
                          : std::nullopt;
    if (!c)
        refuse(404, "INVITE_NOT_FOUND", QStringLiteral("Invite not found"));
    const Json server = serverJson(*c);
    return jsonResponse(200, Json{{"code", s(code)},
                                  {"server_id", server["id"]},
                                  {"api_url", server["api_url"]},
                                  {"name", server["name"]},
                                  {"member_count", server["member_count"]}});
}

// ---- communities -------------------------------------------------------------------------------

QString LocalService::createCommunity(const QString &name, const QString &ownerId, bool isPublic, bool selfHosted)
{
    const QString id = newId();
    m_db->exec(
        QStringLiteral(
            "INSERT INTO communities (id, name, owner_id, is_public, offgrid, created_at) VALUES (?, ?, ?, ?, ?, ?)"),
        {id, name, ownerId, isPublic, selfHosted, iso(nowMs())});
    if (!ownerId.isEmpty())
        addMember(id, ownerId);
    createChannel(id, QStringLiteral("general"), QStringLiteral("text"));
    return id;
}

void LocalService::addMember(const QString &communityId, const QString &userId)
{
    m_db->exec(QStringLiteral("INSERT OR IGNORE INTO members (community_id, user_id, joined_at) VALUES (?, ?, ?)"),
               {communityId, userId, iso(nowMs())});
}

void LocalService::addToServerList(const QString &userId, const QString &communityId)
{
    const auto last = m_db->one(
        QStringLiteral("SELECT COALESCE(MAX(position), -1) AS p FROM server_list WHERE user_id = ?"), {userId});
    m_db->exec(
        QStringLiteral(
            "INSERT OR IGNORE INTO server_list (user_id, community_id, position, joined_at) VALUES (?, ?, ?, ?)"),
        {userId, communityId, last->value(QStringLiteral("p")).toLongLong() + 1, iso(nowMs())});
}

bool LocalService::isMember(const QString &communityId, const QString &userId)
{
    return m_db
        ->one(QStringLiteral("SELECT 1 FROM members WHERE community_id = ? AND user_id = ?"), {communityId, userId})
        .has_value();
}

QString LocalService::createChannel(const QString &communityId, const QString &name, const QString &type)
{
    const QString id = newId();
    const auto last = m_db->one(
        QStringLiteral("SELECT COALESCE(MAX(position), -1) AS p FROM channels WHERE community_id = ?"), {communityId});
    m_db->exec(
        QStringLiteral(
            "INSERT INTO channels (id, community_id, name, type, position, created_at) VALUES (?, ?, ?, ?, ?, ?)"),
        {id, communityId, name, type, last->value(QStringLiteral("p")).toLongLong() + 1, iso(nowMs())});
    return id;
}

QString LocalService::createInvite(const QString &communityId, const QString &userId, std::optional<qint64> maxUses,
                                   std::optional<qint64> expiresMs)
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString code;
    do {
        code.clear();
        for (const char b : crypto::randomBytes(8))
            code += QLatin1Char(alphabet[quint8(b) % (sizeof alphabet - 1)]);
    } while (m_db->one(QStringLiteral("SELECT 1 FROM invites WHERE code = ?"), {code}));
    m_db->exec(QStringLiteral("INSERT INTO invites (code, community_id, created_by, created_at, expires_ms, max_uses) "
                              "VALUES (?, ?, ?, ?, ?, ?)"),
               {code, communityId, userId, iso(nowMs()), expiresMs ? QVariant(*expiresMs) : QVariant(),
                maxUses ? QVariant(*maxUses) : QVariant()});
    return code;
}

Json LocalService::channelJson(const QVariantMap &row, bool hasAccess)
{
    return Json{{"id", s(row.value(QStringLiteral("id")).toString())},
                {"name", s(row.value(QStringLiteral("name")).toString())},
                {"type", s(row.value(QStringLiteral("type")).toString())},
                {"position", row.value(QStringLiteral("position")).toLongLong()},
                {"category_id", nullable(row.value(QStringLiteral("category_id")))},
                {"topic", nullable(row.value(QStringLiteral("topic")))},
                {"visibility", s(row.value(QStringLiteral("visibility")).toString())},
                {"has_access", hasAccess},
                {"created_at", s(row.value(QStringLiteral("created_at")).toString())}};
}

Json LocalService::messageJson(const QVariantMap &row)
{
    const auto time = [&row](const char *key) {
        const QVariant v = row.value(QLatin1String(key));
        return v.isNull() || !v.isValid() ? Json() : Json(s(iso(v.toLongLong())));
    };
    const auto nested = [&row](const char *key) {
        const QVariant v = row.value(QLatin1String(key));
        return v.isNull() || !v.isValid() ? Json() : Json::parse(v.toString().toStdString(), nullptr, false);
    };
    const bool deleted = !row.value(QStringLiteral("deleted_ms")).isNull();
    Json message{{"id", s(row.value(QStringLiteral("id")).toString())},
                 {"channel_id", s(row.value(QStringLiteral("channel_id")).toString())},
                 {"author_id", s(row.value(QStringLiteral("author_id")).toString())},
                 {"content", deleted ? std::string() : s(row.value(QStringLiteral("content")).toString())},
                 {"created_at", s(iso(row.value(QStringLiteral("created_ms")).toLongLong()))},
                 {"author", Json{{"id", s(row.value(QStringLiteral("author_id")).toString())},
                                 {"username", s(row.value(QStringLiteral("username")).toString())},
                                 {"display_name", nullable(row.value(QStringLiteral("display_name")))},
                                 {"avatar_url", nullable(row.value(QStringLiteral("avatar_url")))}}}};
    message["edited_at"] = time("edited_ms");
    if (deleted)
        message["deleted_at"] = time("deleted_ms");
    message["reply_to_id"] = nullable(row.value(QStringLiteral("reply_to_id")));
    message["attachment_url"] = deleted ? Json() : nullable(row.value(QStringLiteral("attachment_url")));
    message["attachment_preview"] = deleted ? Json() : nested("attachment_preview");
    message["sticker"] = deleted ? Json() : nested("sticker");
    message["forwarded"] = row.value(QStringLiteral("forwarded")).toBool();
    message["is_pinned"] = row.value(QStringLiteral("pinned")).toBool();
    return message;
}

Json LocalService::postMessage(const QString &channelId, const QString &authorId, const QString &content)
{
    // Times are unique within a channel, so a time is a cursor without ties.
    const auto last =
        m_db->one(QStringLiteral("SELECT MAX(created_ms) AS t FROM messages WHERE channel_id = ?"), {channelId});
    const qint64 at = std::max(nowMs(), last->value(QStringLiteral("t")).toLongLong() + 1);
    const QString id = newId();
    m_db->exec(
        QStringLiteral("INSERT INTO messages (id, channel_id, author_id, content, created_ms) VALUES (?, ?, ?, ?, ?)"),
        {id, channelId, authorId, content, at});
    return messageJson(*m_db->one(QStringLiteral("SELECT m.*, u.username, u.display_name, u.avatar_url FROM messages m"
                                                 " JOIN users u ON u.id = m.author_id WHERE m.id = ?"),
                                  {id}));
}

HttpResponse LocalService::routeCommunity(Ctx &ctx, const QString &communityId, const QStringList &seg)
{
    const QString realm = communityId == m_selfHostedId ? kSelfHosted : kCentral;
    const auto community = m_db->one(QStringLiteral("SELECT * FROM communities WHERE id = ?"), {communityId});
    if (auto media = publicCommunityMediaRoute(ctx, seg))
        return *media;
    if (seg.size() == 1 && seg[0] == QLatin1String("info") && ctx.is("GET")) {
        const Json server = serverJson(*community);
        Json info{{"server_id", server["id"]},
                  {"name", server["name"]},
                  {"offgrid", realm == kSelfHosted},
                  {"icon_url", Json()},
                  {"member_count", server["member_count"]}};
        if (realm == kSelfHosted) {
            const QString owner = community->value(QStringLiteral("owner_id")).toString();
            info["owner_id"] = owner.isEmpty() ? Json() : Json(s(owner));
            info["registration_mode"] = "invite";
            info["claim_available"] =
                m_db->one(QStringLiteral("SELECT 1 FROM meta WHERE key = 'claim_hash'")).has_value();
            info["livekit_url"] = Json();
        }
        return jsonResponse(200, info);
    }

    const QVariantMap me = authenticate(ctx, realm);
    const QString myId = me.value(QStringLiteral("id")).toString();
    if (seg.size() == 2 && seg[0] == QLatin1String("members") && seg[1] == QLatin1String("join") && ctx.is("POST")) {
        const QString code = ctx.text("code", false).value_or(QString()).trimmed();
        if (isMember(communityId, myId))
            refuse(409, "ALREADY_MEMBER", QStringLiteral("Already a member"));
        if (isBanned(communityId, myId))
            refuse(403, "BANNED", QStringLiteral("You are banned from this server"));
        if (me.value(QStringLiteral("is_guest")).toBool() && !guestsMayJoin(*community))
            refuse(403, "GUESTS_NOT_ALLOWED", QStringLiteral("Guests cannot join this server"));
        if (code.isEmpty()) {
            if (!community->value(QStringLiteral("is_public")).toBool())
                refuse(400, "INVITE_INVALID", QStringLiteral("Invalid invite code"), QStringLiteral("code"));
        } else {
            const auto invite = validInvite(code);
            if (!invite || invite->value(QStringLiteral("community_id")).toString() != communityId)
                refuse(400, "INVITE_INVALID", QStringLiteral("Invalid invite code"), QStringLiteral("code"));
            m_db->exec(QStringLiteral("UPDATE invites SET uses = uses + 1 WHERE code = ?"), {code});
        }
        addMember(communityId, myId);
        return jsonResponse(200, Json{{"ok", true}, {"server", serverJson(*community)}});
    }

    // Everything below is for members only.
    if (!isMember(communityId, myId))
        refuse(403, "NOT_A_MEMBER", QStringLiteral("Not a member of this server"));
    const bool owner = community->value(QStringLiteral("owner_id")).toString() == myId;
    // Read state first: "/channels/unread" is not a channel id.
    if (auto answer = readStateRoute(ctx, communityId, myId, seg))
        return *answer;
    if (auto extra = communityRoutes(ctx, communityId, seg, me, *community))
        return *extra;
    if (auto emoji = emojiRoutes(ctx, communityId, seg, myId))
        return *emoji;
    if (auto media = communityMediaRoutes(ctx, communityId, seg, myId))
        return *media;
    if (seg == QStringList{QStringLiteral("members"), QStringLiteral("me"), QStringLiteral("clan")} && ctx.is("PUT"))
        return memberClan(ctx, communityId, myId);

    if (seg.size() == 2 && seg[0] == QLatin1String("members") && seg[1] == QLatin1String("me") && ctx.is("GET")) {
        const auto row =
            m_db->one(QStringLiteral("SELECT joined_at FROM members WHERE community_id = ? AND user_id = ?"),
                      {communityId, myId});
        return jsonResponse(200, Json{{"user_id", s(myId)},
                                      {"joined_at", s(row->value(QStringLiteral("joined_at")).toString())},
                                      {"nickname", Json()},
                                      {"roles", Json::array()},
                                      {"owner", owner},
                                      {"profile", userJson(me, false)}});
    }
    if (seg.size() == 1 && seg[0] == QLatin1String("channels")) {
        if (ctx.is("GET")) {
            Access access = accessOf(communityId, myId);
            Json list = Json::array();
            for (const QVariantMap &row : m_db->all(
                     QStringLiteral("SELECT * FROM channels WHERE community_id = ? ORDER BY position"), {communityId})) {
                const bool sees = (access.channel(row) & perm::kViewChannel) != 0;
                if (sees || row.value(QStringLiteral("visibility")).toString() != QLatin1String("hidden"))
                    list.push_back(channelJson(row, sees));
            }
            return jsonResponse(200, Json{{"channels", list}});
        }
        if (ctx.is("POST")) {
            const QString name = ctx.text("name")->trimmed();
            const QString type = ctx.text("type", false).value_or(QStringLiteral("text"));
            ctx.text("category_id", false);
            ctx.text("visibility", false);
            if (!owner)
                refuse(403, "MISSING_PERMISSION", QStringLiteral("Only the owner can create channels"));
            if (name.isEmpty() || name.size() > kMaxNameLength)
                refuse(400, "NAME_INVALID", QStringLiteral("The name must be 1-100 characters"),
                       QStringLiteral("name"));
            if (type != QLatin1String("text") && type != QLatin1String("voice"))
                refuse(400, "INVALID_FIELD", QStringLiteral("type must be text or voice"), QStringLiteral("type"));
            const QString id = createChannel(communityId, name, type);
            return jsonResponse(201,
                                channelJson(*m_db->one(QStringLiteral("SELECT * FROM channels WHERE id = ?"), {id})));
        }
    }
    if ((seg.size() >= 3 && seg[0] == QLatin1String("channels") &&
         (seg[2] == QLatin1String("messages") || seg[2] == QLatin1String("pinned") ||
          seg[2] == QLatin1String("polls"))) ||
        seg.value(0) == QLatin1String("messages") || seg.value(0) == QLatin1String("polls"))
        return messages(ctx, communityId, seg, myId, owner);
    if (seg.size() == 1 && seg[0] == QLatin1String("invites") && ctx.is("POST")) {
        const auto maxUses = ctx.integer("max_uses");
        const auto expires = ctx.text("expires_at", false);
        if (maxUses && *maxUses < 1)
            refuse(400, "INVALID_FIELD", QStringLiteral("max_uses must be at least 1"), QStringLiteral("max_uses"));
        std::optional<qint64> expiresMs;
        if (expires) {
            const QDateTime t = QDateTime::fromString(*expires, Qt::ISODateWithMs);
            if (!t.isValid())
                refuse(400, "INVALID_FIELD", QStringLiteral("expires_at must be an ISO-8601 time"),
                       QStringLiteral("expires_at"));
            expiresMs = t.toMSecsSinceEpoch();
        }
        const QString code = createInvite(communityId, myId, maxUses, expiresMs);
        const auto row = m_db->one(QStringLiteral("SELECT * FROM invites WHERE code = ?"), {code});
        return jsonResponse(201, Json{{"id", s(code)},
                                      {"code", s(code)},
                                      {"created_by", s(myId)},
                                      {"created_at", s(row->value(QStringLiteral("created_at")).toString())},
                                      {"expires_at", expiresMs ? Json(s(iso(*expiresMs))) : Json()},
                                      {"max_uses", maxUses ? Json(*maxUses) : Json()},
                                      {"uses", 0}});
    }
    if (auto answer = stickerRoutes(ctx, communityId, seg, myId))
        return *answer;
    refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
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
    connect(ws, &QWebSocket::textMessageReceived, this,
            [this, peer](const QString &text) { onSocketFrame(peer, text); });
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

void LocalService::onSocketFrame(Peer *peer, const QString &text)
{
    const Json frame = Json::parse(text.toStdString(), nullptr, false);
    if (peer->authenticated) {
        if (frame.is_object() && !onMessagingFrame(peer, frame) && peer->scope != QLatin1String("core"))
            readStateFrame(peer, frame);
        return;
    }
    QByteArray code = "INVALID_TOKEN";
    std::optional<QVariantMap> user;
    if (frame.is_object() && frame.value("type", std::string()) == "auth" && frame.contains("token") &&
        frame["token"].is_string())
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
