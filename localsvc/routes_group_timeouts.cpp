// Group timeouts of a community: everyone below the caller, or the holders of one role, stop
// posting for a while; a dry run only counts. Moderators, administrators, bots, the owner and
// anyone at or above the caller's highest role are left out. A lift ends only the timeouts that a
// group timeout gave; a timeout given to one member stays.
#include "database.h"
#include "handler_support.h"
#include "permissions.h"

namespace localsvc {

namespace {
// 28 days come to 2,419,200 seconds, and that value itself is still accepted. Times 1000 for
// milliseconds it stays far below the qint64 limit.
constexpr qint64 kMaxGroupTimeoutSecs = 28 * 24 * 3600;
// One of these bits is enough to be left out, since the mask is tested for a nonzero result.
constexpr qint64 kModeratorBits = kAdministrator | kManageMembers | kTimeoutMembers;
} // namespace

// Runs before each handled request, so it has to be repeatable. The two-column key allows one
// marker per member, which the INSERT OR IGNORE below relies on.
void CommunityArea::ensureGroupTimeoutTable()
{
    // Kept apart from the numbered migrations: the table belongs to these routes alone.
    core.db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS group_timeouts (community_id TEXT NOT NULL,"
                                 " user_id TEXT NOT NULL, PRIMARY KEY (community_id, user_id))"),
                  {});
}

