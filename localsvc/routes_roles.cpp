// A community's roles and ranks: listing, making, changing, deleting and moving roles, giving
// and taking them, members' nicknames set by moderators, and reading the audit log. Every rank
// rule is in community_rank.h; every success writes its audit entry.
#include "community_rank.h"
#include "database.h"
#include "handler_support.h"
#include "permissions.h"

namespace localsvc {
namespace {
constexpr int kMaxRoleNameLength = 100;
constexpr int kMaxNicknameLength = 32;
constexpr int kMaxRolesPerServer = 250; // the default role among them
// New roles of one server, whoever makes them: enough to set a server up, not to flood it.
constexpr int kRoleCreatesPerWindow = 50;
constexpr qint64 kRoleCreateWindowMs = 5 * 60 * 1000;

QString roleName(Ctx &c)
{
    const QString trimmed = c.text("name", true)->trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kMaxRoleNameLength)
        refuse(400, "NAME_INVALID", QStringLiteral("The name must be 1-100 characters"), QStringLiteral("name"));
    return trimmed;
}

// A missing colour becomes the empty string. PATCH therefore looks for the key in the body before
// calling this; otherwise changing just the name would also wipe the colour.
QString roleColor(Ctx &c)
{
    const QString color = c.text("color", false).value_or(QStringLiteral(""));
    if (!isRoleColor(color))
        refuse(400, "INVALID_FIELD", QStringLiteral("A colour is empty or #rrggbb"), QStringLiteral("color"));
    return color;
}

// Keeps NULL and empty text apart in audit entries: a NULL column gives JSON null, an empty string
// stays "".
Json orNull(const QVariant &v)
{
    return v.isNull() ? Json() : Json(s(v.toString()));
}
} // namespace

