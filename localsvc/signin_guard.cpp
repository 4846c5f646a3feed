/*
 * Counts failed sign-ins in two tables, one by account and network and one by network alone, and
 * turns a full count into a timed lock. refuseGuessing belongs before the password check and
 * signInFailed or signInSucceeded after it, since only those two add or clear failures. The
 * password itself is checked off the service's thread, and the answer is made back on it.
 */
#include "signin_guard.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include "handler_support.h"

namespace localsvc {
namespace {
// From this many entries on, count() sweeps a table before adding to it.
constexpr qsizetype kPruneAt = 10000;
}

qint64 SignInGuard::waitOf(QHash<QString, Tally> &tallies, const QString &key, qint64 nowMs)
{
    const auto it = tallies.find(key);
    if (it == tallies.end())
        return 0;
    if (it->lockedUntilMs > nowMs)
        return it->lockedUntilMs - nowMs;
    // A failure exactly windowMs old is dropped too. An entry left with neither lock nor failures
    // says nothing, so it goes.
    it->failures.removeIf([&](qint64 t) { return t <= nowMs - m_limits.windowMs; });
    if (it->failures.isEmpty())
        tallies.erase(it);
    return 0;
}

void SignInGuard::count(QHash<QString, Tally> &tallies, const QString &key, int limit, qint64 nowMs)
{
    // Names that are guessed once and never again are forgotten when the table grows large.
    if (tallies.size() >= kPruneAt)
        tallies.removeIf([&](const auto &it) {
            // Failures are appended in time order, so the last is the newest and shows whether the
            // whole list is stale.
            return it.value().lockedUntilMs <= nowMs &&
                   (it.value().failures.isEmpty() || it.value().failures.last() <= nowMs - m_limits.windowMs);
        });
    Tally &tally = tallies[key];
    tally.failures.removeIf([&](qint64 t) { return t <= nowMs - m_limits.windowMs; });
    tally.failures.append(nowMs);
    // With a limit of 5, the fifth failure inside the window starts the lock. The cleared list
    // means that the next lock takes five new failures.
    if (tally.failures.size() >= limit) {
        tally.lockedUntilMs = nowMs + m_limits.lockMs;
        tally.failures.clear();
    }
}

QString SignInGuard::accountKey(const QString &account, const QString &network)
{
    // Lower case makes "Anna" and "anna" share one count. The newline keeps "ab" with "c" apart
    // from "a" with "bc".
    return account.toLower() + QLatin1Char('\n') + network;
}

qint64 SignInGuard::waitMs(const QString &account, const QString &network, qint64 nowMs)
{
    const qint64 accountWait = account.isEmpty() ? 0 : waitOf(m_accounts, accountKey(account, network), nowMs);
    // The longer wait wins, so an account without failures still waits while its network is
    // locked.
    return std::max(accountWait, waitOf(m_networks, network, nowMs));
}

void SignInGuard::failed(const QString &account, const QString &network, qint64 nowMs)
{
    if (!account.isEmpty())
        count(m_accounts, accountKey(account, network), m_limits.perAccount, nowMs);
    count(m_networks, network, m_limits.perNetwork, nowMs);
}

void SignInGuard::succeeded(const QString &account, const QString &network)
{
    // Drops the whole entry, a running lock included.
    m_accounts.remove(accountKey(account, network));
}

// ---- the service's use of it ----------------------------------------------------------------------

void AccountsArea::refuseGuessing(const QString &account, const QString &network)
{
    const qint64 wait = m_signInGuard.waitMs(account, network, core.nowMs());
    if (wait <= 0)
        return;
    Refusal r{429, "TOO_MANY_ATTEMPTS", QStringLiteral("Too many failed sign-ins; try again later"), QString()};
    // Rounded up, so a client that waits as told does not come back early: 1500 ms becomes 2
    // seconds.
    r.retryAfterSecs = std::max<qint64>(1, (wait + 999) / 1000);
    throw r;
}

void AccountsArea::signInFailed(const QString &account, const QString &network)
{
    m_signInGuard.failed(account, network, core.nowMs());
}

void AccountsArea::signInSucceeded(const QString &account, const QString &network)
{
    m_signInGuard.succeeded(account, network);
}

HttpResponse AccountsArea::afterPasswordCheck(const QString &password, const QString &encoded,
                                              std::function<HttpResponse(bool)> then)
{
    HttpResponse r;
    // The pool thread gets copies of the two strings and does not touch the core. Naming the core
    // as context brings the result back to its thread, where the database may be used.
    r.deferred = [self = QPointer<Core>(&core), password, encoded,
                  then = std::move(then)](std::function<void(HttpResponse)> deliver) {
        // Argon2 takes its time on a pool thread; other clients are answered meanwhile.
        QtConcurrent::run([password, encoded] {
            return crypto::verifyPassword(password, encoded);
        }).then(self.data(), [self, then, deliver](bool ok) {
            // The core may be gone or stopped once the hash is done; then nothing is delivered.
            // The transaction opens only here, so none stays open during the hash.
            if (self && self->db)
                deliver(self->guarded(true, [&] { return then(ok); }));
        });
    };
    return r;
}

} // namespace localsvc