// Returns nullopt when path or method belong to another route, so the caller can go on looking.
// Once past that test it either answers or leaves through refuse, which does not return; the code
// after each refusal depends on that.
std::optional<HttpResponse> CommunityArea::groupTimeoutRoutes(Ctx &ctx, const QString &communityId,
                                                              const QStringList &seg, const QString &myId)
{
    // The size is tested first, so a short path never reaches an index that is out of range.
    const bool everyone = seg.size() == 2 && seg[0] == QLatin1String("timeouts") && seg[1] == QLatin1String("everyone");
    const bool role = seg.size() == 3 && seg[0] == QLatin1String("timeouts") && seg[1] == QLatin1String("roles");
    if ((!everyone && !role) || !(ctx.is("POST") || ctx.is("DELETE")))
        return std::nullopt;
    ensureGroupTimeoutTable();
    // Checked before the role lookup, so a caller without the right gets 403 whether or not the
    // role exists.
    const qint64 mine = core.memberPermissions(communityId, myId);
    if ((mine & kAdministrator) == 0 && (mine & kTimeoutMembers) == 0)
        refuse(403, "MISSING_PERMISSION", QStringLiteral("You do not have permission to do that"));
    const QString roleId = role ? seg[2] : QString();
    // Matching on community_id as well turns the id of another community's role into a 404.
    const auto roleRecord =
        role ? core.db->one(QStringLiteral("SELECT name FROM roles WHERE id = ? AND community_id = ?"), {roleId, communityId})
             : std::nullopt;
    if (role && !roleRecord)
        refuse(404, "ROLE_NOT_FOUND", QStringLiteral("role not found"));
    const QString roleName = roleRecord ? roleRecord->value(QStringLiteral("name")).toString() : QString();
    const AuditTarget groupTarget = role ? AuditTarget{QStringLiteral("role"), roleId, roleName} : AuditTarget{};

    const QString ownerId = core.db->one(QStringLiteral("SELECT owner_id FROM communities WHERE id = ?"), {communityId})
                                .value_or(QVariantMap())
                                .value(QStringLiteral("owner_id"))
                                .toString();
    const bool iAmOwner = ownerId == myId;
    const qint64 myRank = core.highestRolePosition(communityId, myId);
    QStringList affected;
    const QString members = role ? QStringLiteral("SELECT m.user_id, m.is_bot FROM members m JOIN member_roles r ON"
                                                  " r.community_id = m.community_id AND r.user_id = m.user_id"
                                                  " WHERE m.community_id = ? AND r.role_id = ? ORDER BY m.user_id")
                                 : QStringLiteral("SELECT user_id, is_bot FROM members WHERE community_id = ?"
                                                  " ORDER BY user_id");
    // Built for POST and DELETE alike, so a lift also passes over members whom the caller could
    // not time out now.
    for (const QVariantMap &m :
         core.db->all(members, role ? QVariantList{communityId, roleId} : QVariantList{communityId})) {
        const QString userId = m.value(QStringLiteral("user_id")).toString();
        // These tests need only the row at hand and come before the permission and rank lookups
        // made for each remaining member.
        if (userId == myId || userId == ownerId || m.value(QStringLiteral("is_bot")).toBool())
            continue;
        if ((core.memberPermissions(communityId, userId) & kModeratorBits) != 0)
            continue;
        // Equal rank is left out too: with the caller at position 5, a member at 5 is skipped and
        // one at 4 is kept. The owner outranks by ownership, so positions are not compared.
        if (!iAmOwner && core.highestRolePosition(communityId, userId) >= myRank)
            continue;
        affected.append(userId);
    }

    if (ctx.is("POST")) {
        // A missing flag means a real timeout, not a dry run.
        const bool dryRun = ctx.flag("dry_run").value_or(false);
        const auto secs = ctx.integer("duration_seconds");
        // The empty test must stand first, because the others read the value. A dry run is held to
        // the same range: 0 and 2,419,201 are both refused.
        if (!secs || *secs < 1 || *secs > kMaxGroupTimeoutSecs)
            refuse(400, "INVALID_FIELD", QStringLiteral("duration_seconds must be 1 to 28 days"),
                   QStringLiteral("duration_seconds"));
        // A reason of blanks alone becomes empty after trimming and is then left out of the audit
        // details.
        const QString reason = ctx.text("reason", false).value_or(QString()).trimmed();
        if (!dryRun) {
            for (const QString &userId : std::as_const(affected)) {
                // The end is stored as an absolute time: 600 seconds become now plus 600,000 ms. A
                // timeout already running is overwritten, not extended.
                core.db->exec(QStringLiteral("UPDATE members SET timeout_until_ms = ?, timeout_reason = ?"
                                             " WHERE community_id = ? AND user_id = ?"),
                              {core.nowMs() + *secs * 1000, reason, communityId, userId});
                // This marker is what a later DELETE looks for. A second group timeout finds it in
                // place and leaves it.
                core.db->exec(
                    QStringLiteral("INSERT OR IGNORE INTO group_timeouts (community_id, user_id) VALUES (?, ?)"),
                    {communityId, userId});
                core.messages->announceTimeout(communityId, userId);
            }
            Json details{{"duration_seconds", *secs}, {"affected", affected.size()}};
            if (!reason.isEmpty())
                details["reason"] = s(reason);
            if (role)
                details["role_name"] = s(roleName);
            // One entry stands for the whole group, and it is written even when nobody was
            // affected.
            recordAudit(communityId, myId, "group_timeout", groupTarget, details);
        }
        return jsonResponse(200, Json{{"affected", affected.size()}, {"dry_run", dryRun}});
    }

    // A lift: only members that a group timeout reached and whose timeout still runs.
    const QString dryParam = ctx.query.queryItemValue(QStringLiteral("dry_run"));
    // Only these two spellings ask for a dry run; with other values, or none, the lift is carried
    // out.
    const bool dryRun = dryParam == QLatin1String("1") || dryParam == QLatin1String("true");
    QStringList lifted;
    for (const QString &userId : std::as_const(affected)) {
        // A timeout_until_ms of NULL fails the comparison in SQL, so members without a timeout
        // drop out along with those whose time has passed.
        const auto row = core.db->one(QStringLiteral("SELECT g.user_id FROM group_timeouts g JOIN members m ON"
                                                     " m.community_id = g.community_id AND m.user_id = g.user_id"
                                                     " WHERE g.community_id = ? AND g.user_id = ?"
                                                     " AND m.timeout_until_ms > ?"),
                                      {communityId, userId, core.nowMs()});
        if (row)
            lifted.append(userId);
    }
    if (!dryRun) {
        for (const QString &userId : std::as_const(lifted)) {
            core.db->exec(QStringLiteral("UPDATE members SET timeout_until_ms = NULL, timeout_reason = NULL"
                                         " WHERE community_id = ? AND user_id = ?"),
                          {communityId, userId});
            // Without this, a timeout given later to this member alone would be taken for the
            // group's and lifted with it.
            core.db->exec(QStringLiteral("DELETE FROM group_timeouts WHERE community_id = ? AND user_id = ?"),
                          {communityId, userId});
            core.messages->announceTimeout(communityId, userId);
        }
        Json details{{"affected", lifted.size()}};
        if (role)
            details["role_name"] = s(roleName);
        recordAudit(communityId, myId, "group_timeout_clear", groupTarget, details);
    }
    // Counts the lifted members, not all those in reach; a dry run gives the same figure without
    // writing.
    return jsonResponse(200, Json{{"affected", lifted.size()}, {"dry_run", dryRun}});
}

} // namespace localsvc
