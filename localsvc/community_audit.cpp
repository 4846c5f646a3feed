// The audit log of a community: one entry per successful moderation or settings change (written
// in the change's own transaction, so a refusal leaves none), kept 180 days, read newest first in
// pages by the owner and holders of administrator or manage-server.
#include <QCryptographicHash>

#include "community_rank.h"
#include "database.h"
#include "handler_support.h"
#include "permissions.h"

namespace localsvc {

namespace {
// The qint64 cast comes first so the whole product is 64-bit: 15,552,000,000 ms would overflow a
// 32-bit int.
constexpr qint64 kKeptMs = qint64(180) * 24 * 3600 * 1000;
constexpr int kDefaultPage = 50;
constexpr int kMostPage = 100;
} // namespace

// Safe to repeat, since both statements do nothing once the table and index exist; the methods
// that read or write the log call it first. AUTOINCREMENT keeps a seq from being reused after old
// rows are deleted, so a higher seq is always a later insert.
void CommunityArea::ensureAuditTable()
{
    // Kept apart from the numbered migrations: the table belongs to the audit alone.
    core.db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS audit_log (seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                                 " id TEXT NOT NULL UNIQUE, community_id TEXT NOT NULL, actor_id TEXT NOT NULL,"
                                 " action TEXT NOT NULL, target_type TEXT, target_id TEXT, target_name TEXT,"
                                 " details TEXT NOT NULL, created_ms INTEGER NOT NULL)"),
                  {});
    // Matches the page query of auditLog: one community, seq below a bound, in seq order.
    core.db->exec(QStringLiteral("CREATE INDEX IF NOT EXISTS audit_log_community ON audit_log (community_id, seq)"),
                  {});
}

// Opens no transaction of its own, so the entry commits or rolls back with whatever change the
// caller has in progress.
void CommunityArea::recordAudit(const QString &communityId, const QString &actorId, const char *action,
                                const AuditTarget &target, const Json &details)
{
    ensureAuditTable();
    const qint64 now = core.nowMs();
    // Expired rows are deleted only here, and only for this community. A community with no new
    // entries keeps its old rows in the table, which is why auditLog filters by age as well.
    core.db->exec(QStringLiteral("DELETE FROM audit_log WHERE community_id = ? AND created_ms < ?"),
                  {communityId, now - kKeptMs});
    // An absent target part is stored as NULL rather than as empty text.
    const auto orNull = [](const QString &v) { return v.isEmpty() ? QVariant() : QVariant(v); };
    // Details that are not a JSON object are stored as "{}", since the column is NOT NULL and
    // readers expect an object.
    core.db->exec(QStringLiteral("INSERT INTO audit_log (id, community_id, actor_id, action, target_type, target_id,"
                                 " target_name, details, created_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {newId(), communityId, actorId, QString::fromLatin1(action), orNull(target.type), orNull(target.id),
                   orNull(target.name), q(details.is_object() ? details.dump() : std::string("{}")), now});
}

// Fills the log with sample entries and returns how many were written: 0 for a count below 1 or an
// unknown community.
int CommunityArea::seedAuditEntries(const QString &communityId, const QString &actorId, int count)
{
    if (count <= 0 || !core.db->one(QStringLiteral("SELECT 1 FROM communities WHERE id = ?"), {communityId}))
        return 0;
    ensureAuditTable();
    // A second apart, the newest now: all within the kept 180 days.
    const qint64 now = core.nowMs();
    // One transaction for all the inserts, instead of a commit for each row. SQLite does not nest
    // transactions, so the caller must not have one open.
    core.db->transaction();
    // Oldest first, so seq and time rise together. With a count of 3 the stamps are now - 3000,
    // now - 2000 and now - 1000 ms.
    for (int i = 0; i < count; ++i) {
        // Even entries are member time-outs and odd ones role updates, so a count of 3 gives
        // time-out, role update, time-out.
        const bool role = i % 2 == 1;
        const Json details = role ? Json{{"changes", Json{{"name", Json{{"from", "Tea"}, {"to", "Leaves"}}}}}}
                                  : Json{{"duration_seconds", 600}};
        core.db->exec(QStringLiteral("INSERT INTO audit_log (id, community_id, actor_id, action, target_type,"
                                     " target_id, target_name, details, created_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {newId(), communityId, actorId, role ? QStringLiteral("role_update") : QStringLiteral("member_timeout"),
                       role ? QStringLiteral("role") : QStringLiteral("member"), actorId, QStringLiteral("Tea"),
                       q(details.dump()), now - qint64(count - i) * 1000});
    }
    core.db->commit();
    return count;
}

