// Accounts and sessions of the local service: tokens and their checks, sign-up, sign-in, guests,
// refresh, guest upgrade, address confirmation and password reset on the central side; sign-up and
// password change on the self-hosted server.
#include <QDir>
#include <QFile>
#include <QUrlQuery>

#include <stdexcept>

#include "database.h"
#include "handler_support.h"

namespace localsvc {
namespace {
// Both kinds of mail link, confirmation and reset, take this one lifetime of 86400 seconds,
// because sendMail uses it whatever the purpose.
constexpr qint64 kMailTokenTtlSecs = 24 * 3600;
constexpr qint64 kResendIntervalSecs = 60; // one confirmation mail per account per minute
constexpr int kMinPassword = 8;
constexpr int kMaxPassword = 256;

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

// Returns only for a password of 8 to 256 QString units. The field argument names the request
// field the refusal belongs to; changePassword passes "new_password".
void checkPassword(const QString &password, const QString &field = QStringLiteral("password"))
{
    // Tested before the length, so a missing password gets its own code instead of
    // PASSWORD_TOO_SHORT.
    if (password.isEmpty())
        refuse(400, "PASSWORD_REQUIRED", QStringLiteral("Password is required"), field);
    if (password.size() < kMinPassword)
        refuse(400, "PASSWORD_TOO_SHORT", QStringLiteral("Password must be at least 8 characters"), field);
    if (password.size() > kMaxPassword)
        refuse(400, "PASSWORD_TOO_LONG", QStringLiteral("Password is too long"), field);
}
} // namespace

// Signs an access token that is not stored and adds a refresh token row that is. It checks only
// that the account exists, so bans, passwords and confirmation are for the caller to settle first.
Json AccountsArea::issueTokens(const QString &userId)
{
    const auto user = core.db->one(QStringLiteral("SELECT * FROM users WHERE id = ?"), {userId});
    // Callers have just written or read this account, so a missing row is an internal error and
    // not a refusal meant for the client.
    if (!user)
        throw std::runtime_error("issuing tokens for a missing account");
    // Token times are in whole seconds while nowMs counts milliseconds. Every comparison with exp
    // or expires_at has to divide by 1000 in the same way.
    const qint64 now = core.nowMs() / 1000;
    Json claims{{"sub", s(userId)},
                {"iat", now},
                {"exp", now + core.options.accessTtlSecs},
                {"realm", s(user->value(QStringLiteral("realm")).toString())},
                {"username", s(user->value(QStringLiteral("username")).toString())},
                {"guest", user->value(QStringLiteral("is_guest")).toBool()}};
    // The claim is left out when the account has no address, as with a guest, so readers of the
    // token must not expect it.
    if (const QString email = user->value(QStringLiteral("email")).toString(); !email.isEmpty())
        claims["email"] = s(email);
    // The table gets only the SHA-256 of the token; the plain text exists in the answer alone.
    // That is why refresh hashes what the client sends before it looks for the row.
    const QString refreshToken = crypto::randomToken(32);
    core.db->exec(QStringLiteral("INSERT INTO refresh_tokens (hash, user_id, expires_at) VALUES (?, ?, ?)"),
                  {crypto::sha256Hex(refreshToken), userId, now + core.options.refreshTtlSecs});
    return Json{{"access_token", s(crypto::signJwt(claims, m_jwtKey))},
                {"refresh_token", s(refreshToken)},
                {"token_type", "Bearer"},
                {"expires_in", core.options.accessTtlSecs},
                {"user", core.central->userJson(*user, true)}};
}

// Returns the account row, or nullopt with the reason in *code. The pointer must be valid, and on
// success *code is left as it was. The row is read afresh on each call, so changes to the account
// count even while the token's own claims are older.
std::optional<QVariantMap> AccountsArea::userForToken(const QString &token, const QString &realm, QByteArray *code)
{
    // Tokens of both realms are signed with the same key, so the realm claim is what keeps a token
    // of one side from being accepted on the other.
    const auto claims = crypto::verifyJwt(token, m_jwtKey);
    if (!claims || claims->value("realm", std::string()) != s(realm)) {
        *code = "INVALID_TOKEN";
        return std::nullopt;
    }
    // The token is already dead in the second named by exp: with exp 1000 it is refused as soon as
    // the clock reads 1000. Reading exp and sub without a default relies on issueTokens putting
    // both into every token.
    if ((*claims)["exp"].get<qint64>() <= core.nowMs() / 1000) {
        *code = "TOKEN_EXPIRED";
        return std::nullopt;
    }
    // Covers an account deleted after the token was signed: the signature still holds, but no row
    // is found.
    const auto user = core.db->one(QStringLiteral("SELECT * FROM users WHERE id = ? AND realm = ?"),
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

// Takes the token from the authorization header and leaves the decision to authenticateToken.
void AccountsArea::authenticate(Ctx &ctx, const QString &realm)
{
    const QByteArray header = ctx.req.header("authorization");
    // "Bearer " is 7 characters long, so a header of that size or less carries no token.
    if (!header.startsWith("Bearer ") || header.size() <= 7)
        refuse(401, "UNAUTHORIZED", QStringLiteral("Sign-in required"));
    authenticateToken(ctx, QString::fromLatin1(header.mid(7).trimmed()), realm);
}

// Turns the reason from userForToken into a refusal, 403 for a ban and 401 for the rest. On
// success the full account row is left in ctx.me.
void AccountsArea::authenticateToken(Ctx &ctx, const QString &token, const QString &realm)
{
    QByteArray code;
    const auto user = userForToken(token, realm, &code);
    if (!user && code == "ACCOUNT_BANNED")
        refuse(403, "ACCOUNT_BANNED", QStringLiteral("This account is banned"));
    // The code is passed on as it is, so a client can tell an expired token, which refresh can
    // replace, from one that is invalid.
    if (!user)
        refuse(401, code.constData(),
               code == "TOKEN_EXPIRED" ? QStringLiteral("Token expired") : QStringLiteral("Invalid token"));
    ctx.me = user;
}

// Nothing is sent over the network: the message goes to the outbox. The purpose is stored as
// given, and verifyEmail and resetPassword search for exactly "verify" and "reset", so a caller
// must use those words. Limits on how often mail is made are also left to the callers.
void AccountsArea::sendMail(const QString &userId, const QString &email, const QString &purpose)
{
    const QString token = crypto::randomToken(24);
    core.db->exec(QStringLiteral("INSERT INTO mail_tokens (hash, user_id, purpose, expires_at) VALUES (?, ?, ?, ?)"),
                  {crypto::sha256Hex(token), userId, purpose, core.nowMs() / 1000 + kMailTokenTtlSecs});
    const bool verify = purpose == QLatin1String("verify");
    const QString link =
        core.baseUrl() +
        (verify ? QStringLiteral("/auth/verify?token=") : QStringLiteral("/auth/reset-password?token=")) + token;
    // Filled in both modes. In memory mode it is the one place that keeps the link, since the
    // function returns before the file is written.
    m_outbox.append(link);
    const QString subject = verify ? QStringLiteral("Confirm your address") : QStringLiteral("Reset your password");
    if (core.options.memory) {
        core.log(QStringLiteral("[mail] \"%1\" for %2 kept in the in-memory outbox").arg(subject, maskedEmail(email)));
        return;
    }
    QFile file(QDir(core.options.dataDir).filePath(QStringLiteral("outbox.txt")));
    if (file.open(QIODevice::Append)) {
        // Narrowed to the owner before the text is written, because the file holds working links.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        file.write(QStringLiteral("Date: %1\nTo: %2\nSubject: %3\n\n%4\n\n")
                       .arg(iso(core.nowMs()), email, subject, link)
                       .toUtf8());
    }
    // The link is a credential: the log names the outbox, not the link.
    core.log(QStringLiteral("[mail] \"%1\" for %2 written to %3").arg(subject, maskedEmail(email), file.fileName()));
}

// Shared by registerAccount and upgrade. The checks run in a fixed order and the first that fails
// is the one reported; the database is asked only once the input has the right form. exceptUserId
// names the account whose own username does not count as taken.
AccountsArea::NewAccount AccountsArea::readNewAccount(Ctx &ctx, const QString &exceptUserId)
{
    // The password is read as optional, so a missing one becomes empty and checkPassword refuses
    // it with PASSWORD_REQUIRED. It is not trimmed, unlike the other two, because spaces may be
    // part of it.
    NewAccount account{ctx.text("email")->trimmed(), ctx.text("username")->trimmed(),
                       ctx.text("password", false).value_or(QString())};
    if (ctx.flag("terms_accepted") != true)
        refuse(400, "TERMS_REQUIRED", QStringLiteral("The terms must be accepted"), QStringLiteral("terms_accepted"));
    if (!validUsername(account.username))
        refuse(400, "USERNAME_INVALID", QStringLiteral("Username must be 3-32 characters"), QStringLiteral("username"));
    if (!validEmail(account.email))
        refuse(400, "EMAIL_INVALID", QStringLiteral("Enter a valid email address"), QStringLiteral("email"));
    checkPassword(account.password);
    if (core.db->one(QStringLiteral("SELECT id FROM users WHERE realm = ? AND lower(email) = lower(?)"),
                     {kCentral, account.email}))
        refuse(409, "EMAIL_TAKEN", QStringLiteral("Email already registered"), QStringLiteral("email"));
    // Leaving out the caller's own id lets a guest keep its generated name when it upgrades.
    if (core.db->one(QStringLiteral("SELECT id FROM users WHERE realm = ? AND lower(username) = lower(?) AND id <> ?"),
                     {kCentral, account.username, exceptUserId}))
        refuse(409, "USERNAME_TAKEN", QStringLiteral("Username already taken"), QStringLiteral("username"));
    return account;
}

// Gives no tokens: login refuses the account until the mailed link has been followed.
HttpResponse AccountsArea::registerAccount(Ctx &ctx)
{
    const NewAccount account = readNewAccount(ctx, QStringLiteral(""));
    const QString &email = account.email;
    const QString &username = account.username;
    const QString &password = account.password;
    const QString id = newId();
    core.db->exec(
        QStringLiteral(
            "INSERT INTO users (id, realm, email, username, password_hash, created_at) VALUES (?, ?, ?, ?, ?, ?)"),
        {id, kCentral, email, username, crypto::hashPassword(password), iso(core.nowMs())});
    sendMail(id, email, QStringLiteral("verify"));
    // Starts the resend interval, so asking for another mail right after sign-up is refused for
    // the first minute.
    m_lastMailMs.insert(id, core.nowMs());
    // Read back so that the answer also shows the columns the insert left to the table.
    const auto user = core.db->one(QStringLiteral("SELECT * FROM users WHERE id = ?"), {id});
    return jsonResponse(201,
                        Json{{"user", core.central->userJson(*user, true)}, {"email_verification_required", true}});
}

// Refusals by network and by guess count come first, then the password check, and last the state
// of the account.
HttpResponse AccountsArea::login(Ctx &ctx)
{
    const QString email = ctx.text("email")->trimmed();
    const QString password = *ctx.text("password");
    refuseBannedNetwork(ctx);
    const QString network = networkOf(ctx.req.peer);
    // Done before the lookup, so the limit applies to addresses without an account too.
    refuseGuessing(email, network);
    const auto user = core.db->one(QStringLiteral("SELECT * FROM users WHERE realm = ? AND lower(email) = lower(?)"),
                                   {kCentral, email});
    // An unknown address and a wrong password both count as a failed sign-in and get the same code
    // and text.
    const auto wrong = [this, email, network] {
        signInFailed(email, network);
        refuse(401, "INVALID_CREDENTIALS", QStringLiteral("Invalid email or password"));
    };
    if (!user)
        wrong();
    const QString id = user->value(QStringLiteral("id")).toString();
    // The rest of the sign-in is a callback that runs when the check is done. It captures copies,
    // not references, so it does not depend on the locals of login still being there.
    return afterPasswordCheck(
        password, user->value(QStringLiteral("password_hash")).toString(), [this, id, email, network, wrong](bool right) {
            if (!right)
                wrong();
            // Called before the ban and confirmation checks, so a right password is not counted as
            // a guess even if the sign-in is then refused.
            signInSucceeded(email, network);
            // Read again: the account may have changed during the check.
            const auto now = core.db->one(QStringLiteral("SELECT * FROM users WHERE id = ?"), {id});
            if (!now)
                refuse(401, "INVALID_CREDENTIALS", QStringLiteral("Invalid email or password"));
            // Ban and missing confirmation are reported only after the password was right, so they
            // are told only to someone who knows it.
            refuseBannedAccount(*now);
            if (!now->value(QStringLiteral("email_verified")).toBool())
                refuse(403, "EMAIL_NOT_VERIFIED", QStringLiteral("Please confirm your email before signing in"),
                       QStringLiteral("email"));
            return jsonResponse(200, issueTokens(id));
        });
}

// The row gets neither address nor password hash, so these tokens are what the guest holds until
// upgrade sets both.
HttpResponse AccountsArea::guest(Ctx &ctx)
{
    if (ctx.flag("terms_accepted") != true)
        refuse(400, "TERMS_REQUIRED", QStringLiteral("The terms must be accepted"), QStringLiteral("terms_accepted"));
    guardGuestStart(ctx);
    const QString id = newId();
    // Five random bytes give ten hex digits, so the name has 15 characters, such as
    // "guest0a1b2c3d4e".
    const QString username = QStringLiteral("guest") + QString::fromLatin1(crypto::randomBytes(5).toHex());
    core.db->exec(
        QStringLiteral("INSERT INTO users (id, realm, username, is_guest, created_at) VALUES (?, ?, ?, 1, ?)"),
        {id, kCentral, username, iso(core.nowMs())});
    return jsonResponse(201, issueTokens(id));
}

// Trades a refresh token for a new pair. The old one is marked used and gets 401 if it is shown
// again, so the client must store the new one. The join on users holds the token to its realm.
HttpResponse AccountsArea::refresh(Ctx &ctx, const QString &realm)
{
    const QString token = *ctx.text("refresh_token");
    const auto row = core.db->one(
        QStringLiteral("SELECT r.user_id, r.expires_at, r.used FROM refresh_tokens r JOIN users u ON u.id = r.user_id"
                       " WHERE r.hash = ? AND u.realm = ?"),
        {crypto::sha256Hex(token), realm});
    // Unknown, used, expired and wrong-realm tokens get one and the same answer.
    if (!row || row->value(QStringLiteral("used")).toBool() ||
        row->value(QStringLiteral("expires_at")).toLongLong() <= core.nowMs() / 1000)
        refuse(401, "INVALID_REFRESH_TOKEN", QStringLiteral("Session expired, please sign in again"));
    // Comes before the token is marked used, so a refusal for a ban does not spend it.
    if (const auto owner =
            core.db->one(QStringLiteral("SELECT * FROM users WHERE id = ?"), {row->value(QStringLiteral("user_id"))}))
        refuseBannedAccount(*owner);
    core.db->exec(QStringLiteral("UPDATE refresh_tokens SET used = 1 WHERE hash = ?"), {crypto::sha256Hex(token)});
    return jsonResponse(200, issueTokens(row->value(QStringLiteral("user_id")).toString()));
}

// Changes the guest's row in place, so the id stays the same and whatever refers to it still fits.
HttpResponse AccountsArea::upgrade(Ctx &ctx)
{
    const QVariantMap &me = ctx.user();
    if (!me.value(QStringLiteral("is_guest")).toBool())
        refuse(409, "NOT_GUEST", QStringLiteral("This account is not a guest account"));
    const QString id = me.value(QStringLiteral("id")).toString();
    const NewAccount account = readNewAccount(ctx, id);
    const QString &email = account.email;
    const QString &username = account.username;
    const QString &password = account.password;
    core.db->exec(QStringLiteral("UPDATE users SET email = ?, username = ?, password_hash = ?, is_guest = 0, "
                                 "email_verified = 0 WHERE id = ?"),
                  {email, username, crypto::hashPassword(password), id});
    sendMail(id, email, QStringLiteral("verify"));
    m_lastMailMs.insert(id, core.nowMs());
    // Must follow the update, because issueTokens reads the row for its claims: the new pair
    // carries the new name, the address and guest as false. The session goes on although the
    // address is unconfirmed, but a later login asks for confirmation.
    Json answer = issueTokens(id);
    answer["email_verification_required"] = true;
    return jsonResponse(200, answer);
}

HttpResponse AccountsArea::passwordReset(Ctx &ctx)
{
    const QString email = ctx.text("email")->trimmed();
    // Runs before the lookup, so known and unknown addresses meet the limit alike.
    throttlePasswordReset(email);
    // The same answer whether or not the address has an account.
    if (const auto user =
            core.db->one(QStringLiteral("SELECT id, email FROM users WHERE realm = ? AND lower(email) = lower(?)"),
                         {kCentral, email}))
        sendMail(user->value(QStringLiteral("id")).toString(), user->value(QStringLiteral("email")).toString(),
                 QStringLiteral("reset"));
    return jsonResponse(200, Json{{"ok", true}});
}

// An unknown or already confirmed address gets the plain ok and no mail is made.
HttpResponse AccountsArea::resendConfirmation(Ctx &ctx)
{
    const QString email = ctx.text("email")->trimmed();
    const auto user = core.db->one(
        QStringLiteral("SELECT id, email, email_verified FROM users WHERE realm = ? AND lower(email) = lower(?)"),
        {kCentral, email});
    if (user && !user->value(QStringLiteral("email_verified")).toBool()) {
        const QString id = user->value(QStringLiteral("id")).toString();
        // With no earlier mail on record the default 0 makes the interval huge, so the request
        // passes.
        const qint64 since = core.nowMs() - m_lastMailMs.value(id, 0);
        if (since < kResendIntervalSecs * 1000) {
            Refusal r{429, "RATE_LIMITED", QStringLiteral("Please wait before asking again"), QString()};
            // Rounds up to whole seconds. 12300 ms after the last mail, 47700 ms remain; (47700 +
            // 999) / 1000 gives 48, whereas plain division would give 47 and invite a retry that
            // is still too early.
            r.retryAfterSecs = std::max<qint64>(1, (kResendIntervalSecs * 1000 - since + 999) / 1000);
            throw r;
        }
        sendMail(id, user->value(QStringLiteral("email")).toString(), QStringLiteral("verify"));
        m_lastMailMs.insert(id, core.nowMs());
    }
    return jsonResponse(200, Json{{"ok", true}});
}

// Reached from a link in a mail, so a bad token is answered with an HTML page and not with a JSON
// refusal.
HttpResponse AccountsArea::verifyEmail(Ctx &ctx)
{
    const QString hash = crypto::sha256Hex(ctx.param("token"));
    const auto row = core.db->one(
        QStringLiteral("SELECT user_id, expires_at, used FROM mail_tokens WHERE hash = ? AND purpose = 'verify'"),
        {hash});
    if (!row || row->value(QStringLiteral("used")).toBool() ||
        row->value(QStringLiteral("expires_at")).toLongLong() <= core.nowMs() / 1000)
        return htmlResponse(400, QStringLiteral("Link expired"),
                            QStringLiteral("This confirmation link is not valid any more."));
    // Both updates belong together: a token marked used without the account being confirmed would
    // leave the user with a dead link.
    core.db->transaction();
    core.db->exec(QStringLiteral("UPDATE mail_tokens SET used = 1 WHERE hash = ?"), {hash});
    core.db->exec(QStringLiteral("UPDATE users SET email_verified = 1 WHERE id = ?"),
                  {row->value(QStringLiteral("user_id"))});
    core.db->commit();
    return htmlResponse(200, QStringLiteral("Address confirmed"),
                        QStringLiteral("Your address is confirmed. You can sign in now."));
}

// Only shows the form and passes the token through a hidden field; the token is checked when
// resetPassword receives it. Escaping keeps quotes in the token from ending the attribute, and
// minlength is only a hint to the browser, as checkPassword decides.
HttpResponse AccountsArea::resetPasswordPage(Ctx &ctx)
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

// Serves both the HTML form and JSON clients; the content type decides how the body is read and
// which kind of success answer is sent.
HttpResponse AccountsArea::resetPassword(Ctx &ctx)
{
    QString token;
    QString password;
    const bool form = ctx.req.header("content-type").startsWith("application/x-www-form-urlencoded");
    if (form) {
        // Forms send a space as "+", which QUrlQuery does not translate. Replacing it before
        // percent-decoding keeps a real plus intact: "a+b%2Bc" becomes "a b+c".
        QUrlQuery fields(QString::fromUtf8(QByteArray(ctx.req.body).replace('+', ' ')));
        token = fields.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        password = fields.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
    } else {
        token = *ctx.text("token");
        password = *ctx.text("password");
    }
    // Checked before the token is touched, so a password that is too short does not use up the
    // link.
    checkPassword(password);
    const QString hash = crypto::sha256Hex(token);
    // The purpose in the query keeps a confirmation link from being used to set a password.
    const auto row = core.db->one(
        QStringLiteral("SELECT user_id, expires_at, used FROM mail_tokens WHERE hash = ? AND purpose = 'reset'"),
        {hash});
    if (!row || row->value(QStringLiteral("used")).toBool() ||
        row->value(QStringLiteral("expires_at")).toLongLong() <= core.nowMs() / 1000)
        refuse(400, "INVALID_RESET_TOKEN", QStringLiteral("This reset link is not valid any more"));
    const QVariant userId = row->value(QStringLiteral("user_id"));
    core.db->exec(QStringLiteral("UPDATE mail_tokens SET used = 1 WHERE hash = ?"), {hash});
    // Following the link proves the address as well.
    core.db->exec(QStringLiteral("UPDATE users SET password_hash = ?, email_verified = 1 WHERE id = ?"),
                  {crypto::hashPassword(password), userId});
    // Marks every refresh token of the account as used, so sessions opened before the reset cannot
    // be extended.
    core.db->exec(QStringLiteral("UPDATE refresh_tokens SET used = 1 WHERE user_id = ?"), {userId});
    if (form)
        return htmlResponse(200, QStringLiteral("Password changed"),
                            QStringLiteral("Your password is changed. You can sign in now."));
    return jsonResponse(200, Json{{"ok", true}});
}

// There are two ways in: a claim token makes the new account the owner, and otherwise an invite is
// needed. A claim token that is present decides alone; if it is wrong, the invite code is not
// tried instead.
HttpResponse AccountsArea::selfHostedRegister(Ctx &ctx)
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
        const auto stored = core.db->one(QStringLiteral("SELECT value FROM meta WHERE key = 'claim_hash'"));
        // The stored hash is deleted by the first successful claim, so later ones find no row and
        // are refused.
        if (!stored || stored->value(QStringLiteral("value")).toString() != crypto::sha256Hex(claim))
            refuse(403, "INVALID_CLAIM_TOKEN", QStringLiteral("The claim token is not valid"),
                   QStringLiteral("claim_token"));
        owner = true;
    } else {
        invite = core.central->validInvite(inviteCode);
        // The invite must also belong to the community of this server; one for another community
        // is refused.
        if (!invite || invite->value(QStringLiteral("community_id")).toString() != core.selfHostedId)
            refuse(403, "INVITE_REQUIRED", QStringLiteral("A valid invite code is required"),
                   QStringLiteral("invite_code"));
    }
    if (core.db->one(QStringLiteral("SELECT id FROM users WHERE realm = ? AND lower(username) = lower(?)"),
                     {kSelfHosted, username}))
        refuse(409, "USERNAME_TAKEN", QStringLiteral("Username already taken"), QStringLiteral("username"));
    const QString id = newId();
    // email_verified is set at once because this sign-up asks for no address that could be
    // confirmed.
    core.db->exec(QStringLiteral("INSERT INTO users (id, realm, username, password_hash, email_verified, created_at) "
                                 "VALUES (?, ?, ?, ?, 1, ?)"),
                  {id, kSelfHosted, username, crypto::hashPassword(password), iso(core.nowMs())});
    if (owner) {
        core.db->exec(QStringLiteral("DELETE FROM meta WHERE key = 'claim_hash'"));
        core.db->exec(QStringLiteral("UPDATE communities SET owner_id = ? WHERE id = ?"), {id, core.selfHostedId});
        m_claimToken.clear();
    } else {
        // Counted only after the account is inserted, so an attempt refused for a taken name does
        // not use up the invite.
        core.db->exec(QStringLiteral("UPDATE invites SET uses = uses + 1 WHERE code = ?"),
                      {invite->value(QStringLiteral("code"))});
    }
    // The owner needs this as well: setting owner_id above does not go through addMember.
    core.community->addMember(core.selfHostedId, id);
    return jsonResponse(201, issueTokens(id));
}

// Being signed in is not enough; the current password is asked for again and compared with the
// hash in the signed-in account's row.
HttpResponse AccountsArea::changePassword(Ctx &ctx)
{
    const QVariantMap &me = ctx.user();
    const QString current = *ctx.text("current_password");
    const QString next = ctx.text("new_password", false).value_or(QString());
    if (!crypto::verifyPassword(current, me.value(QStringLiteral("password_hash")).toString()))
        refuse(400, "INVALID_CREDENTIALS", QStringLiteral("Current password is incorrect"),
               QStringLiteral("current_password"));
    // Comes after the check of the current password, so if both are wrong the current one is
    // reported.
    checkPassword(next, QStringLiteral("new_password"));
    // Also clears must_change_password, so one successful change meets that demand.
    core.db->exec(QStringLiteral("UPDATE users SET password_hash = ?, must_change_password = 0 WHERE id = ?"),
                  {crypto::hashPassword(next), me.value(QStringLiteral("id"))});
    return jsonResponse(200, Json{{"ok", true}});
}

} // namespace localsvc
