// Sign-in refusals of the local service: the operator's bans of accounts and networks, and the
// throttle of password-reset requests.
#include <QHostAddress>

#include "database.h"
#include "handler_support.h"

namespace localsvc {

namespace {
constexpr qint64 kResetIntervalSecs = 60; // one reset mail per address per minute

// An address or a subnet in text form; nullopt when it is neither.
std::optional<QPair<QHostAddress, int>> parseNetwork(const QString &text)
{
    const QString t = text.trimmed();
    if (t.contains(QLatin1Char('/'))) {
        const auto subnet = QHostAddress::parseSubnet(t);
        // parseSubnet reports failure through a null address, not through an exception or a flag.
        if (subnet.first.isNull())
            return std::nullopt;
        return subnet;
    }
    const QHostAddress address(t);
    if (address.isNull())
        return std::nullopt;
    return QPair<QHostAddress, int>(address, address.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32);
}

// The IPv4 form of an IPv4-mapped IPv6 address, so "::ffff:127.0.0.1" matches "127.0.0.1".
QHostAddress plain(const QHostAddress &address)
{
    bool ok = false;
    // The conversion succeeds for IPv4 and IPv4-mapped addresses; any other IPv6 address leaves ok
    // false and is returned unchanged.
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : address;
}
} // namespace

bool AccountsArea::banAccount(const QString &email, const QString &reason, const QString &contactEmail)
{
    core.db->exec(QStringLiteral("UPDATE users SET banned = 1, ban_reason = ?, ban_contact = ? WHERE realm = ? AND "
                                 "lower(email) = lower(?)"),
                  {reason.trimmed(), contactEmail.trimmed(), kCentral, email.trimmed()});
    // Taken before the next statement runs, since the count belongs to the latest write. Emails
    // match without regard to case, and false means that no central account has this one.
    const bool found = core.db->changed() > 0;
    if (found) {
        // Every session of the account ends.
        core.db->exec(QStringLiteral("UPDATE refresh_tokens SET used = 1 WHERE user_id IN "
                                     "(SELECT id FROM users WHERE realm = ? AND lower(email) = lower(?))"),
                      {kCentral, email.trimmed()});
        for (const QVariantMap &row :
             core.db->all(QStringLiteral("SELECT id FROM users WHERE realm = ? AND lower(email) = lower(?)"),
                          {kCentral, email.trimmed()}))
            core.closeMemberSockets(QString(), row.value(QStringLiteral("id")).toString());
        core.log(QStringLiteral("[operator] account banned"));
    }
    return found;
}

bool AccountsArea::unbanAccount(const QString &email)
{
    core.db->exec(
        QStringLiteral("UPDATE users SET banned = 0, ban_reason = NULL, ban_contact = NULL WHERE realm = ? AND "
                       "lower(email) = lower(?)"),
        {kCentral, email.trimmed()});
    // The WHERE clause doesn't look at the banned column, so true means the email matched an
    // account, not that it had been banned.
    return core.db->changed() > 0;
}

bool AccountsArea::banNetwork(const QString &network)
{
    const auto parsed = parseNetwork(network);
    if (!parsed)
        return false;
    const QString text = parsed->first.toString() + QLatin1Char('/') + QString::number(parsed->second);
    core.db->exec(QStringLiteral("INSERT OR IGNORE INTO network_bans (network, created_at) VALUES (?, ?)"),
                  {text, iso(core.nowMs())});
    core.log(QStringLiteral("[operator] network %1 banned").arg(text));
    return true;
}

bool AccountsArea::unbanNetwork(const QString &network)
{
    const auto parsed = parseNetwork(network);
    if (!parsed)
        return false;
    core.db->exec(QStringLiteral("DELETE FROM network_bans WHERE network = ?"),
                  {parsed->first.toString() + QLatin1Char('/') + QString::number(parsed->second)});
    return core.db->changed() > 0;
}

void AccountsArea::refuseBannedNetwork(Ctx &ctx)
{
    const QHostAddress from = plain(ctx.req.peer);
    // The bans are read anew on each call, so a change applies to the next request without a
    // restart.
    for (const QVariantMap &row : core.db->all(QStringLiteral("SELECT network FROM network_bans"))) {
        const auto net = parseNetwork(row.value(QStringLiteral("network")).toString());
        // Both sides are reduced to IPv4 where possible because isInSubnet never matches across
        // protocols. A stored row that can't be parsed is skipped.
        if (net && plain(from).isInSubnet(plain(net->first), net->second))
            refuse(403, "IP_BANNED", QStringLiteral("Sign-in from this network is blocked"));
    }
}

void AccountsArea::refuseBannedAccount(const QVariantMap &user)
{
    if (!user.value(QStringLiteral("banned")).toBool())
        return;
    // Built by hand because the answer carries the reason and contact as extra fields. Either one
    // is empty when its column is NULL.
    Refusal r{403, "ACCOUNT_BANNED", QStringLiteral("This account is banned"), QString()};
    r.extra = Json{{"reason", s(user.value(QStringLiteral("ban_reason")).toString())},
                   {"contact_email", s(user.value(QStringLiteral("ban_contact")).toString())}};
    throw r;
}

void AccountsArea::throttlePasswordReset(const QString &email)
{
    // Keyed by the address asked for, known or not, so the refusal tells nothing about accounts.
    const QString key = email.trimmed().toLower();
    // An address not seen before gets a time far in the past, so it passes. Half the minimum is
    // used because subtracting the full minimum from the current time would overflow.
    const qint64 since = core.nowMs() - m_lastResetMs.value(key, std::numeric_limits<qint64>::min() / 2);
    if (since < kResetIntervalSecs * 1000) {
        Refusal r{429, "RATE_LIMITED", QStringLiteral("Too many reset requests"), QString()};
        // Rounds up to whole seconds so a client isn't told to return too early: 10,250 ms after
        // the last request, 49,750 ms remain and the answer is 50.
        r.retryAfterSecs = std::max<qint64>(1, (kResetIntervalSecs * 1000 - since + 999) / 1000);
        throw r;
    }
    // Reached only by accepted requests, so repeated refused attempts don't lengthen the wait.
    m_lastResetMs.insert(key, core.nowMs());
}

} // namespace localsvc