// Copies the username into the target, so an entry keeps the name as it was when written. An
// unknown user gives an empty name, which recordAudit stores as NULL.
AuditTarget CommunityArea::memberTarget(const QString &userId)
{
    const auto user = core.db->one(QStringLiteral("SELECT username FROM users WHERE id = ?"), {userId});
    return {QStringLiteral("member"), userId, user ? user->value(QStringLiteral("username")).toString() : QString()};
}

HttpResponse CommunityArea::auditLog(Ctx &ctx, const QString &communityId, const QString &myId)
{
    // Checked before the parameters, so a caller without the permission gets 403 whatever limit or
    // cursor was sent.
    needBit(core.memberPermissions(communityId, myId), kManageServer);
    ensureAuditTable();
    const QString asked = ctx.param("limit");
    // Starts true when no limit was sent, because toInt, which would set it, is then skipped.
    // "abc", "0" and "101" all end in the refusal below.
    bool ok = asked.isEmpty();
    const int limit = asked.isEmpty() ? kDefaultPage : asked.toInt(&ok);
    if (!ok || limit < 1 || limit > kMostPage)
        refuse(400, "INVALID_LIMIT", QStringLiteral("limit must be 1 to 100"), QStringLiteral("limit"));
    // With no cursor every seq is below this bound, so the same query serves the first page and
    // later ones.
    qint64 before = std::numeric_limits<qint64>::max();
    if (const QString cursor = ctx.param("before"); !cursor.isEmpty()) {
        // The cursor is the id of an entry, turned into its seq here. Matching the community too
        // means an id from another community's log is refused, as is one whose row has since been
        // deleted.
        const auto row = core.db->one(QStringLiteral("SELECT seq FROM audit_log WHERE id = ? AND community_id = ?"),
                                      {cursor, communityId});
        if (!row)
            refuse(400, "INVALID_CURSOR", QStringLiteral("Unknown cursor"), QStringLiteral("before"));
        before = row->value(QStringLiteral("seq")).toLongLong();
    }
    // Asks for one row more than the page holds, to learn whether another page follows without a
    // count. With a limit of 50, 51 rows back means 50 are shown and more remain.
    const QList<QVariantMap> rows =
        core.db->all(QStringLiteral("SELECT * FROM audit_log WHERE community_id = ? AND seq < ? AND created_ms >= ?"
                                    " ORDER BY seq DESC LIMIT ?"),
                     {communityId, before, core.nowMs() - kKeptMs, limit + 1});
    Json entries = Json::array();
    for (qsizetype i = 0; i < rows.size() && i < limit; ++i) {
        const QVariantMap &r = rows.at(i);
        // Parses without exceptions: unreadable text gives a discarded value, which is not an
        // object and so is sent as an empty one.
        Json details = Json::parse(r.value(QStringLiteral("details")).toString().toStdString(), nullptr, false);
        entries.push_back(Json{{"id", s(r.value(QStringLiteral("id")).toString())},
                               {"actor_id", s(r.value(QStringLiteral("actor_id")).toString())},
                               {"action", s(r.value(QStringLiteral("action")).toString())},
                               {"target_type", nullable(r.value(QStringLiteral("target_type")))},
                               {"target_id", nullable(r.value(QStringLiteral("target_id")))},
                               {"target_name", nullable(r.value(QStringLiteral("target_name")))},
                               {"details", details.is_object() ? details : Json::object()},
                               {"created_at", s(iso(r.value(QStringLiteral("created_ms")).toLongLong()))}});
    }
    Json page{{"entries", entries}};
    // The limit is at least 1, so entries cannot be empty here. The next page starts strictly
    // below the last entry shown, so nothing is repeated, and entries added meanwhile have a
    // higher seq and do not shift it.
    if (rows.size() > limit)
        page["next_before"] = entries.back()["id"];
    return jsonResponse(200, page);
}

} // namespace localsvc
