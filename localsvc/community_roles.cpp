// Community records behind the community routes: bans, the default role, a member's permission
// bits and highest role, and roles and members as JSON.
#include "database.h"
#include "handler_support.h"
#include "permissions.h"

namespace localsvc {

bool Core::isBanned(const QString &communityId, const QString &userId)
{
    return db->one(QStringLiteral("SELECT 1 FROM bans WHERE community_id = ? AND user_id = ?"), {communityId, userId})
        .has_value();
}

// Creates the "everyone" role if the community has none, and does nothing otherwise. Its position
// 0 equals what highestRolePosition gives a member without roles.
void Core::ensureDefaultRole(const QString &communityId)
{
    if (db->one(QStringLiteral("SELECT 1 FROM roles WHERE community_id = ? AND is_default = 1"), {communityId}))
        return;
    db->exec(QStringLiteral("INSERT INTO roles (id, community_id, name, position, permissions, is_default, created_at)"
                            " VALUES (?, ?, 'everyone', 0, ?, 1, ?)"),
             {newId(), communityId, kDefaultBits, iso(nowMs())});
}

// Works out a user's effective bits in order: the owner has all of them, even without a member
// row; a user who is not a member has none; anyone else gets the union of their roles.
qint64 Core::memberPermissions(const QString &communityId, const QString &userId)
{
    const auto owned = db->one(QStringLiteral("SELECT owner_id FROM communities WHERE id = ?"), {communityId});
    if (owned && owned->value(QStringLiteral("owner_id")).toString() == userId)
        return kAll;
    const auto member =
        db->one(QStringLiteral("SELECT is_bot, bot_permissions FROM members WHERE community_id = ? AND user_id = ?"),
                {communityId, userId});
    if (!member)
        return 0;
    // Must run before the roles are read, or a community without a default role would give its
    // members no base bits. It means this lookup can write to the database.
    ensureDefaultRole(communityId);
    qint64 bits = 0;
    // The default role counts for every member without a member_roles row. Bits are joined with
    // OR, so no role can take away what another gives.
    for (const QVariantMap &row :
         db->all(QStringLiteral("SELECT permissions FROM roles WHERE community_id = ? AND (is_default = 1 OR id IN"
                                " (SELECT role_id FROM member_roles WHERE community_id = ? AND user_id = ?))"),
                 {communityId, communityId, userId}))
        bits |= row.value(QStringLiteral("permissions")).toLongLong();
    // A bot's own bits add to those of its roles; a NULL here counts as 0.
    if (member->value(QStringLiteral("is_bot")).toBool())
        bits |= member->value(QStringLiteral("bot_permissions")).toLongLong();
    // Administrator widens to the full set, which is what lets grantable compare with kAll.
    // Otherwise the mask drops stored bits that are not defined.
    return (bits & kAdministrator) ? kAll : (bits & kAll);
}

// Gives the number that the rank checks compare. Membership is not checked: a stranger gets 0,
// like a member without roles.
qint64 Core::highestRolePosition(const QString &communityId, const QString &userId)
{
    const auto owned = db->one(QStringLiteral("SELECT owner_id FROM communities WHERE id = ?"), {communityId});
    // The largest qint64 puts the owner above any other member, whatever roles either holds.
    if (owned && owned->value(QStringLiteral("owner_id")).toString() == userId)
        return std::numeric_limits<qint64>::max();
    // MAX over no rows is NULL, so COALESCE turns "no roles" into 0.
    const auto row = db->one(QStringLiteral("SELECT COALESCE(MAX(r.position), 0) AS p FROM roles r JOIN member_roles m"
                                            " ON m.role_id = r.id WHERE m.community_id = ? AND m.user_id = ?"),
                             {communityId, userId});
    return row ? row->value(QStringLiteral("p")).toLongLong() : 0;
}

// Expects a full roles row, as SELECT * gives it.
Json Core::roleJson(const QVariantMap &row)
{
    return Json{{"id", s(row.value(QStringLiteral("id")).toString())},
                {"name", s(row.value(QStringLiteral("name")).toString())},
                {"color", s(row.value(QStringLiteral("color")).toString())},
                {"position", row.value(QStringLiteral("position")).toLongLong()},
                {"permissions", row.value(QStringLiteral("permissions")).toLongLong()},
                {"is_default", row.value(QStringLiteral("is_default")).toBool()},
                {"hat_id", nullable(row.value(QStringLiteral("hat_id")))},
                {"icon_url", mediaUrl(row.value(QStringLiteral("icon_url")))},
                {"created_at", s(row.value(QStringLiteral("created_at")).toString())}};
}

// Expects a full members row and runs two further queries, one for the roles and one for the
// owner.
Json Core::memberJson(const QString &communityId, const QVariantMap &row)
{
    const QString userId = row.value(QStringLiteral("user_id")).toString();
    Json roles = Json::array();
    // Highest role first. The default role appears only if the member has a member_roles row for
    // it, though its bits apply regardless.
    for (const QVariantMap &r : db->all(QStringLiteral("SELECT r.* FROM roles r JOIN member_roles m ON m.role_id = r.id"
                                                       " WHERE m.community_id = ? AND m.user_id = ?"
                                                       " ORDER BY r.position DESC"),
                                        {communityId, userId}))
        roles.push_back(roleJson(r));
    const auto community = db->one(QStringLiteral("SELECT owner_id FROM communities WHERE id = ?"), {communityId});
    const bool owner = community && community->value(QStringLiteral("owner_id")).toString() == userId;
    const QVariant until = row.value(QStringLiteral("timeout_until_ms"));
    // An expired time-out may still be stored, so it is compared with the clock on each read. One
    // ending in a minute is sent as a time; one that ended a moment ago, or ends exactly now, is
    // sent as null.
    const bool timedOut = !until.isNull() && until.toLongLong() > nowMs();
    // Member rows have no id of their own, so one is built from their two-part key as
    // "community:user".
    return Json{{"id", s(communityId + QLatin1Char(':') + userId)},
                {"user_id", s(userId)},
                {"nickname", nullable(row.value(QStringLiteral("nickname")))},
                {"avatar_url", mediaUrl(row.value(QStringLiteral("avatar_url")))},
                {"roles", roles},
                {"role", owner ? "owner" : "member"},
                {"worn_hat_id", nullable(row.value(QStringLiteral("worn_hat_id")))},
                {"is_bot", row.value(QStringLiteral("is_bot")).toBool()},
                {"bot_online", false},
                {"timed_out_until", timedOut ? Json(s(iso(until.toLongLong()))) : Json()},
                {"joined_at", s(row.value(QStringLiteral("joined_at")).toString())}};
}

// Costs two queries a member on top of its own: 100 members take 201.
Json Core::memberListJson(const QString &communityId)
{
    Json list = Json::array();
    // The user id settles equal join times, so the order stays the same from one call to the next.
    for (const QVariantMap &row : db->all(
             QStringLiteral("SELECT * FROM members WHERE community_id = ? ORDER BY joined_at, user_id"), {communityId}))
        list.push_back(memberJson(communityId, row));
    return Json{{"members", list}};
}

} // namespace localsvc