// Returns nullopt for a path or method it does not handle, so that the caller can go on. seg holds
// the path parts after the community, for example {"roles", "r1", "move"}. A failed check ends the
// request by throwing; a branch that writes finishes with the audit entry, the broadcast and the
// response, in that order.
std::optional<HttpResponse> CommunityArea::roleRoutes(Ctx &ctx, const QString &communityId, const QStringList &seg,
                                                      const QString &myId, const QString &ownerId)
{
    const bool roles = !seg.isEmpty() && seg[0] == QLatin1String("roles");
    const bool given = segmentsMatch(seg, {"members", "*", "roles", "*"});
    const bool nickname = segmentsMatch(seg, {"members", "*", "nickname"});
    const bool audit = segmentsMatch(seg, {"audit-log"});
    if (!roles && !given && !nickname && !audit)
        return std::nullopt;
    if (audit && ctx.is("GET"))
        return auditLog(ctx, communityId, myId);
    const Rank rank{core, communityId, myId, ownerId, core.memberPermissions(communityId, myId)};
    auto memberRow = [this, &communityId](const QString &userId) {
        return core.db->one(QStringLiteral("SELECT * FROM members WHERE community_id = ? AND user_id = ?"),
                            {communityId, userId});
    };
    // Matching on the community as well makes a role id of another server a 404. The later
    // statements that name a role by id alone rely on this lookup having run first.
    auto roleRow = [this, &communityId](const QString &roleId) {
        const auto row = core.db->one(QStringLiteral("SELECT * FROM roles WHERE id = ? AND community_id = ?"),
                                      {roleId, communityId});
        if (!row)
            refuse(404, "ROLE_NOT_FOUND", QStringLiteral("role not found"));
        return *row;
    };
    auto rolesList = [this, &communityId] {
        Json list = Json::array();
        for (const QVariantMap &r : core.db->all(
                 QStringLiteral("SELECT * FROM roles WHERE community_id = ? ORDER BY position DESC"), {communityId}))
            list.push_back(core.roleJson(r));
        return list;
    };
    // The list is read at the moment of the call, so this belongs after the last write to roles;
    // called earlier, it would send the old state.
    auto rolesUpdated = [&] {
        core.broadcastLater(communityId, Json{{"type", "roles_updated"}, {"roles", rolesList()}});
    };
    auto memberUpdated = [&](const QString &userId) {
        if (const auto row = memberRow(userId))
            core.broadcastLater(communityId,
                                Json{{"type", "member_updated"}, {"member", core.memberJson(communityId, *row)}});
    };
    // Takes id and name from the row it is given, not from the database, which lets the delete
    // branch describe a role that is already gone.
    auto roleTarget = [](const QVariantMap &role) {
        return AuditTarget{QStringLiteral("role"), role.value(QStringLiteral("id")).toString(),
                           role.value(QStringLiteral("name")).toString()};
    };
    // A role icon: none, or a picture uploaded for this server's roles.
    auto roleIcon = [&](const QString &value) {
        if (value.trimmed().isEmpty())
            return QVariant();
        // "/uploads/" has nine characters, so mid(9) leaves the id: "/uploads/abc" gives "abc".
        // Another kind of reference is not looked up and ends in the same refusal as an unknown
        // upload.
        const QString ref = Core::storedMediaRef(value.trimmed());
        const auto upload = ref.startsWith(QLatin1String("/uploads/"))
                                ? core.db->one(QStringLiteral("SELECT community_id, purpose FROM uploads WHERE id = ?"),
                                               {ref.mid(9)})
                                : std::nullopt;
        if (!upload || upload->value(QStringLiteral("community_id")).toString() != communityId ||
            upload->value(QStringLiteral("purpose")).toString() != QLatin1String("role_icon"))
            refuse(400, "INVALID_FIELD", QStringLiteral("A role icon is a role-icon upload of this server"),
                   QStringLiteral("icon_url"));
        return QVariant(ref);
    };

    // Nicknames set by a moderator.
    if (nickname && ctx.is("PATCH")) {
        needBit(rank.mine, kManageMembers);
        const auto row = memberRow(seg[1]);
        if (!row)
            refuse(404, "MEMBER_NOT_FOUND", QStringLiteral("Member not found"));
        rank.target(seg[1]);
        const QString text = ctx.text("nickname", true)->trimmed();
        if (text.size() > kMaxNicknameLength)
            refuse(400, "INVALID_FIELD", QStringLiteral("The nickname is too long"), QStringLiteral("nickname"));
        const QVariant before = row->value(QStringLiteral("nickname"));
        // Blank text takes the nickname away by storing NULL.
        const QVariant after = text.isEmpty() ? QVariant() : QVariant(text);
        core.db->exec(QStringLiteral("UPDATE members SET nickname = ? WHERE community_id = ? AND user_id = ?"),
                      {after, communityId, seg[1]});
        recordAudit(communityId, myId, "nickname_change", memberTarget(seg[1]),
                    Json{{"from", orNull(before)}, {"to", orNull(after)}});
        memberUpdated(seg[1]);
        return jsonResponse(200, core.memberJson(communityId, *memberRow(seg[1])));
    }

    // Roles given to members.
    if (given && (ctx.is("PUT") || ctx.is("DELETE"))) {
        needBit(rank.mine, kManageRoles);
        if (!memberRow(seg[1]))
            refuse(404, "MEMBER_NOT_FOUND", QStringLiteral("Member not found"));
        const QVariantMap role = roleRow(seg[3]);
        if (role.value(QStringLiteral("is_default")).toBool())
            refuse(400, "DEFAULT_ROLE", QStringLiteral("Everyone holds the default role"));
        rank.manageableRole(role);
        if (seg[1] != myId) // one's own roles below one's rank; anyone else's only below it too
            rank.target(seg[1]);
        // Giving a role hands over its permission bits, so they are held against the caller's own.
        // Taking one away grants nothing and skips this.
        if (ctx.is("PUT")) // as with making a role: no bits the caller lacks
            rank.grantable(role.value(QStringLiteral("permissions")).toLongLong());
        const bool add = ctx.is("PUT");
        if (add)
            core.db->exec(
                QStringLiteral("INSERT OR IGNORE INTO member_roles (community_id, user_id, role_id) VALUES (?, ?, ?)"),
                {communityId, seg[1], seg[3]});
        else
            core.db->exec(
                QStringLiteral("DELETE FROM member_roles WHERE community_id = ? AND user_id = ? AND role_id = ?"),
                {communityId, seg[1], seg[3]});
        // Counts the rows of the statement just run, so no other statement may come in between.
        // Giving a role the member already has is ignored by the INSERT, and taking one they lack
        // deletes nothing; both still answer ok but leave no audit entry.
        if (core.db->changed() > 0)
            recordAudit(communityId, myId, add ? "member_role_add" : "member_role_remove", memberTarget(seg[1]),
                        Json{{"role_id", s(seg[3])}, {"role_name", s(role.value(QStringLiteral("name")).toString())}});
        memberUpdated(seg[1]);
        return jsonResponse(200, Json{{"ok", true}});
    }
    // Nickname, member-role and audit paths with a method not handled above stop here, so what
    // follows may assume that seg[0] is "roles".
    if (!roles)
        return std::nullopt;

    if (segmentsMatch(seg, {"roles"}) && ctx.is("GET"))
        return jsonResponse(200, Json{{"roles", rolesList()}});
    if (segmentsMatch(seg, {"roles"}) && ctx.is("POST")) {
        needBit(rank.mine, kManageRoles);
        const QString name = roleName(ctx);
        const QString color = roleColor(ctx);
        const qint64 permissions = ctx.integer("permissions").value_or(0);
        rank.grantable(permissions);
        // Without a place the role goes just above the default role; the roles from its place
        // up move one up, so a role made at the caller's own place ends directly below it.
        const qint64 position = std::max<qint64>(1, ctx.integer("position").value_or(1));
        // Equality is allowed because of the shift below. With rank.top() at 5, a role asked for
        // at 5 pushes the caller's own role to 6 and stays beneath it; a request for 6 is refused.
        // Zero and negative places have become 1 by now.
        if (position > rank.top())
            refuse(403, "ROLE_HIERARCHY", QStringLiteral("You can only create roles below your highest role"));
        const auto count =
            core.db->one(QStringLiteral("SELECT COUNT(*) AS n FROM roles WHERE community_id = ?"), {communityId});
        // With 249 roles one more fits, with 250 the request is refused. The Refusal is built by
        // hand to carry the limit as an extra field.
        if (count && count->value(QStringLiteral("n")).toLongLong() >= kMaxRolesPerServer) {
            Refusal r{400, "TOO_MANY_ROLES", QStringLiteral("A server has at most 250 roles"), QString()};
            r.extra = Json{{"limit", kMaxRolesPerServer}};
            throw r;
        }
        // Taken after the other checks, so a request refused by them uses up none of the 50 places
        // in five minutes. The key is the community, which makes all its role makers share one
        // allowance.
        refuseWhileWaiting(m_roleCreates.take(communityId, kRoleCreatesPerWindow, kRoleCreateWindowMs, core.nowMs()),
                           QStringLiteral("Too many new roles; try again later"));
        const QString id = newId();
        // The gap is opened before the INSERT; in the other order the new role would match the
        // condition itself and be pushed up too. For a new role at 2, roles at 2 and 3 become 3
        // and 4, while the default role keeps its place.
        core.db->exec(
            QStringLiteral("UPDATE roles SET position = position + 1 WHERE community_id = ? AND is_default = 0"
                           " AND position >= ?"),
            {communityId, position});
        core.db->exec(
            QStringLiteral("INSERT INTO roles (id, community_id, name, color, position, permissions, created_at)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {id, communityId, name, color, position, permissions, iso(core.nowMs())});
        const QVariantMap made = roleRow(id);
        recordAudit(communityId, myId, "role_create", roleTarget(made),
                    Json{{"name", s(name)}, {"color", s(color)}, {"permissions", permissions}, {"position", position}});
        rolesUpdated();
        return jsonResponse(201, core.roleJson(made));
    }
    if (segmentsMatch(seg, {"roles", "*"}) && (ctx.is("PATCH") || ctx.is("DELETE"))) {
        needBit(rank.mine, kManageRoles);
        const QVariantMap role = roleRow(seg[1]);
        const bool isDefault = role.value(QStringLiteral("is_default")).toBool();
        // An ordinary role is judged by rank, the default role by the caller's bits, which must
        // equal kAll. A caller with all bits who tries to delete it gets the 400 below, anyone
        // else this 403.
        if (!isDefault)
            rank.manageableRole(role);
        else if (rank.mine != kAll)
            refuse(403, "MISSING_PERMISSION", QStringLiteral("Only administrators change the default role"));
        if (ctx.is("DELETE")) {
            if (isDefault)
                refuse(400, "DEFAULT_ROLE", QStringLiteral("The default role cannot be deleted"));
            // Counted before the rows go, since the audit entry reports how many members held the
            // role.
            const auto holders = core.db->one(QStringLiteral("SELECT COUNT(*) AS n FROM member_roles WHERE role_id = ?"),
                                              {seg[1]});
            // Rows that refer to the role go first, then the role itself. The gap this leaves in
            // the positions keeps the order intact and closes at the next move.
            core.db->exec(QStringLiteral("DELETE FROM member_roles WHERE role_id = ?"), {seg[1]});
            core.db->exec(QStringLiteral("DELETE FROM channel_overrides WHERE target_type = 'role' AND target_id = ?"),
                          {seg[1]});
            core.db->exec(QStringLiteral("DELETE FROM roles WHERE id = ?"), {seg[1]});
            recordAudit(communityId, myId, "role_delete", roleTarget(role),
                        Json{{"name", s(role.value(QStringLiteral("name")).toString())},
                             {"permissions", role.value(QStringLiteral("permissions")).toLongLong()},
                             {"holders", holders ? holders->value(QStringLiteral("n")).toLongLong() : 0}});
            rolesUpdated();
            return jsonResponse(200, Json{{"ok", true}});
        }
        Json changes = Json::object();
        // Writes the column at once and notes a change only when the value differs. A later field
        // can still be refused after an earlier one was written; the rollback that goes with a
        // refusal undoes it. The column name goes into the SQL text, so it must stay a literal
        // from this code.
        auto set = [&](const char *column, const QVariant &value, const Json &from, const Json &to) {
            core.db->exec(QStringLiteral("UPDATE roles SET %1 = ? WHERE id = ?").arg(QLatin1String(column)),
                          {value, seg[1]});
            if (from != to)
                changes[column] = Json{{"from", from}, {"to", to}};
        };
        if (ctx.body().contains("name")) {
            const QString name = roleName(ctx);
            set("name", name, s(role.value(QStringLiteral("name")).toString()), s(name));
        }
        if (ctx.body().contains("color")) {
            const QString color = roleColor(ctx);
            set("color", color, s(role.value(QStringLiteral("color")).toString()), s(color));
        }
        // changeable gets both the old and the new bits and has to run before the write. Zero is a
        // value here and clears the bits; a missing field leaves them alone.
        if (const auto bits = ctx.integer("permissions")) {
            const qint64 before = role.value(QStringLiteral("permissions")).toLongLong();
            rank.changeable(before, *bits);
            set("permissions", *bits, before, *bits);
        }
        if (ctx.body().contains("hat_id")) {
            const QString hat = ctx.text("hat_id", false).value_or(QString());
            set("hat_id", hat.isEmpty() ? QVariant() : QVariant(hat), orNull(role.value(QStringLiteral("hat_id"))),
                hat.isEmpty() ? Json() : Json(s(hat)));
        }
        // The test is on the value rather than the key: without a text the icon stays, and an
        // empty text removes it through the NULL from roleIcon.
        if (const auto icon = ctx.text("icon_url", false)) {
            const QVariant stored = roleIcon(*icon);
            set("icon_url", stored, orNull(role.value(QStringLiteral("icon_url"))), orNull(stored));
        }
        // role still holds the old values, so the entry and the response use a fresh row. The
        // entry is written even when changes stayed empty.
        const QVariantMap updated = roleRow(seg[1]);
        recordAudit(communityId, myId, "role_update", roleTarget(updated),
                    Json{{"name", s(updated.value(QStringLiteral("name")).toString())}, {"changes", changes}});
        rolesUpdated();
        return jsonResponse(200, core.roleJson(updated));
    }
    if (segmentsMatch(seg, {"roles", "*", "move"}) && ctx.is("POST")) {
        needBit(rank.mine, kManageRoles);
        const QVariantMap moved = roleRow(seg[1]);
        // The role that will lie directly beneath the moved one; the default role puts it at the
        // bottom of the others. The caller's limit is tested on the resulting place, not on this
        // role.
        const QVariantMap below = roleRow(*ctx.text("below_id"));
        if (moved.value(QStringLiteral("is_default")).toBool())
            refuse(400, "DEFAULT_ROLE", QStringLiteral("The default role stays at the bottom"));
        rank.manageableRole(moved);
        QStringList order; // bottom first, without the default role
        for (const QVariantMap &r :
             core.db->all(QStringLiteral("SELECT id FROM roles WHERE community_id = ? AND is_default = 0"
                                         " ORDER BY position"),
                          {communityId}))
            order << r.value(QStringLiteral("id")).toString();
        // The moved role leaves the list before the target index is looked up, or a move upwards
        // would land one place too high.
        order.removeAll(seg[1]);
        const QString belowId = below.value(QStringLiteral("id")).toString();
        if (belowId == seg[1])
            refuse(400, "INVALID_FIELD", QStringLiteral("A role cannot sit below itself"), QStringLiteral("below_id"));
        // Indexes count from the bottom. With A, B, C, D and A moved onto C, the list without A is
        // B, C, D; C has index 1, at becomes 2 and the result is B, C, A, D.
        const qsizetype at = below.value(QStringLiteral("is_default")).toBool() ? 0 : order.indexOf(belowId) + 1;
        order.insert(at, seg[1]);
        if (myId != ownerId) { // it must end below the caller's highest role in the new order
            // Stays -1 for a caller without a listed role, and any move is then refused. In the
            // example a caller holding D has mineAt 3, so at 2 passes. Moving A onto D instead
            // gives B, C, D, A with mineAt 2 and at 3, which is refused.
            qsizetype mineAt = -1;
            for (const QVariantMap &r : core.db->all(
                     QStringLiteral("SELECT role_id FROM member_roles WHERE community_id = ? AND user_id = ?"),
                     {communityId, myId}))
                mineAt = std::max(mineAt, order.indexOf(r.value(QStringLiteral("role_id")).toString()));
            if (at >= mineAt)
                refuse(403, "ROLE_HIERARCHY", QStringLiteral("You can only move roles below your highest role"));
        }
        // Every ordinary role gets a new number from 1 up, which also closes gaps left by deleted
        // roles. In the example A is stored at 3, the same number as at + 1 in the audit entry.
        for (qsizetype i = 0; i < order.size(); ++i)
            core.db->exec(QStringLiteral("UPDATE roles SET position = ? WHERE id = ?"), {i + 1, order[i]});
        recordAudit(communityId, myId, "role_move", roleTarget(moved),
                    Json{{"name", s(moved.value(QStringLiteral("name")).toString())},
                         {"from", moved.value(QStringLiteral("position")).toLongLong()},
                         {"to", at + 1},
                         {"below_id", s(belowId)}});
        rolesUpdated();
        return jsonResponse(200, Json{{"roles", rolesList()}});
    }
    return std::nullopt;
}

} // namespace localsvc
