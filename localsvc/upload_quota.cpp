/*
 * Keeps a list of timed upload sizes per account and per guest network and answers how long a new
 * upload must wait to fit. chargeUpload asks waitMs first and records the bytes only when both
 * allowances have room, so a refused upload uses up nothing.
 */
#include "upload_quota.h"

#include "database.h"
#include "handler_support.h"

namespace localsvc {

qint64 UploadQuota::waitOf(Entries &entries, qint64 limit, qint64 bytes, qint64 nowMs) const
{
    // Expired entries go first, so the sum below covers the current window alone.
    entries.removeIf([&](const QPair<qint64, qint64> &e) { return e.first <= nowMs - m_limits.windowMs; });
    qint64 used = 0;
    for (const auto &e : std::as_const(entries))
        used += e.second;
    if (used + bytes <= limit)
        return 0;
    // More than the whole limit fits at no time, so there is no real moment to name and the full
    // window is returned.
    if (bytes > limit)
        return m_limits.windowMs;
    // The time the oldest entries leave the window, until enough room is free.
    for (const auto &e : std::as_const(entries)) {
        // With a limit of 256, entries of 100 at 0 h and 100 at 1 h, and 100 more asked for,
        // dropping the first leaves 100 + 100, which fits. The wait therefore ends when that entry
        // is 24 h old.
        used -= e.second;
        if (used + bytes <= limit)
            return e.first + m_limits.windowMs - nowMs;
    }
    return m_limits.windowMs;
}

qint64 UploadQuota::waitMs(const QString &account, const QString &guestNetwork, qint64 bytes, qint64 nowMs)
{
    qint64 wait = waitOf(m_accounts[account], m_limits.perAccountBytes, bytes, nowMs);
    if (!guestNetwork.isEmpty())
        wait = std::max(wait, waitOf(m_networks[guestNetwork], m_limits.perGuestNetworkBytes, bytes, nowMs));
    return wait;
}

void UploadQuota::charge(const QString &account, const QString &guestNetwork, qint64 bytes, qint64 nowMs)
{
    m_accounts[account].append({nowMs, bytes});
    if (!guestNetwork.isEmpty())
        m_networks[guestNetwork].append({nowMs, bytes});
}

// ---- the service's use of it ----------------------------------------------------------------------

void MediaArea::setUploadQuota(qint64 perAccountBytes, qint64 perGuestNetworkBytes)
{
    // Starts from the defaults, so the window goes back to 24 hours. Uploads already recorded stay
    // and count against the new limits.
    UploadQuota::Limits limits;
    limits.perAccountBytes = perAccountBytes;
    limits.perGuestNetworkBytes = perGuestNetworkBytes;
    m_uploadQuota.setLimits(limits);
}

void MediaArea::chargeUpload(Ctx &ctx, const QString &userId, qint64 bytes)
{
    const auto user = core.db->one(QStringLiteral("SELECT is_guest FROM users WHERE id = ?"), {userId});
    // An empty network means that only the account's allowance applies, as for any user who is not
    // a guest.
    const QString network =
        user && user->value(QStringLiteral("is_guest")).toBool() ? networkOf(ctx.req.peer) : QString();
    const qint64 wait = m_uploadQuota.waitMs(userId, network, bytes, core.nowMs());
    if (wait > 0) {
        Refusal r{429, "UPLOAD_QUOTA_EXCEEDED", QStringLiteral("Too much uploaded; try again later"), QString()};
        r.retryAfterSecs = std::max<qint64>(1, (wait + 999) / 1000);
        throw r;
    }
    m_uploadQuota.charge(userId, network, bytes, core.nowMs());
}

} // namespace localsvc
