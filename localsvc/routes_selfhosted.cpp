// The self-hosted server's own parts: its TLS certificate (files in the data folder, renewed on
// request), the lines printed at start (address, fingerprint, an invite code, the claim token while
// the server is unclaimed), sign-in with a lock after repeated failures, the operator's password
// reset and the own profile.
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "database.h"
#include "handler_support.h"

namespace localsvc {

namespace {
// The fifth wrong password in a row locks the account, for 900,000 ms. A right one in between sets
// the count back to zero.
constexpr int kLockAfterFailures = 5;
constexpr qint64 kLockMs = 15 * 60 * 1000;

// Replaces the file as a whole: QSaveFile writes beside it and commit swaps the new one in, so a
// failed write leaves the old content. Permissions are narrowed before the first byte goes in,
// because one of the files is a private key.
bool writePrivate(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return file.write(bytes) == bytes.size() && file.commit();
}

// Gives empty bytes for a missing file and an unreadable one alike, so callers cannot tell the two
// apart.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

QString AccountsArea::certificatePath() const
{
    return core.options.memory ? QString()
                               : QDir(core.options.dataDir).filePath(QStringLiteral("self-hosted-cert.pem"));
}

QString AccountsArea::keyPath() const
{
    return core.options.memory ? QString() : QDir(core.options.dataDir).filePath(QStringLiteral("self-hosted-key.pem"));
}

// Looks for a pair in the data folder, then in the database, and makes one if neither gives a
// usable one. Memory mode and a requested renewal go straight to making. On false, *error holds
// the text for the operator and m_tls must not be used.
bool AccountsArea::loadCertificate(QString *error)
{
    if (!core.options.memory && !core.options.renewCertificate) {
        const QByteArray cert = readAll(certificatePath());
        const QByteArray key = readAll(keyPath());
        // One non-empty file is enough to count as an existing certificate. If the other half is
        // missing or damaged the start fails, rather than quietly making a new pair whose
        // fingerprint would differ from the one printed before.
        if (!cert.isEmpty() || !key.isEmpty()) {
            m_tls.certificate = QSslCertificate(cert, QSsl::Pem);
            m_tls.key = QSslKey(key, QSsl::Ec, QSsl::Pem);
            if (m_tls.certificate.isNull() || m_tls.key.isNull()) {
                *error = QStringLiteral("the certificate in %1 cannot be read (start with --renew-certificate to make "
                                        "a new one)")
                             .arg(core.options.dataDir);
                return false;
            }
            return true;
        }
        // A data folder of an earlier version kept them in the database.
        const auto oldCert = core.db->one(QStringLiteral("SELECT value FROM meta WHERE key = 'tls_cert'"));
        const auto oldKey = core.db->one(QStringLiteral("SELECT value FROM meta WHERE key = 'tls_key'"));
        if (oldCert && oldKey) {
            m_tls.certificate = QSslCertificate(oldCert->value(QStringLiteral("value")).toByteArray(), QSsl::Pem);
            m_tls.key = QSslKey(oldKey->value(QStringLiteral("value")).toByteArray(), QSsl::Ec, QSsl::Pem);
        }
    }
    // Covers memory mode, renewal, a first start, and a pair from the database that does not
    // parse.
    if (m_tls.certificate.isNull() || m_tls.key.isNull()) {
        m_tls = crypto::makeSelfSigned(QStringLiteral("vebrin self-hosted server"));
        if (core.options.renewCertificate)
            core.log(QStringLiteral("a new certificate was made for the self-hosted server"));
    }
    if (!core.options.memory) {
        if (!writePrivate(keyPath(), m_tls.key.toPem()) ||
            !writePrivate(certificatePath(), m_tls.certificate.toPem())) {
            *error = QStringLiteral("cannot write the certificate to %1").arg(core.options.dataDir);
            return false;
        }
        // Only after both files are committed; a failed write has returned above and keeps the
        // database copy for the next start.
        core.db->exec(QStringLiteral("DELETE FROM meta WHERE key IN ('tls_cert', 'tls_key')"));
    }
    return true;
}

// Reuses the oldest code that is still valid, so restarts print the same one until it stops
// working. Otherwise it makes a new invite, which means that a call can write to the database.
QString AccountsArea::selfHostedInviteCode()
{
    const auto rows = core.db->all(
        QStringLiteral("SELECT code FROM invites WHERE community_id = ? ORDER BY created_at"), {core.selfHostedId});
    for (const QVariantMap &row : rows) {
        const QString code = row.value(QStringLiteral("code")).toString();
        if (core.central->validInvite(code))
            return code;
    }
    const auto community =
        core.db->one(QStringLiteral("SELECT owner_id FROM communities WHERE id = ?"), {core.selfHostedId});
    // Made by the server itself while it has no owner.
    QString by = community ? community->value(QStringLiteral("owner_id")).toString() : QString();
    // A NULL owner_id reads as a null QString; createInvite gets an empty, non-null text instead.
    if (by.isNull())
        by = QLatin1String("");
    return core.community->createInvite(core.selfHostedId, by, std::nullopt, std::nullopt);
}

QStringList AccountsArea::selfHostedStartLines()
{
    if (!core.https)
        return {};
    QStringList lines;
    lines << QStringLiteral("self-hosted server at %1 (certificate SHA-256 %2)")
                 .arg(core.tlsBaseUrl(),
                      QString::fromLatin1(m_tls.certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper()));
    const QString code = selfHostedInviteCode();
    lines << QStringLiteral("self-hosted invite code %1, connect with %2/%1")
                 .arg(code, QStringLiteral("127.0.0.1:") + QString::number(core.tlsPort()));
    // m_claimToken is set only in the run that created the server. Later runs have just its hash
    // in the database, so the text comes from claim-token.txt, and only while the claim_hash row
    // exists; a file left behind without that row prints nothing. The trimming drops the newline
    // that loadSecrets wrote.
    QString claim = m_claimToken;
    if (claim.isEmpty() && !core.options.memory &&
        core.db->one(QStringLiteral("SELECT 1 FROM meta WHERE key = 'claim_hash'")))
        claim = QString::fromUtf8(readAll(QDir(core.options.dataDir).filePath(QStringLiteral("claim-token.txt"))))
                    .trimmed();
    if (!claim.isEmpty())
        lines << QStringLiteral("self-hosted owner claim token %1 (register with it to own the server)").arg(claim);
    return lines;
}

// Goes from the guess limit per network to the account, then its lock, then the password. The
// result of the password check arrives in the lambda, which does the counting and issues the
// tokens.
HttpResponse AccountsArea::selfHostedLogin(Ctx &ctx)
{
    const QString username = ctx.text("username")->trimmed();
    const QString password = *ctx.text("password");
    const QString network = networkOf(ctx.req.peer);
    refuseGuessing(QString(), network); // the account has its own lock below
    const auto user = core.db->one(QStringLiteral("SELECT * FROM users WHERE realm = ? AND lower(username) = lower(?)"),
                                   {kSelfHosted, username});
    if (!user) {
        // An unknown name costs the network a failure and gets the same code and text as a wrong
        // password.
        signInFailed(QString(), network);
        refuse(401, "INVALID_CREDENTIALS", QStringLiteral("Invalid username or password"));
    }
    const QString id = user->value(QStringLiteral("id")).toString();
    const QVariant lockedUntil = user->value(QStringLiteral("locked_until_ms"));
    // A lock ends by time alone: a past value counts as open, and the next checked password
    // overwrites it.
    if (!lockedUntil.isNull() && lockedUntil.toLongLong() > core.nowMs())
        refuse(423, "ACCOUNT_LOCKED", QStringLiteral("Too many failed sign-ins; try again later"));
    return afterPasswordCheck(
        password, user->value(QStringLiteral("password_hash")).toString(), [this, id, network](bool right) {
            // Reads the account afresh, because the count may have moved or the account gone since
            // the first lookup.
            const auto row = core.db->one(QStringLiteral("SELECT failed_logins FROM users WHERE id = ?"), {id});
            if (!row)
                refuse(401, "INVALID_CREDENTIALS", QStringLiteral("Invalid username or password"));
            if (!right) {
                signInFailed(QString(), network);
                // With 4 stored, one more wrong password makes 5: the lock is set to now plus 15
                // minutes and the count restarts at 0, leaving a full five tries afterwards. With
                // 2 stored, 3 is written and locked_until_ms is NULL.
                const qint64 failures = row->value(QStringLiteral("failed_logins")).toLongLong() + 1;
                const bool lock = failures >= kLockAfterFailures;
                core.db->exec(QStringLiteral("UPDATE users SET failed_logins = ?, locked_until_ms = ? WHERE id = ?"),
                              {lock ? 0 : failures, lock ? QVariant(core.nowMs() + kLockMs) : QVariant(), id});
                // The count is kept although the request is refused (a refusal rolls its transaction back).
                core.db->commit();
                // Opens a new transaction so that the rollback of the refusal below has one to end
                // and finds nothing in it to undo.
                core.db->transaction();
                if (lock)
                    refuse(423, "ACCOUNT_LOCKED", QStringLiteral("Too many failed sign-ins; try again later"));
                refuse(401, "INVALID_CREDENTIALS", QStringLiteral("Invalid username or password"));
            }
            core.db->exec(QStringLiteral("UPDATE users SET failed_logins = 0, locked_until_ms = NULL WHERE id = ?"),
                          {id});
            return jsonResponse(200, issueTokens(id));
        });
}

// Sets a random password and returns it in plain text; the database gets just the hash, so the
// returned value is the single chance to show it. nullopt means that there is no such self-hosted
// user. It opens its own transaction, so that password, lock and sessions change together, and
// expects none to be open.
std::optional<QString> AccountsArea::resetSelfHostedPassword(const QString &username)
{
    const auto user =
        core.db->one(QStringLiteral("SELECT id FROM users WHERE realm = ? AND lower(username) = lower(?)"),
                     {kSelfHosted, username.trimmed()});
    if (!user)
        return std::nullopt;
    const QVariant id = user->value(QStringLiteral("id"));
    const QString temporary = crypto::randomToken(12);
    core.db->transaction();
    core.db->exec(QStringLiteral("UPDATE users SET password_hash = ?, must_change_password = 1, failed_logins = 0,"
                                 " locked_until_ms = NULL WHERE id = ?"),
                  {crypto::hashPassword(temporary), id});
    // Sessions signed in with the old password end.
    core.db->exec(QStringLiteral("UPDATE refresh_tokens SET used = 1 WHERE user_id = ?"), {id});
    core.db->commit();
    return temporary;
}

HttpResponse AccountsArea::selfHostedProfile(Ctx &ctx)
{
    const QVariantMap &me = ctx.user();
    const QString myId = me.value(QStringLiteral("id")).toString();
    if (ctx.is("GET"))
        return jsonResponse(200, core.central->userJson(me, true));
    if (!ctx.is("PATCH"))
        refuse(405, "METHOD_NOT_ALLOWED", QStringLiteral("Method not allowed"));
    const Json &body = ctx.body();
    const std::pair<const char *, int> texts[] = {{"display_name", 32}, {"bio", 190}, {"status_message", 128}};
    for (const auto &[key, max] : texts) {
        // A key that is absent leaves its column alone; an empty text stores NULL. Fields are
        // written one by one, and the refusal of a later one takes the earlier writes back with
        // the transaction.
        if (!body.contains(key))
            continue;
        const auto value = ctx.text(key, false);
        if (value && value->size() > max)
            refuse(400, "FIELD_TOO_LONG", QStringLiteral("%1 is too long").arg(QLatin1String(key)), QLatin1String(key));
        // The column name comes from the fixed list above, never from the request.
        core.db->exec(QStringLiteral("UPDATE users SET %1 = ? WHERE id = ?").arg(QLatin1String(key)),
                      {value && !value->isEmpty() ? QVariant(*value) : QVariant(), myId});
    }
    if (body.contains("status")) {
        const QString status = ctx.text("status", false).value_or(QString());
        // The match is exact, so "Away" is refused, and so is a status without a text, which is an
        // empty string by now.
        if (!QStringList{"online", "away", "dnd", "invisible", "offline"}.contains(status))
            refuse(400, "INVALID_FIELD", QStringLiteral("Unknown status"), QStringLiteral("status"));
        core.db->exec(QStringLiteral("UPDATE users SET status = ? WHERE id = ?"), {status, myId});
    }
    return jsonResponse(
        200, core.central->userJson(*core.db->one(QStringLiteral("SELECT * FROM users WHERE id = ?"), {myId}), true));
}

// Looks each secret up first and makes it only if it is absent, so a restart keeps what the first
// start made. Exceptions from the database end as false with their text in *error.
bool AccountsArea::loadSecrets(QString *error)
{
    try {
        // The token signing key, made at first start and kept.
        if (const auto row =
                core.db->one(QStringLiteral("SELECT value FROM meta WHERE key = ?"), {QStringLiteral("jwt_key")})) {
            m_jwtKey = row->value(QStringLiteral("value")).toByteArray();
        } else {
            // Has to stay the same over restarts: tokens signed with another key would no longer
            // verify.
            m_jwtKey = crypto::randomBytes(32);
            core.db->exec(QStringLiteral("INSERT INTO meta (key, value) VALUES (?, ?)"),
                          {QStringLiteral("jwt_key"), m_jwtKey});
        }
        // The self-hosted server: its certificate, its community and the owner's claim token.
        if (core.options.selfHosted && !loadCertificate(error))
            return false;
        if (const auto row = core.db->one(QStringLiteral("SELECT value FROM meta WHERE key = ?"),
                                          {QStringLiteral("self_hosted_id")})) {
            core.selfHostedId = row->value(QStringLiteral("value")).toString();
        } else {
            // The self_hosted_id row marks the first start as done; without it the next start
            // would make a second community and claim token.
            core.selfHostedId =
                core.community->createCommunity(QStringLiteral("Local self-hosted server"), QString(), false, true);
            core.db->exec(QStringLiteral("INSERT INTO meta (key, value) VALUES (?, ?)"),
                          {QStringLiteral("self_hosted_id"), core.selfHostedId});
            m_claimToken = crypto::randomToken(18);
            // Only the hash is stored, so the plain token exists in m_claimToken and, outside
            // memory mode, in the file. Later starts leave m_claimToken empty.
            core.db->exec(QStringLiteral("INSERT INTO meta (key, value) VALUES (?, ?)"),
                          {QStringLiteral("claim_hash"), crypto::sha256Hex(m_claimToken)});
            if (!core.options.memory) {
                QFile file(QDir(core.options.dataDir).filePath(QStringLiteral("claim-token.txt")));
                if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
                    file.write(m_claimToken.toUtf8() + '\n');
                }
                core.log(QStringLiteral("the self-hosted server's owner claim token is in %1").arg(file.fileName()));
            }
        }
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

} // namespace localsvc
