// Guest starts with their per-network limit, Google sign-in and guest upgrade, and a stand-in for
// Google's identity provider: an authorization page that asks for a pretend address (or takes
// "login_hint") and redirects with a code, a token endpoint that checks the PKCE verifier and
// answers an identity token it signed.
#include <QCryptographicHash>
#include <QHostAddress>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include "database.h"
#include "handler_support.h"

namespace localsvc {

namespace {
// Length of a sliding window, not of a fixed clock hour: each start counts until it is 3600
// seconds old.
constexpr qint64 kGuestWindowSecs = 3600;
// Applies while meta holds no guest_limit row, that is, until setGuestLimit is first called.
constexpr int kDefaultGuestLimit = 20;
constexpr qint64 kCodeTtlMs = 10 * 60 * 1000;
constexpr qint64 kIdTokenTtlSecs = 3600;
// Caps the codes kept in memory. Expired ones are swept out only when the cap is reached.
constexpr int kMaxPendingCodes = 1000;
// Written into the "iss" claim by the token endpoint and demanded again by readIdToken, so both
// sides must use this one constant.
const QString kIssuer = QStringLiteral("vebrin-localsvc-idp");
const QString kClientId = QStringLiteral("vebrin-local-desktop");

} // namespace

QString networkOf(const QHostAddress &address)
{
    bool v4 = false;
    // Also succeeds for an IPv4 address mapped into IPv6, so a client counts the same whichever
    // form the socket reports.
    const quint32 ip = address.toIPv4Address(&v4);
    if (v4)
        return QHostAddress(ip & 0xffffff00u).toString() + QStringLiteral("/24");
    Q_IPV6ADDR bytes = address.toIPv6Address();
    // Clears the lower 64 bits, which a single host can change at will within its own network.
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

namespace {

// Without padding, the 32 bytes of a SHA-256 hash always give 43 characters; the authorize step
// checks a challenge for just that length.
QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A loopback redirect address as an installed application registers it: http, 127.0.0.1 or
// localhost, a port, nothing but "/" as path, no query, no fragment.
bool isLoopbackRedirect(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("http") &&
           (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost")) && url.port() > 0 &&
           (url.path().isEmpty() || url.path() == QLatin1String("/")) && !url.hasQuery() && !url.hasFragment() &&
           url.userInfo().isEmpty();
}

// A rough shape test: "a@b" passes, "@b", "a@" and an empty text do not. Passing guarantees at
// least one character before the "@", which googleSignIn needs to derive a username.
bool plausibleEmail(const QString &email)
{
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    return email.size() <= 254 && at > 0 && at < email.size() - 1 && !email.contains(QLatin1Char(' '));
}

QString masked(const QString &email)
{
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    return at <= 0 ? QStringLiteral("***") : email.left(1) + QStringLiteral("***") + email.mid(at);
}

HttpResponse redirectTo(const QUrl &url)
{
    HttpResponse r;
    r.status = 302;
    r.contentType = "text/html; charset=utf-8";
    r.headers.append(qMakePair(QByteArray("Location"), url.toEncoded()));
    // The target address can carry a sign-in code, so the answer must not be kept in a cache.
    r.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
    r.body = "<!doctype html><title>Redirecting</title>";
    return r;
}

// The token endpoint answers in the OAuth form, a bare "error" field, instead of going through
// refuse.
HttpResponse oauthError(int status, const char *error)
{
    HttpResponse r;
    r.status = status;
    r.body = QByteArray::fromStdString(Json{{"error", error}}.dump());
    return r;
}
} // namespace

// Lives in memory apart from the client secret, which guestSide() keeps in the database.
// Restarting therefore clears the guest counts and voids pending codes.
struct AccountsArea::GuestSide
{
    // Written by the authorize step and consumed by the token step, which holds the client to the
    // values recorded here.
    struct Code
    {
        QString challenge;
        // The text as the client sent it, because the token request must repeat it exactly.
        QString redirectUri;
        QString email;
        qint64 expiresMs = 0;
    };
    QHash<QString, QList<qint64>> starts; // network -> times of guest starts in the window
    QHash<QString, Code> codes;           // SHA-256 of the code -> what it stands for
    QSet<QString> spentIdTokens;          // "jti" of identity tokens that made or upgraded an account
    // New with each GuestSide, so identity tokens signed before a restart no longer verify. That
    // is why spentIdTokens need not be stored.
    QByteArray signingKey = crypto::randomBytes(32);
    QString clientSecret;
};

// Creates the state on the first call and hands out the same object afterwards. Guest starts,
// sign-in and the identity provider must all go through here to see the same codes, key and spent
// tokens.
AccountsArea::GuestSide &AccountsArea::guestSide()
{
    if (!m_guestSide) {
        m_guestSide = std::make_shared<GuestSide>();
        // The client secret is kept with the data, so an environment file written earlier still works.
        if (const auto row = core.db->one(QStringLiteral("SELECT value FROM meta WHERE key = 'idp_client_secret'"))) {
            m_guestSide->clientSecret = row->value(QStringLiteral("value")).toString();
        } else {
            m_guestSide->clientSecret = crypto::randomToken(24);
            core.db->exec(QStringLiteral("INSERT INTO meta (key, value) VALUES ('idp_client_secret', ?)"),
                          {m_guestSide->clientSecret});
        }
    }
    return *m_guestSide;
}

// ---- guest limit -------------------------------------------------------------------------------

void AccountsArea::setGuestLimit(int perHour)
{
    // The key has a single row, so a second call replaces the limit. Negative numbers are stored
    // as 0, which refuses every guest start.
    core.db->exec(QStringLiteral("INSERT INTO meta (key, value) VALUES ('guest_limit', ?)"
                                 " ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                  {QString::number(std::max(0, perHour))});
    core.log(QStringLiteral("[operator] guest starts limited to %1 per network and hour").arg(std::max(0, perHour)));
}

int AccountsArea::guestLimit()
{
    const auto row = core.db->one(QStringLiteral("SELECT value FROM meta WHERE key = 'guest_limit'"));
    // Text that is not a number reads as 0 and so closes guest starts altogether.
    return row ? row->value(QStringLiteral("value")).toString().toInt() : kDefaultGuestLimit;
}

// Returning normally means the start is allowed and already counted; a refusal is thrown. Call it
// once for each start, since a second call uses up a second place.
void AccountsArea::guardGuestStart(Ctx &ctx)
{
    refuseBannedNetwork(ctx);
    GuestSide &side = guestSide();
    const QString network = networkOf(ctx.req.peer);
    const qint64 now = core.nowMs();
    // Creates an empty list for a network seen for the first time. The reference stays good
    // because nothing else is added to the hash before the function ends.
    QList<qint64> &times = side.starts[network];
    // Times are appended in order, so after this the front is the oldest start that still counts.
    times.removeIf([now](qint64 t) { return t <= now - kGuestWindowSecs * 1000; });
    // Read again on each call, so a changed limit takes effect with the next start.
    const int limit = guestLimit();
    if (times.size() >= limit) {
        Refusal r{429, "GUEST_RATE_LIMITED", QStringLiteral("Too many guest accounts from this network"), QString()};
        // With a limit of 0 the list can be empty and front() must not be touched; a whole window
        // is given instead.
        const qint64 freeAt = times.isEmpty() ? now + kGuestWindowSecs * 1000 : times.front() + kGuestWindowSecs * 1000;
        // Rounds up to whole seconds so the client does not come back too early: 599,500 ms left
        // give 600. The result is at least 1.
        r.retryAfterSecs = std::max<qint64>(1, (freeAt - now + 999) / 1000);
        throw r;
    }
    // Reached only by allowed starts, so refused attempts do not lengthen the wait.
    times.append(now);
}

// ---- Google sign-in and upgrade ------------------------------------------------------------------

namespace {
// The claims that survive checking. The subject ties an account to the provider, the address is
// used to find or fill an account, and the jti marks the token as used.
struct Identity
{
    QString subject;
    QString email;
    QString jti;
};
} // namespace

namespace {
// Checks in order: terms, signature, issuer and audience, expiry, reuse, address. It only reads
// the spent set; the caller enters the jti, and the two callers do so at different moments.
Identity readIdToken(std::optional<bool> termsAccepted, const QString &token, const QByteArray &key, qint64 nowSecs,
                     const QSet<QString> &spent)
{
    // An absent flag and an explicit false are both refused, since neither equals true.
    if (termsAccepted != true)
        refuse(400, "TERMS_REQUIRED", QStringLiteral("The terms must be accepted"), QStringLiteral("terms_accepted"));
    const auto claims = crypto::verifyJwt(token, key);
    if (!claims || claims->value("iss", std::string()) != s(kIssuer) ||
        claims->value("aud", std::string()) != s(kClientId))
        refuse(401, "INVALID_ID_TOKEN", QStringLiteral("The identity token is not valid"));
    // Read without a default because the signature has passed by now and the token endpoint puts
    // "exp" and "sub" into what it signs. A token is expired from the very second of "exp".
    if ((*claims)["exp"].get<qint64>() <= nowSecs)
        refuse(401, "ID_TOKEN_EXPIRED", QStringLiteral("The identity token has expired"));
    Identity id{q((*claims)["sub"].get<std::string>()), q(claims->value("email", std::string())),
                q(claims->value("jti", std::string()))};
    if (spent.contains(id.jti))
        refuse(401, "ID_TOKEN_USED", QStringLiteral("The identity token was used already"));
    // A missing email claim has become an empty string by now and ends here.
    if (!plausibleEmail(id.email))
        refuse(401, "INVALID_ID_TOKEN", QStringLiteral("The identity token names no address"));
    return id;
}
} // namespace

// Finds the account by linked subject first, refuses if only the address matches, and creates an
// account otherwise. The link comes first so that a linked user gets in even if the account's
// address has changed since.
HttpResponse AccountsArea::googleSignIn(Ctx &ctx)
{
    GuestSide &side = guestSide();
    const Identity id = readIdToken(ctx.flag("terms_accepted"), *ctx.text("id_token"), side.signingKey,
                                    core.nowMs() / 1000, side.spentIdTokens);
    // Stands before the token is marked as spent, so this refusal does not use it up.
    refuseBannedNetwork(ctx);
    // Spent even when refused below, so the same token never signs in twice.
    side.spentIdTokens.insert(id.jti);
    QString userId;
    if (const auto linked =
            core.db->one(QStringLiteral("SELECT p.user_id FROM provider_identities p JOIN users u ON u.id = p.user_id"
                                        " WHERE p.provider = 'google' AND p.subject = ?"),
                         {id.subject})) {
        userId = linked->value(QStringLiteral("user_id")).toString();
    } else if (const auto byEmail =
                   core.db->one(QStringLiteral("SELECT email FROM users WHERE realm = ? AND lower(email) = lower(?)"),
                                {kCentral, id.email})) {
        // The same address alone proves nothing of the account: its owner signs in with the password.
        Refusal r{409, "ACCOUNT_EXISTS",
                  QStringLiteral("An account with this address exists; sign in with its password"), QString()};
        r.extra = Json{{"masked_email", s(masked(byEmail->value(QStringLiteral("email")).toString()))}};
        throw r;
    } else {
        userId = newId();
        QString base = id.email.left(id.email.indexOf(QLatin1Char('@')));
        // Keeps ASCII letters and digits only: "jo.smith+x" becomes "josmithx".
        base.removeIf([](QChar c) { return !(c.unicode() < 128 && c.isLetterOrNumber()); });
        // Also covers a local part of which nothing is left: "jo" becomes "jouser" and an empty
        // base becomes "user".
        if (base.size() < 3)
            base += QStringLiteral("user");
        base = base.left(24);
        QString username = base;
        // Compares without regard to case. Each further try puts six fresh hex digits after the
        // base, not after the last try, so a name has at most 24 + 6 = 30 characters.
        while (core.db->one(QStringLiteral("SELECT id FROM users WHERE realm = ? AND lower(username) = lower(?)"),
                            {kCentral, username}))
            username = base + QString::fromLatin1(crypto::randomBytes(3).toHex());
        core.db->exec(QStringLiteral("INSERT INTO users (id, realm, email, username, email_verified, created_at)"
                                     " VALUES (?, ?, ?, ?, 1, ?)"),
                      {userId, kCentral, id.email, username, iso(core.nowMs())});
    }
    // Also runs when the link was found above, so the statement has to cope with a row that is
    // already there.
    core.db->exec(QStringLiteral("INSERT OR REPLACE INTO provider_identities (provider, subject, user_id, created_at)"
                                 " VALUES ('google', ?, ?, ?)"),
                  {id.subject, userId, iso(core.nowMs())});
    // Applies to linked accounts in practice, and must come before issueTokens so that a banned
    // account gets no session.
    if (const auto user = core.db->one(QStringLiteral("SELECT * FROM users WHERE id = ?"), {userId}))
        refuseBannedAccount(*user);
    return jsonResponse(200, issueTokens(userId));
}

// Turns the calling guest into a full account under the same user id, so whatever refers to that
// id stays attached. The username is left as it was.
HttpResponse AccountsArea::googleUpgrade(Ctx &ctx)
{
    const QVariantMap &me = ctx.user();
    if (!me.value(QStringLiteral("is_guest")).toBool())
        refuse(409, "NOT_GUEST", QStringLiteral("This account is not a guest account"));
    GuestSide &side = guestSide();
    const Identity id = readIdToken(ctx.flag("terms_accepted"), *ctx.text("id_token"), side.signingKey,
                                    core.nowMs() / 1000, side.spentIdTokens);
    const QString myId = me.value(QStringLiteral("id")).toString();
    // Holds an account that stands in the way: one linked to this subject or, failing that,
    // another one with the same address. The caller's own row is left out of the address search.
    std::optional<QVariantMap> other;
    if (const auto linked =
            core.db->one(QStringLiteral("SELECT u.* FROM provider_identities p JOIN users u ON u.id = p.user_id"
                                        " WHERE p.provider = 'google' AND p.subject = ?"),
                         {id.subject}))
        other = linked;
    else
        other =
            core.db->one(QStringLiteral("SELECT * FROM users WHERE realm = ? AND lower(email) = lower(?) AND id <> ?"),
                         {kCentral, id.email, myId});
    // Thrown before the jti is entered as spent, so the same token can still be used for signing
    // in to the existing account.
    if (other) {
        Refusal r{409, "ACCOUNT_EXISTS", QStringLiteral("This Google account already has an account"), QString()};
        r.extra = Json{{"masked_email", s(masked(other->value(QStringLiteral("email")).toString()))}};
        throw r;
    }
    core.db->exec(QStringLiteral("UPDATE users SET email = ?, email_verified = 1, is_guest = 0 WHERE id = ?"),
                  {id.email, myId});
    core.db->exec(QStringLiteral("INSERT INTO provider_identities (provider, subject, user_id, created_at)"
                                 " VALUES ('google', ?, ?, ?)"),
                  {id.subject, myId, iso(core.nowMs())});
    // Entered only once the account and its link are written, unlike in googleSignIn.
    side.spentIdTokens.insert(id.jti);
    return jsonResponse(200, issueTokens(myId));
}

// ---- the stand-in identity provider --------------------------------------------------------------

QStringList AccountsArea::identityProviderEnv()
{
    // Calls guestSide(), so asking for these settings is enough to create and store the client
    // secret. The two addresses lead to the branches of identityProvider.
    return {QStringLiteral("GOOGLE_DESKTOP_CLIENT_ID=") + kClientId,
            QStringLiteral("GOOGLE_DESKTOP_CLIENT_SECRET=") + guestSide().clientSecret,
            QStringLiteral("GOOGLE_OAUTH_AUTHORIZE_URL=") + core.baseUrl() + QStringLiteral("/idp/authorize"),
            QStringLiteral("GOOGLE_OAUTH_TOKEN_URL=") + core.baseUrl() + QStringLiteral("/idp/token")};
}

// The authorize step records a code and sends the browser back with it; the token step trades that
// code for a signed identity token, which googleSignIn or googleUpgrade then accepts.
HttpResponse AccountsArea::identityProvider(Ctx &ctx, const QStringList &seg)
{
    GuestSide &side = guestSide();
    const qint64 now = core.nowMs();
    if (seg.size() == 1 && seg[0] == QLatin1String("authorize") && ctx.is("GET")) {
        const QUrl redirect(ctx.param("redirect_uri"), QUrl::StrictMode);
        // Answered with a page and not a redirect, because the address to go back to has not been
        // accepted yet.
        if (ctx.param("client_id") != kClientId || !isLoopbackRedirect(redirect))
            return htmlResponse(400, QStringLiteral("Sign-in refused"),
                                QStringLiteral("Unknown client or redirect address."));
        const QString challenge = ctx.param("code_challenge");
        // Only S256 is taken, and 43 characters is the length of an unpadded base64url SHA-256
        // hash.
        if (ctx.param("response_type") != QLatin1String("code") ||
            ctx.param("code_challenge_method") != QLatin1String("S256") || challenge.size() != 43)
            return htmlResponse(400, QStringLiteral("Sign-in refused"),
                                QStringLiteral("A PKCE challenge (S256) is required."));
        const QString state = ctx.param("state");
        QUrl back = redirect;
        QUrlQuery answer;
        if (ctx.param("cancel") == QLatin1String("1")) {
            // Encoded by hand because addQueryItem expects encoded text; a state of "a&b" must
            // travel as "a%26b" or it would split into two items.
            answer.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(state)));
            answer.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
            back.setQuery(answer);
            return redirectTo(back);
        }
        const QString hint = ctx.param("login_hint").trimmed();
        // The first visit usually has no hint, which fails this test and so brings up the form.
        if (!plausibleEmail(hint)) {
            // The page that asks for a pretend address; it comes back here with "login_hint".
            QString hidden;
            // All parameters travel through the form so that the second request passes the same
            // checks again. Escaping keeps a quote in a value from ending the attribute.
            for (const char *key : {"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                                    "code_challenge_method", "state"})
                hidden += QStringLiteral("<input type=hidden name=%1 value=\"%2\">")
                              .arg(QLatin1String(key), ctx.param(key).toHtmlEscaped());
            HttpResponse r;
            r.contentType = "text/html; charset=utf-8";
            r.body =
                (QStringLiteral("<!doctype html><meta charset=utf-8><title>Local sign-in</title>"
                                "<h1>Local identity provider</h1><p>Pretend to be any address; nothing is sent.</p>"
                                "<form method=get action=\"/idp/authorize\">") +
                 hidden +
                 QStringLiteral("<label>Address <input type=email name=login_hint required></label>"
                                "<button>Continue</button></form>"
                                "<form method=get action=\"/idp/authorize\">") +
                 hidden + QStringLiteral("<input type=hidden name=cancel value=1><button>Cancel</button></form>"))
                    .toUtf8();
            return r;
        }
        // Sweeps first and measures again below, since it may be that none of the codes has
        // expired.
        if (side.codes.size() >= kMaxPendingCodes)
            side.codes.removeIf([now](const auto &it) { return it.value().expiresMs <= now; });
        if (side.codes.size() >= kMaxPendingCodes)
            refuse(503, "BUSY", QStringLiteral("Too many sign-ins under way"));
        const QString code = crypto::randomToken(24);
        // Only the hash of the code is kept; the code itself goes out in the redirect. The address
        // is put in lower case so that different spellings lead to the same subject later.
        side.codes.insert(crypto::sha256Hex(code),
                          GuestSide::Code{challenge, ctx.param("redirect_uri"), hint.toLower(), now + kCodeTtlMs});
        answer.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(state)));
        answer.addQueryItem(QStringLiteral("code"), code);
        answer.addQueryItem(QStringLiteral("scope"), QStringLiteral("openid%20email%20profile"));
        back.setQuery(answer);
        return redirectTo(back);
    }
    if (seg.size() == 1 && seg[0] == QLatin1String("token") && ctx.is("POST")) {
        if (!ctx.req.header("content-type").startsWith("application/x-www-form-urlencoded"))
            return oauthError(400, "invalid_request");
        // In form encoding "+" stands for a space, which QUrlQuery does not translate. The
        // replacement must precede decoding, or a real plus sent as "%2B" would be lost as well.
        const QUrlQuery form(QString::fromUtf8(QByteArray(ctx.req.body).replace('+', ' ')));
        const auto field = [&](const char *name) {
            return form.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
        };
        // Checked before the code is looked up, so a request with a wrong secret does not use the
        // code up.
        if (field("client_id") != kClientId || field("client_secret") != side.clientSecret)
            return oauthError(401, "invalid_client");
        if (field("grant_type") != QLatin1String("authorization_code"))
            return oauthError(400, "unsupported_grant_type");
        const QString key = crypto::sha256Hex(field("code"));
        const auto it = side.codes.constFind(key);
        if (it == side.codes.cend())
            return oauthError(400, "invalid_grant");
        // Copied, because removing the entry makes the iterator invalid.
        const GuestSide::Code code = it.value();
        side.codes.remove(key); // a code is good for one attempt, right or wrong
        const QString verifier = field("code_verifier");
        // Hashing the verifier must reproduce the challenge from the authorize step, which shows
        // that the same client started the sign-in. The length bounds come first and spare hashing
        // an oversized value.
        const bool verified =
            verifier.size() >= 43 && verifier.size() <= 128 &&
            base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)) == code.challenge;
        // Expiry, a different redirect address and a wrong verifier get the same answer as an
        // unknown code.
        if (code.expiresMs <= now || field("redirect_uri") != code.redirectUri || !verified)
            return oauthError(400, "invalid_grant");
        const qint64 secs = now / 1000;
        // The subject is derived from the address alone, "local-" plus 24 hex digits, so one
        // address leads to the same linked account every time, even after a restart.
        const Json claims{{"iss", s(kIssuer)},
                          {"aud", s(kClientId)},
                          {"sub", s(QStringLiteral("local-") + crypto::sha256Hex(code.email).left(24))},
                          {"email", s(code.email)},
                          {"email_verified", true},
                          {"iat", secs},
                          {"exp", secs + kIdTokenTtlSecs},
                          {"jti", s(crypto::randomToken(12))}};
        return jsonResponse(200, Json{{"id_token", s(crypto::signJwt(claims, side.signingKey))},
                                      {"access_token", s(crypto::randomToken(24))},
                                      {"token_type", "Bearer"},
                                      {"expires_in", kIdTokenTtlSecs},
                                      {"scope", "openid email profile"}});
    }
    // Reached by unknown paths and by wrong methods, such as a GET on "token".
    refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
}

} // namespace localsvc
